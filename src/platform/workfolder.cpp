/*
 * Settles one absolute working folder and hands it to the table engine, which the other two
 * functions then ask for it.
 */
#include "platform/workfolder.h"

#include "dbf/error.h"
#include "dbf/paths.h"

#include <system_error>

namespace fs = std::filesystem;

namespace platform {

fs::path takeWorkingFolder(const QString& chosen) {
  fs::path folder;
  if (chosen.isEmpty()) {
    folder = fs::current_path();
  } else {
    folder = fs::absolute(fs::path(chosen.toStdString())).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path(); // "…/work/" is "…/work"
    std::error_code ec;
    // Checked before anything changes, so a missing folder leaves both the current folder and the
    // engine's as they were.
    if (!fs::is_directory(folder, ec))
      throw dbf::Error(dbf::ErrorKind::NotFound, folder.string(),
                       "No existe la carpeta de trabajo " + folder.string());
    fs::current_path(folder, ec);
  }
  dbf::setWorkingFolder(folder);
  return folder;
}

fs::path workingFolder() { return dbf::workingFolder(); }

bool restoreCurrentFolder() {
  std::error_code ec;
  fs::current_path(dbf::workingFolder(), ec);
  return !ec;
}

} // namespace platform
