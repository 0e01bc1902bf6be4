#pragma once

#include "dbf/file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace dbf {

// A dBase III .dbt memo file: 512-byte blocks, block 0 the header with the
// next free block, each text running to the end-of-text mark. Texts are only
// ever appended, so a record keeps pointing at whole text until it is
// rewritten to point at the new one.
class MemoFile {
public:
  static constexpr std::size_t kBlockSize = 512;

  MemoFile() = default;
  MemoFile(const std::filesystem::path& path, bool writable);

  // A new, empty memo file at `path` (replacing any file there).
  static void create(const std::filesystem::path& path);

  bool isOpen() const { return file_.isOpen(); }
  const std::filesystem::path& path() const { return file_.path(); }

  // The bytes of the text starting at `block`. Throws BadFile when the block
  // lies outside the file or the text runs off its end.
  std::string read(std::uint32_t block) const;
  // Appends a text and returns its first block. The text may not hold the
  // end-of-text byte 0x1A: it would cut the text short on reading.
  std::uint32_t write(std::string_view bytes);

  void sync() { file_.sync(); }
  void close() { file_.close(); }

private:
  File file_;
};

} // namespace dbf
