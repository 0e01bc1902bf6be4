#pragma once

#include "dbf/file.h"

#include <cstdint>
#include <string>
#include <string_view>

// Internal to the engine: not for use outside src/dbf.
namespace dbf {

// The bytes read ahead at a time: large enough that a scan costs few reads,
// small enough to stay in the processor's cache.
inline constexpr std::size_t kReadAhead = 64 * 1024;

// Stored records of a table file read in large blocks, one block at a time:
// the one read-ahead loop of the engine (scans, key gathering, pack, copy).
// Each record is given as the file stores it, deletion mark first, as a view
// into the current block, valid until the next block is read.
class BlockReader {
public:
  // Records `first` to `last` (record numbers, both included) of a file
  // whose records start at `headerLength`, `recordLength` bytes each, read
  // about `blockBytes` at a time (at least one record).
  BlockReader(const File& file, std::uint64_t headerLength, std::size_t recordLength, std::uint32_t first,
              std::uint32_t last, std::size_t blockBytes = kReadAhead);

  // Reads the next block; false when every record was given.
  bool next();

  std::uint32_t first() const { return first_; } // number of the block's first record
  std::uint32_t count() const { return count_; } // records in the block
  std::string_view record(std::uint32_t i) const {
    return std::string_view(block_).substr(static_cast<std::size_t>(i) * length_, length_);
  }
  std::string_view bytes() const { return block_; } // the block's records end to end

  // Gives every record to visit(recno, record), block after block.
  template <class Visit> void forEach(Visit&& visit) {
    while (next())
      for (std::uint32_t i = 0; i < count_; ++i) visit(first_ + i, record(i));
  }

private:
  const File& file_;
  std::uint64_t headerLength_;
  std::size_t length_;
  std::uint32_t per_;
  std::uint64_t nextRecord_, last_; // 64 bits: the last record may be the largest number there is
  std::uint32_t first_ = 0, count_ = 0;
  std::string block_;
};

} // namespace dbf
