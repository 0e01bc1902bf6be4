#pragma once

#include "dbf/memory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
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

// Hands pieces made side by side on to one taker in their order: piece i is
// taken once every piece before it has been, by whichever thread is there
// when it can be, so that a piece is held only while one before it is still
// being made. The taker runs on one thread at a time. A maker waits before
// making a piece too far ahead of the last one taken, so that the pieces
// held stay few whatever a slow piece does.
template <class Piece> class InOrder {
public:
  InOrder(std::size_t n, std::function<void(Piece&)> take, std::size_t ahead = 512)
      : slots_(n), take_(std::move(take)), ahead_(ahead) {}

  // Waits until piece i may be made.
  void waitForRoom(std::size_t i) {
    std::unique_lock lock(slotsMutex_);
    room_.wait(lock, [&] { return abandoned_ || i < next_ + ahead_; });
  }

  // No more pieces will come: makers waiting for room go on, to stop.
  void abandon() {
    const std::lock_guard lock(slotsMutex_);
    abandoned_ = true;
    room_.notify_all();
  }

  // Leaves piece i for the taker.
  void leave(std::size_t i, Piece&& piece) {
    const std::lock_guard lock(slotsMutex_);
    slots_[i] = std::move(piece);
  }

  // Takes what can be taken now, unless another thread is taking: that one
  // looks again before it stops.
  void drain() {
    for (;;) {
      std::unique_lock taking(takeMutex_, std::try_to_lock);
      if (!taking) return;
      takeReady();
      taking.unlock();
      // A piece left while this thread was taking: look again.
      const std::lock_guard lock(slotsMutex_);
      if (next_ >= slots_.size() || !slots_[next_]) return;
    }
  }

  // Takes what is left once every piece was put (one a taker could not
  // reach because another thread was taking).
  void finish() {
    const std::lock_guard taking(takeMutex_);
    takeReady();
  }

private:
  // Under takeMutex_.
  void takeReady() {
    for (;;) {
      std::optional<Piece> piece;
      {
        const std::lock_guard lock(slotsMutex_);
        if (next_ >= slots_.size() || !slots_[next_]) return;
        piece = std::move(slots_[next_]);
        slots_[next_].reset();
      }
      take_(*piece);
      const std::lock_guard lock(slotsMutex_);
      ++next_;
      room_.notify_all();
    }
  }

  dbf::PageVector<std::optional<Piece>> slots_; // one per piece: large for many
  std::function<void(Piece&)> take_;
  std::size_t ahead_;
  std::mutex slotsMutex_, takeMutex_;
  std::condition_variable room_;
  std::size_t next_ = 0;     // guarded by slotsMutex_
  bool abandoned_ = false;   // guarded by slotsMutex_
};

} // namespace processing
