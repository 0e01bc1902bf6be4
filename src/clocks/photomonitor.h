#pragma once

#include "dbf/date.h"
#include "dbf/table.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The photos a clock with a camera takes of each punch: filed into the
// folder "monitor" of the working folder and registered in `monitorf`,
// listed by date beside the persons they show, checked against the punches
// and copied for review into the folder "revisor". Standard C++ only; the
// photo monitoring window calls it.
namespace clocks {

// What a photo's file name says, as the clock writes it: the date yyyymmdd,
// the time hhmmss, one character, then the user number ("20111026115835-12.jpg").
struct PhotoName {
  dbf::Date date;
  std::string time; // "hh:mm:ss"
  std::string code; // the user number with eight digits, zero-padded
};

// The fields of a photo's file name; none for a file the register does not
// take: a name that is no ".jpg" (in any case), whose date is no real day
// after 01/01/2010, whose time is no real time of day, whose user number
// (the digits from the sixteenth character on) has not 1 to 8 digits, or
// that does not fit `ARCHIVO` whole (a name cut there would never find its
// photo again).
std::optional<PhotoName> readPhotoName(std::string_view fileName);

// The folders of the working folder the photos live in, found without
// regard to case, spelled so when they do not exist yet.
std::filesystem::path monitorFolder(const std::filesystem::path& workFolder); // "monitor"
std::filesystem::path reviewFolder(const std::filesystem::path& workFolder);  // "revisor"

// The folder, made when missing; false, with the system's reason, when it
// cannot be.
bool makeFolder(const std::filesystem::path& folder, std::string* why);

// The regular file of `folder` named `name` (trimmed), found without regard
// to case when no file has that exact spelling. None for a name that is no
// bare file name (a separator, ".", ".."), whatever a table or a list row
// holds: nothing read through it leaves the folder.
std::optional<std::filesystem::path> fileInFolder(const std::filesystem::path& folder, std::string_view name);

// The ".jpg" files of a folder (any case), by name.
std::vector<std::string> photoFiles(const std::filesystem::path& folder);
// The regular files of a folder, by name; none when it does not exist.
std::vector<std::string> folderFiles(const std::filesystem::path& folder);

// The photo register `monitorf`, held exclusively for as long as this
// lives, in the order of `imonitor` (date, then code). The open is a table
// step: another station holding it is dbf::Error(InUse).
class PhotoRegister {
public:
  explicit PhotoRegister(const std::filesystem::path& workFolder);
  void append(const PhotoName& photo, std::string_view fileName);
  void close() { table_.close(); }

private:
  dbf::Table table_;
};

// How a load went.
struct PhotoLoad {
  std::size_t files = 0;      // ".jpg" files of the folder
  std::size_t registered = 0; // copied into "monitor" and registered
  std::size_t skipped = 0;    // names the register does not take
  std::size_t failed = 0;     // whose copy could not be made
  std::string firstFailure;   // the first of those, and why
};

// Copies every photo of `source` the register takes into `monitor` under its
// own name (replacing a copy of that name) and registers it once the copy is
// in place; a photo loaded again gets another row. `progress` gets the share
// done, in percent, after each file.
PhotoLoad loadPhotos(PhotoRegister& photos, const std::filesystem::path& source, const std::filesystem::path& monitor,
                     const std::function<void(int percent)>& progress = {});

// One registered photo as "Procesar" lists it; name and DNI blank when the
// code has no person.
struct RegisteredPhoto {
  std::string code, name, dni; // trimmed
  dbf::Date date;
  std::string time;
  std::string file; // `ARCHIVO`, trimmed
};

// The registered photos (not deleted) dated `from` to `to`, both included,
// in date and code order, each with its person's name and DNI from
// `personal`. The register is held exclusively while it is read.
std::vector<RegisteredPhoto> registeredPhotos(const std::filesystem::path& workFolder, dbf::Date from, dbf::Date to);

// Whether `asiste` holds a punch of the person at exactly that date and time
// (whatever its flags): the photo's punch was taken into the system.
bool punchOnFile(const std::filesystem::path& workFolder, std::string_view code, dbf::Date date, std::string_view time);

// The person's photo of "imagen" beside a registered photo: the DNI's, else
// the code's; none when neither is on file.
std::optional<std::filesystem::path> personPhotoByDni(const std::filesystem::path& workFolder, std::string_view code,
                                                      std::string_view dni);

// The name a photo's review copy gets: the DNI, "_", the name, " fecha ",
// the date dd/mm/yyyy, " Hora ", the time and ".jpg", with blanks as "_" and
// ":" and "/" as "-"; then only letters, digits, '.', '-' and '_' are kept,
// so that no name from the personnel file reaches outside "revisor".
std::string reviewCopyName(std::string_view dni, std::string_view name, dbf::Date date, std::string_view time);

// The person's photo beside a review copy: the one of "imagen" named by the
// text before the copy name's first "_" (the DNI the copy was named by);
// none when there is no such text or photo.
std::optional<std::filesystem::path> reviewPersonPhoto(const std::filesystem::path& workFolder,
                                                       std::string_view copyName);

} // namespace clocks
