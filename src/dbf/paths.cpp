/*
 * Turns names as the program spells them into paths on disk, without regard to case. findExisting
 * makes a name absolute against gWorkingFolder, the one state shared here, then walks down from
 * the root, looking parts up by listing the folder found so far. The functions for writing and for
 * companion files return a path that may not exist yet when nothing matches. safeFileName stands
 * apart: it filters UTF-8 text and touches no folder.
 */
#include "dbf/paths.h"

#include "dbf/error.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace dbf {
namespace {

fs::path gWorkingFolder;

// Folds byte by byte by the C locale; in the default "C" locale only ASCII letters fold, so the
// bytes of an accented letter must be equal.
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
    // The listing goes on after the first match, since only a second one shows that the name is
    // ambiguous; an exact spelling gets no preference.
    if (found)
      throw Error(ErrorKind::Ambiguous, (dir / name).string(),
                  "Hay dos archivos que responden al nombre " + (dir / name).string() + ": " +
                      found->filename().string() + " y " + entryName);
    found = entry.path();
  }
  return found;
}

// The code point that starts at `at`, moving `at` past it; a byte that
// starts no valid sequence is taken alone as U+FFFD, which is no letter.
char32_t nextCodePoint(std::string_view s, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    ++at;
    return 0xFFFD;
  }
  if (at + static_cast<std::size_t>(extra) >= s.size()) {
    ++at;
    return 0xFFFD;
  }
  for (int i = 1; i <= extra; ++i) {
    const unsigned char c = byte(at + static_cast<std::size_t>(i));
    // Only the lead byte is consumed, so the byte that broke the sequence is read afresh: C3 41
    // gives U+FFFD and then A.
    if ((c & 0xC0) != 0x80) {
      ++at;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: ñ is C3 B1, so 3 shifted by six, plus hex 31, gives
    // F1.
    cp = (cp << 6) | (c & 0x3F);
  }
  at += static_cast<std::size_t>(extra) + 1;
  return cp;
}

// Letters and digits of the Windows-1252 repertoire.
bool letterOrDigit(char32_t c) {
  if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
  if (c >= 0xC0 && c <= 0xFF) return c != 0xD7 && c != 0xF7; // not the signs for times and divide
  // ª µ º Œ œ Š š Ÿ Ž ž ƒ
  constexpr char32_t kOthers[] = {0xAA, 0xB5, 0xBA, 0x152, 0x153, 0x160, 0x161, 0x178, 0x17D, 0x17E, 0x192};
  return std::find(std::begin(kOthers), std::end(kOthers), c) != std::end(kOthers);
}

} // namespace

std::optional<std::string> safeFileName(std::string_view utf8) {
  std::string safe;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t start = at;
    const char32_t c = nextCodePoint(utf8, at);
    // The original bytes are copied, so letters stay in UTF-8. Dots are compared with the output,
    // after other characters are dropped: a/..b becomes a.b, and ./. ends as one dot, refused
    // below.
    if (letterOrDigit(c) || c == U'-' || c == U'_')
      safe.append(utf8.substr(start, at - start));
    else if (c == U'.' && (safe.empty() || safe.back() != '.'))
      safe += '.';
  }
  if (safe.empty() || safe == ".") return std::nullopt;
  return safe;
}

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
    // Folder listings do not return these two, so a lookup would fail; they are applied as they
    // stand.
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
  // findExisting also answers with plain files, so the result is checked to be a folder.
  if (!dir || !fs::is_directory(*dir))
    throw Error(ErrorKind::NotFound, folder.string(), "No existe la carpeta " + folder.string());
  // Writing clientes.dbf where CLIENTES.DBF exists must reuse that entry; a second spelling beside
  // it would make later lookups ambiguous.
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
  // One lower-case letter is enough to keep ext as given: .DBF turns .ntx into .NTX, while .Dbf or
  // no extension leaves it .ntx.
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
