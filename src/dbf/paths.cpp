#include "dbf/paths.h"

#include "dbf/error.h"

#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

namespace dbf {
namespace {

fs::path gWorkingFolder;

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The entry of `dir` that answers to `name`; empty when none.
std::optional<fs::path> findInFolder(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  std::optional<fs::path> found;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  for (const auto& entry : it) {
    const auto entryName = entry.path().filename().string();
    if (!sameIgnoringCase(entryName, name)) continue;
    if (found)
      throw Error(ErrorKind::Ambiguous, (dir / name).string(),
                  "Hay dos archivos que responden al nombre " + (dir / name).string() + ": " +
                      found->filename().string() + " y " + entryName);
    found = entry.path();
  }
  return found;
}

} // namespace

void setWorkingFolder(const fs::path& folder) { gWorkingFolder = folder; }

fs::path workingFolder() { return gWorkingFolder.empty() ? fs::current_path() : gWorkingFolder; }

fs::path absoluteName(const fs::path& name) {
  return (name.is_absolute() ? name : workingFolder() / name).lexically_normal();
}

std::optional<fs::path> findExisting(const fs::path& name) {
  const fs::path full = absoluteName(name);
  fs::path current = full.root_path();
  for (const auto& part : full.relative_path()) {
    const std::string p = part.string();
    if (p.empty()) continue;
    if (p == "." || p == "..") {
      current /= part;
      continue;
    }
    auto next = findInFolder(current, p);
    if (!next) return std::nullopt;
    current = *next;
  }
  return current;
}

fs::path requireExisting(const fs::path& name) {
  if (auto p = findExisting(name)) return *p;
  const auto full = absoluteName(name).string();
  throw Error(ErrorKind::NotFound, full, "No se encuentra el archivo " + full);
}

fs::path pathForWrite(const fs::path& name) {
  const fs::path full = absoluteName(name);
  const fs::path folder = full.parent_path();
  const auto dir = findExisting(folder);
  if (!dir || !fs::is_directory(*dir))
    throw Error(ErrorKind::NotFound, folder.string(), "No existe la carpeta " + folder.string());
  if (auto existing = findInFolder(*dir, full.filename().string())) return *existing;
  return *dir / full.filename();
}

fs::path tableFile(const fs::path& folder, std::string_view name) {
  const fs::path p = folder / (std::string(name) + ".dbf");
  if (auto found = findExisting(p)) return *found;
  return p;
}

fs::path companionPath(const fs::path& table, std::string_view ext) {
  const std::string own = table.extension().string();
  bool upperCase = !own.empty();
  for (char c : own)
    if (std::islower(static_cast<unsigned char>(c))) upperCase = false;
  std::string e(ext);
  if (upperCase)
    for (auto& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  fs::path wanted = table;
  wanted.replace_extension(e);
  if (auto existing = findInFolder(wanted.parent_path(), wanted.filename().string())) return *existing;
  return wanted;
}

} // namespace dbf
