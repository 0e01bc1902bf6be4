#include "organisation/photos.h"

#include "dbf/paths.h"
#include "dbf/text.h"

#include <system_error>

namespace fs = std::filesystem;

namespace organisation {

const PhotoOrder& personnelPhotoOrder() {
  static const PhotoOrder order = {PhotoName::CodeBmp, PhotoName::CodeJpg, PhotoName::Dni};
  return order;
}

std::optional<std::string> photoFileName(PhotoName name, std::string_view code, std::string_view dni) {
  const bool byDni = name == PhotoName::Dni;
  const std::string_view data = dbf::trimmedView(byDni ? dni : code);
  // The data part is made safe on its own: a DNI of "." or "/" must give no
  // name at all, not the bare extension.
  const auto stem = dbf::safeFileName(data);
  if (data.empty() || !stem) return std::nullopt;
  switch (name) {
  case PhotoName::CodeBmp: return "IMF" + *stem + ".bmp";
  case PhotoName::CodeJpg: return "IMF" + *stem + ".jpg";
  case PhotoName::Dni:
  case PhotoName::Code: return *stem + ".jpg";
  }
  return std::nullopt;
}

fs::path photoFolder(const fs::path& workFolder) {
  const fs::path wanted = workFolder / "imagen";
  if (auto found = dbf::findExisting(wanted)) return *found;
  return wanted;
}

std::optional<fs::path> findPhoto(const fs::path& folder, std::string_view code, std::string_view dni,
                                  const PhotoOrder& order) {
  for (const PhotoName name : order) {
    const auto file = photoFileName(name, code, dni);
    if (!file) continue;
    const auto found = dbf::findExisting(folder / *file);
    std::error_code ec;
    // The error_code overload answers false instead of throwing, so a folder with that name, or an
    // entry whose state can't be read, just moves the search on to the next name.
    if (found && fs::is_regular_file(*found, ec)) return found;
  }
  return std::nullopt;
}

fs::path personPhoto(const fs::path& folder, std::string_view code, std::string_view dni, const PhotoOrder& order) {
  if (auto found = findPhoto(folder, code, dni, order)) return *found;
  const fs::path none = folder / std::string(kNoPhoto);
  if (auto found = dbf::findExisting(none)) return *found;
  return none;
}

} // namespace organisation
