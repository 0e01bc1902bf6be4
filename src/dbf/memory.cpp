#include "dbf/memory.h"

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

ByteBlock::ByteBlock(std::size_t size) : size_(size) {
  if (size >= kMapped) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    mapped_ = true;
  } else {
    data_ = new char[size == 0 ? 1 : size]();
  }
}

ByteBlock::ByteBlock(ByteBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

ByteBlock::~ByteBlock() { release(); }

void ByteBlock::release() {
  if (!data_) return;
  if (mapped_)
    ::munmap(data_, size_);
  else
    delete[] data_;
  data_ = nullptr;
  size_ = 0;
}

} // namespace dbf
