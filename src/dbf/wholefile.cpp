#include "dbf/wholefile.h"

#include "dbf/file.h"
#include "dbf/paths.h"

#include <system_error>

namespace fs = std::filesystem;

namespace dbf {

void writeWholeFile(const fs::path& file, std::initializer_list<std::string_view> pieces) {
  const fs::path target = pathForWrite(file);
  const fs::path scratch = scratchPath(target);
  try {
    File out(scratch, File::Mode::CreateNew);
    std::uint64_t at = 0;
    for (const auto piece : pieces) {
      out.writeAt(at, piece.data(), piece.size());
      at += piece.size();
    }
    // On disk before the rename, so that a crash never leaves the name on
    // an empty file.
    out.sync();
    out.close();
    renameOver(scratch, target);
  } catch (...) {
    std::error_code ignored;
    fs::remove(scratch, ignored);
    throw;
  }
}

std::string readWholeFile(const fs::path& name) {
  const File in(requireExisting(name), File::Mode::ReadOnly);
  std::string bytes(in.size(), '\0');
  in.readExactly(0, bytes.data(), bytes.size());
  return bytes;
}

} // namespace dbf
