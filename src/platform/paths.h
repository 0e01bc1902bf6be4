#pragma once

#include <QString>

#include <filesystem>
#include <optional>

// The program names its fixed files and folders the Windows way
// ("c:\velmora\temp\preporte.dbf"); one map turns such a name into a path on
// this machine.
namespace platform {

class PathMap {
public:
  // `cRoot`: the host folder that stands for drive C:.
  explicit PathMap(std::filesystem::path cRoot);

  const std::filesystem::path& cRoot() const { return cRoot_; }

  // The host path for a program path. "\" and "/" both separate. "C:" in
  // any case stands for the C: root; a path that starts with a separator is
  // already a host path (the working folder, a file a dialog chose); any
  // other is relative to the working folder. Components that exist are
  // found without regard to case, the rest keep the spelling given. Empty
  // for another drive or a ".." component, which could leave the folder.
  // Throws dbf::Error(Ambiguous) when two entries answer to one component.
  std::optional<std::filesystem::path> map(const QString& programPath) const;

  // As map, but a refused path is dbf::Error(InvalidArgument) naming it.
  std::filesystem::path require(const QString& programPath) const;

  // "C:\Windows\System32", where the clock component's libraries go.
  std::filesystem::path systemFolder() const;
  // "c:\velmora\temp": the work tables of the period processing and reports.
  std::filesystem::path tempFolder() const;
  // "C:\velmora\export": the spreadsheet exports and text copies of reports.
  std::filesystem::path exportFolder() const;

  // The mapped folder, made with its parents when missing (the program
  // creates its fixed folders when it first needs them). Empty, with the
  // reason naming the host path in `why`, when the path is refused or the
  // folder cannot be made.
  std::optional<std::filesystem::path> ensureFolder(const QString& programPath, QString* why = nullptr) const;

private:
  std::filesystem::path cRoot_;
};

// The host path as messages show it.
QString displayPath(const std::filesystem::path& path);

// A file name built from data (a DNI, a name, a clock id, a date) made safe
// to put in a folder: only letters, digits, '.', '-' and '_' are kept and a
// run of dots becomes one, so it holds no separator and no "..". Empty when
// nothing usable is left (an empty name, "."). For the personnel photos and
// copies named after a DNI or a clock id.
std::optional<QString> safeFileName(const QString& name);

} // namespace platform
