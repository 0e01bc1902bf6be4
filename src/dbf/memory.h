#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace dbf {

// Whole pages from the system for a large block, given back when it goes;
// ordinary memory for a small one.
void* takePages(std::size_t bytes);
void givePages(void* p, std::size_t bytes);

// The allocator of containers that grow as large as a run's records (a
// set's punches, an index's keys): their large blocks come from the system
// in pages and go back to it (takePages), so that a run leaves nothing in
// the allocator that makes the next one take more memory.
template <class T> struct PageAllocator {
  using value_type = T;
  PageAllocator() = default;
  template <class U> PageAllocator(const PageAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(takePages(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { givePages(p, n * sizeof(T)); }
  template <class U> friend bool operator==(const PageAllocator&, const PageAllocator<U>&) { return true; }
};

template <class T> using PageVector = std::vector<T, PageAllocator<T>>;
using PageString = std::basic_string<char, std::char_traits<char>, PageAllocator<char>>;

// A large block of bytes taken from the system in whole pages and given back
// to it when the block goes, for the records a run reads at once: the
// memory never lingers in the allocator after the run, nor shapes where the
// allocator puts what comes next. Its bytes start as zeros.
class ByteBlock {
public:
  ByteBlock() = default;
  explicit ByteBlock(std::size_t size);
  ByteBlock(ByteBlock&& other) noexcept;
  ByteBlock& operator=(ByteBlock&& other) noexcept;
  ByteBlock(const ByteBlock&) = delete;
  ByteBlock& operator=(const ByteBlock&) = delete;
  ~ByteBlock();

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

private:
  void release();
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

} // namespace dbf
