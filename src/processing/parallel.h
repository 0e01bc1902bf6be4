#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// The processing's one way of using the machine's cores.
namespace processing {

// Runs work(i) for every i below n on the machine's cores (at most 16
// workers), taking the i in ascending order. The pieces of work must be
// apart from each other, as persons are. tell(done, n) is called from the
// caller's thread, which may paint with it, about every 20 ms and once at
// the end; the first failure, of a piece of work or of tell, stops the rest
// and is thrown here once every worker has ended.
template <class Work, class Tell> void forEachInParallel(std::size_t n, const Work& work, Tell&& tell) {
  std::atomic<std::size_t> next{0}, finished{0};
  std::exception_ptr failure;
  std::mutex mutex; // guards failure, and the wake-up when the last worker ends
  std::condition_variable ended;
  const auto stop = [&](std::exception_ptr e) {
    const std::lock_guard lock(mutex);
    if (!failure) failure = e;
    next = n;
  };
  const auto count = static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>(n, std::min(std::thread::hardware_concurrency(), 16u))));
  unsigned active = count;
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < count; ++w)
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < n; i = next++) {
        try {
          work(i);
        } catch (...) {
          stop(std::current_exception());
        }
        ++finished;
      }
      const std::lock_guard lock(mutex);
      if (--active == 0) ended.notify_one();
    });
  for (;;) {
    try {
      tell(finished.load(), n);
    } catch (...) {
      stop(std::current_exception());
    }
    std::unique_lock lock(mutex);
    if (ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return active == 0; })) break;
  }
  for (auto& t : workers) t.join();
  if (failure) std::rethrow_exception(failure);
  tell(n, n);
}

// The same without anyone to tell.
template <class Work> void forEachInParallel(std::size_t n, const Work& work) {
  forEachInParallel(n, work, [](std::size_t, std::size_t) {});
}

} // namespace processing
