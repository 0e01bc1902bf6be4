/*
 * Takes clock photos into a register and lists them by date. loadPhotos reads date, time and
 * person out of each .jpg name, copies the file into the monitor folder and then appends a row
 * through PhotoRegister. registeredPhotos reads the rows of a range of dates and adds name and DNI
 * from the personnel table; both open the register exclusive. The rest finds or makes folders,
 * looks up punches and personal photos, and builds review copy names from which reviewPersonPhoto
 * takes the DNI back.
 */
#include "clocks/photomonitor.h"

#include "clocks/drivers.h"
#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/paths.h"
#include "dbf/text.h"
#include "organisation/photos.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace clocks {
namespace {

constexpr std::size_t kFileWidth = 40; // `ARCHIVO`
constexpr std::size_t kCodeWidth = 8;  // `CODPERSONA`
constexpr std::size_t kTimeWidth = 8;  // `HORA`
// Eight digits of date and six of time fill positions 0 to 13. Position 14 is a separator whose
// value is not checked, and the person's number starts at 15.
constexpr std::size_t kNumberStart = 15;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

using dbf::allDigits;

// The caller must have checked for digits. The longest text passed here has eight, which fits an
// int.
int number(std::string_view digits) {
  int n = 0;
  for (const char c : digits) n = n * 10 + (c - '0');
  return n;
}

bool endsWithJpg(std::string_view name) {
  constexpr std::string_view ext = ".jpg";
  if (name.size() < ext.size()) return false;
  const std::string_view tail = name.substr(name.size() - ext.size());
  // Just the letters A to Z are folded, by hand, so the result doesn't depend on the locale.
  return std::equal(tail.begin(), tail.end(), ext.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

std::string twoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n % 100);
  return text;
}

std::string dayMonthYear(dbf::Date date) {
  // An empty date keeps the ten-character width of a written one.
  if (date.empty()) return "  /  /    ";
  char year[8];
  std::snprintf(year, sizeof year, "%04d", date.year() % 10000);
  return twoDigits(date.day()) + "/" + twoDigits(date.month()) + "/" + year;
}

// Only lengthens: a text wider than `width` comes back whole, so callers that need a fixed width
// must check the length first.
std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

// The folder of the working folder of that name, found without regard to
// case: a folder copied from a Windows station may be "Monitor".
fs::path subfolder(const fs::path& workFolder, const char* name) {
  // When no spelling exists this path is returned as it is, so the result may name a folder still
  // to be made.
  const fs::path wanted = workFolder / name;
  try {
    if (auto found = dbf::findExisting(wanted)) return *found;
  } catch (const dbf::Error&) {
    // Two spellings of the folder: the program's own is the one it uses.
  }
  return wanted;
}

} // namespace

// "20240315083005_42.jpg" gives 15 March 2024, "08:30:05" and code "00000042". A name that fails
// any test gives nothing, and loadPhotos counts it as skipped.
std::optional<PhotoName> readPhotoName(std::string_view fileName) {
  if (!endsWithJpg(fileName)) return std::nullopt;
  // The width is counted in Windows-1252 characters, not UTF-8 bytes: an accented letter takes two
  // bytes here but one place in the field.
  const auto width = dbf::cp1252::length(fileName);
  if (!width || *width > kFileWidth) return std::nullopt;
  // Makes sure of at least one character at position 15, so the substr calls below stay in range.
  if (fileName.size() <= kNumberStart) return std::nullopt;
  const std::string_view day = fileName.substr(0, 8);
  const std::string_view time = fileName.substr(8, 6);
  if (!allDigits(day) || !allDigits(time)) return std::nullopt;
  // The only test the clock's names always had: a date after 01/01/2010.
  if (number(day) <= 20100101) return std::nullopt;
  const auto date = dbf::Date::fromDtos(day);
  if (!date || date->empty()) return std::nullopt;
  const int hours = number(time.substr(0, 2));
  const int minutes = number(time.substr(2, 2));
  const int seconds = number(time.substr(4, 2));
  if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;

  // Reading stops at the first character that is no digit and the rest is ignored, so "42.jpg" and
  // "42_b.jpg" name the same person.
  const std::string_view rest = fileName.substr(kNumberStart);
  const std::size_t digits =
      static_cast<std::size_t>(std::find_if_not(rest.begin(), rest.end(), isDigit) - rest.begin());
  // A ninth digit would make the first eight another person's number.
  if (digits == 0 || digits > kCodeWidth) return std::nullopt;

  PhotoName photo;
  photo.date = *date;
  photo.time =
      std::string(time.substr(0, 2)) + ":" + std::string(time.substr(2, 2)) + ":" + std::string(time.substr(4, 2));
  // Zeros on the left bring the number to the full eight characters of a code: "42" has two digits
  // and gets six zeros.
  photo.code = std::string(kCodeWidth - digits, '0') + std::string(rest.substr(0, digits));
  return photo;
}

fs::path monitorFolder(const fs::path& workFolder) { return subfolder(workFolder, "monitor"); }

fs::path reviewFolder(const fs::path& workFolder) { return subfolder(workFolder, "revisor"); }

bool makeFolder(const fs::path& folder, std::string* why) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return true;
  fs::create_directories(folder, error);
  // The folder is tested again after the creation. If no error was reported and it still is no
  // folder, the reason given is "not a directory".
  if (!error && fs::is_directory(folder, error)) return true;
  if (why) *why = error ? error.message() : std::make_error_code(std::errc::not_a_directory).message();
  return false;
}

std::optional<fs::path> fileInFolder(const fs::path& folder, std::string_view name) {
  const std::string_view bare = dbf::trimmedView(name);
  // A name with a separator, or one that means the folder itself or its parent, is refused, so the
  // answer is an entry directly in `folder`. The length 3 is written out because the NUL would
  // otherwise end the set of characters.
  if (bare.empty() || bare == "." || bare == ".." || bare.find_first_of(std::string_view("/\\\0", 3)) != bare.npos)
    return std::nullopt;
  std::error_code error;
  const fs::path exact = folder / std::string(bare);
  // The exact spelling wins first, so a second file differing just in case doesn't make the name
  // ambiguous.
  if (fs::is_regular_file(exact, error)) return exact;
  try {
    const auto found = dbf::findExisting(exact);
    if (found && fs::is_regular_file(*found, error)) return found;
  } catch (const dbf::Error&) {
    // Two files answer to the name and none has its exact spelling: neither
    // is taken for the other.
  }
  return std::nullopt;
}

namespace {

std::vector<std::string> filesOf(const fs::path& folder, bool photosOnly) {
  std::vector<std::string> names;
  std::error_code error;
  // A missing folder gives an empty list, whereas one that exists but can't be listed throws from
  // the iterator.
  if (!fs::is_directory(folder, error)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::error_code kind;
    if (!entry.is_regular_file(kind)) continue;
    std::string name = entry.path().filename().string();
    if (photosOnly && !endsWithJpg(name)) continue;
    names.push_back(std::move(name));
  }
  // Directory order is unspecified. Sorted names make a load repeatable, and since clock names
  // begin with date and time, they also come out oldest first.
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

std::vector<std::string> photoFiles(const fs::path& folder) { return filesOf(folder, true); }

std::vector<std::string> folderFiles(const fs::path& folder) { return filesOf(folder, false); }

PhotoRegister::PhotoRegister(const fs::path& workFolder)
    : table_(dbf::Table::open(dbf::tableFile(workFolder, "monitorf"), dbf::exclusive("monitorf"))) {
  table_.setIndexes({workFolder / "imonitor"});
}

// Expects a `photo` from readPhotoName for this same name: its checks keep the code at eight
// characters and the name within forty.
void PhotoRegister::append(const PhotoName& photo, std::string_view fileName) {
  table_.append();
  table_.setDate("FECHA", photo.date);
  table_.setText("HORA", photo.time);
  table_.setText("CODPERSONA", photo.code);
  table_.setText("ARCHIVO", fileName);
}

PhotoLoad loadPhotos(PhotoRegister& photos, const fs::path& source, const fs::path& monitor,
                     const std::function<void(int)>& progress) {
  PhotoLoad load;
  const std::vector<std::string> files = photoFiles(source);
  load.files = files.size();
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::string& name = files[k];
    if (const auto photo = readPhotoName(name)) {
      // The copy comes before the row, so a failed copy leaves no row pointing at a file that
      // isn't there.
      if (const auto failure = copyReplacing(source / name, monitor / name)) {
        // A failure doesn't stop the load. Each one is counted, but just the first keeps its text.
        if (load.failed++ == 0) load.firstFailure = name + ": " + *failure;
      } else {
        photos.append(*photo, name);
        ++load.registered;
      }
    } else {
      ++load.skipped;
    }
    // The share of files dealt with, whatever became of them: three files report 33, 66 and 100.
    if (progress) progress(static_cast<int>((k + 1) * 100 / files.size()));
  }
  return load;
}

std::vector<RegisteredPhoto> registeredPhotos(const fs::path& workFolder, dbf::Date from, dbf::Date to) {
  dbf::Table personal = dbf::Table::open(dbf::tableFile(workFolder, "personal"), dbf::shared("personal"));
  personal.setIndexes({workFolder / "icodpers"});
  dbf::Table monitorf = dbf::Table::open(dbf::tableFile(workFolder, "monitorf"), dbf::exclusive("monitorf"));
  monitorf.setIndexes({workFolder / "imonitor"});

  std::vector<RegisteredPhoto> rows;
  // Tested after both tables are open, so a table that can't be opened is reported even for an
  // empty or reversed range.
  if (from.empty() || to.empty() || to < from) return rows;
  // The index is read from the first date on: a day's photos cost as much
  // whatever the years the register holds.
  const std::vector<std::uint32_t> found = monitorf.keyRange(from.dtos(), to.dtos());
  rows.reserve(found.size());
  // Field positions are looked up once here, not by name again for each row.
  const int fecha = monitorf.fieldIndex("FECHA");
  const int hora = monitorf.fieldIndex("HORA");
  const int codpersona = monitorf.fieldIndex("CODPERSONA");
  const int archivo = monitorf.fieldIndex("ARCHIVO");
  for (const std::uint32_t recno : found) {
    monitorf.go(recno);
    if (monitorf.deleted()) continue;
    RegisteredPhoto row;
    row.code = monitorf.trimmedText(codpersona);
    row.date = monitorf.date(fecha);
    row.time = monitorf.trimmedText(hora);
    row.file = monitorf.trimmedText(archivo);
    // A photo whose code finds nobody is still listed, with name and DNI empty.
    if (!row.code.empty() && personal.seekExact(row.code)) {
      row.name = personal.trimmedText("NOMPERSON");
      row.dni = personal.trimmedText("DNIPERSON");
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool punchOnFile(const fs::path& workFolder, std::string_view code, dbf::Date date, std::string_view time) {
  code = dbf::trimmedView(code);
  time = dbf::trimmedView(time);
  // Padding never cuts, so a longer code or time would push the later parts of the key out of
  // place; such a punch can't be on file.
  if (code.size() > kCodeWidth || time.size() > kTimeWidth) return false;
  dbf::Table asiste = dbf::Table::open(dbf::tableFile(workFolder, "asiste"), dbf::shared("asiste"));
  asiste.setIndexes({workFolder / "iasiscod"});
  // The key is code, date and time at fixed widths, 24 characters in all: "00000042", "20240315",
  // "08:30:05". A short code is filled with blanks on the right, not zeros on the left, so "42"
  // and "00000042" are different keys.
  return asiste.seekExact(padded(code, kCodeWidth) + date.dtos() + padded(time, kTimeWidth));
}

std::optional<fs::path> personPhotoByDni(const fs::path& workFolder, std::string_view code, std::string_view dni) {
  using organisation::PhotoName;
  static const organisation::PhotoOrder order = {PhotoName::Dni, PhotoName::Code};
  return organisation::findPhoto(organisation::photoFolder(workFolder), code, dni, order);
}

// DNI "12345678", name "ANA", 15 March 2024 and "08:30:05" make
// "12345678_ANA_fecha_15-03-2024_Hora_08-30-05.jpg" before safeFileName sees it. The DNI must stay
// in front, followed by an underscore, because reviewPersonPhoto reads it from there.
std::string reviewCopyName(std::string_view dni, std::string_view name, dbf::Date date, std::string_view time) {
  std::string copy = dbf::trimmed(dni) + "_" + dbf::trimmed(name) + " fecha " + dayMonthYear(date) + " Hora " +
                     dbf::trimmed(time) + ".jpg";
  for (char& c : copy) {
    if (c == ' ')
      c = '_';
    else if (c == ':' || c == '/')
      c = '-';
  }
  // Never empty: "fecha" and "Hora" are always left.
  return dbf::safeFileName(copy).value_or("_fecha_Hora_.jpg");
}

std::optional<fs::path> reviewPersonPhoto(const fs::path& workFolder, std::string_view copyName) {
  const std::string_view name = dbf::trimmedView(copyName);
  const std::size_t cut = name.find('_');
  // A copy made for a blank DNI begins with the underscore, so cut is 0 and there is no one to
  // look up.
  if (cut == std::string_view::npos || cut == 0) return std::nullopt;
  using organisation::PhotoName;
  static const organisation::PhotoOrder order = {PhotoName::Dni};
  // The code is passed empty, and the order above names the DNI alone.
  return organisation::findPhoto(organisation::photoFolder(workFolder), {}, name.substr(0, cut), order);
}

} // namespace clocks
