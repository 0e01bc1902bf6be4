#include "dbf/memory.h"

#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace dbf {

namespace {
// Smaller blocks come from the allocator as any other: from this size on,
// the allocator itself would take pages, and then keep larger blocks for
// good once such pages are given back.
constexpr std::size_t kMapped = 128 << 10;
} // namespace

void* takePages(std::size_t bytes) {
  if (bytes < kMapped) return ::operator new(bytes);
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

void givePages(void* p, std::size_t bytes) {
  if (!p) return;
  if (bytes < kMapped)
    ::operator delete(p);
  else
    ::munmap(p, bytes);
}

ByteBlock::ByteBlock(std::size_t size) : data_(static_cast<char*>(takePages(size))), size_(size) {
  // Fresh pages come zeroed already; only the allocator's memory needs it.
  if (size < kMapped) std::memset(data_, 0, size);
}

ByteBlock::ByteBlock(ByteBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ByteBlock::~ByteBlock() { release(); }

void ByteBlock::release() {
  givePages(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

} // namespace dbf
