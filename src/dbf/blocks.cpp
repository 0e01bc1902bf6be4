/*
 * Reads a range of fixed-length records block by block, giving a beat to WorkPulse after each
 * read.
 */
#include "dbf/blocks.h"

#include "dbf/pulse.h"

#include <algorithm>

namespace dbf {

// A block holds whole records: with 65536 bytes and records of 100, per_ is 655, so records 1 to
// 1000 come as 655 and then 345. A `first` of 0 counts as 1.
BlockReader::BlockReader(const File& file, std::uint64_t headerLength, std::size_t recordLength,
                         std::uint32_t first, std::uint32_t last, std::size_t blockBytes)
    : file_(file), headerLength_(headerLength), length_(recordLength),
      per_(static_cast<std::uint32_t>(std::max<std::size_t>(1, blockBytes / std::max<std::size_t>(1, recordLength)))),
      nextRecord_(std::max<std::uint32_t>(first, 1)), last_(last) {}

bool BlockReader::next() {
  if (nextRecord_ > last_ || length_ == 0) {
    count_ = 0;
    return false;
  }
  first_ = static_cast<std::uint32_t>(nextRecord_);
  count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(per_, last_ - nextRecord_ + 1));
  block_.resize(static_cast<std::size_t>(count_) * length_);
  file_.readExactly(headerLength_ + static_cast<std::uint64_t>(first_ - 1) * length_, block_.data(), block_.size());
  nextRecord_ += count_;
  WorkPulse::beat();
  return true;
}

} // namespace dbf
