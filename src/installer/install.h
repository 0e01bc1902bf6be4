#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the installer copies and how: the program's files into the
// installation folder and the clock component's files into the system
// folder, from the folder the installer was started in. Standard C++ only;
// the window asks the questions and shows the bar.
namespace installer {

// The installation folder, kept for the rest of the run once the folder
// dialog changes it: a second full installation starts from the folder
// chosen the first time.
extern std::string CDESTINO;
inline constexpr const char* kDefaultDestination = "c:\\asistencia\\velmoral";

// Into the installation folder, in this order.
inline constexpr std::array<const char*, 4> kProgramFiles = {"velmoralite.exe", "libmysql.dll", "voperado.dbf",
                                                             "user020.dat"};

// Registers the clock component once its files are in the system folder.
inline constexpr const char* kRegistrationCommand = "regsvr32 Clockkeeper.dll";

// The tables that hold a site's own data once it works: its operators with
// their passwords, and its clocks' addresses. A table already in the
// installation folder is the site's and stays; only a folder without one
// gets the shipped table.
bool keptWhenPresent(std::string_view file);

// The help the window shows, each line ended by CR LF.
std::string helpText();

struct Failure {
  std::string what;   // a file's name, or a folder as the host spells it
  std::string reason; // as the system put it
};

// What an installation left undone, and what a person must be told of it.
struct Report {
  std::vector<Failure> filesNotCopied;
  std::vector<Failure> foldersNotCreated;
  bool registrationNotStarted = false;
  // Tables of the site's that were left as they were.
  std::vector<std::string> kept;
  // The administrator of an operators table put in place, and the password
  // made for it when none was given: shown once, never stored elsewhere.
  std::string adminCode;
  std::optional<std::string> generatedPassword;

  bool failed() const { return !filesNotCopied.empty() || !foldersNotCreated.empty() || registrationNotStarted; }
};

// The "Aviso " that closes a run with failures, one line per file or folder.
std::string failureText(const Report& report);

// Makes the folder and its missing parents; a folder that cannot be made is
// added to the report. Whether the folder is there now.
bool makeFolder(const std::filesystem::path& folder, Report& report);

// The password the administrator of a new operators table gets: the one the
// installing person gave, else one made for this installation.
struct AdminPassword {
  std::string cipherKey;
  std::optional<std::string> given;
};

// The four program files from `source` into `destination` (an empty path: no
// usable folder, and none is copied), each by its bare name found without
// regard to case. The program and its library always replace what is there;
// the two tables only go where the folder lacks them, and an operators table
// goes in with its administrator's password already set, so a failure
// leaves no table nobody can log in to. `step` runs after each file, copied
// or not.
void copyProgramFiles(const std::filesystem::path& source, const std::filesystem::path& destination,
                      const AdminPassword& admin, Report& report, const std::function<void()>& step = {});

// The nine clock component files from `source` into the system folder. Each
// file is copied on its own, so one that fails leaves the others to go in;
// the component may be loaded from there by a running program, so none is
// written over in place. `step` runs after each file.
void copyDriverFiles(const std::filesystem::path& source, const std::filesystem::path& systemFolder, Report& report,
                     const std::function<void()>& step = {});

} // namespace installer
