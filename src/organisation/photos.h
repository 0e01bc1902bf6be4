#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The personnel photos of the folder "imagen": every window that shows a
// person's picture (the personnel list, the record editor, the photo
// monitoring) finds it here, each in the order of names it has always
// tried.
namespace organisation {

// One name a person's photo may be stored under.
enum class PhotoName {
  CodeBmp, // "IMF" + code + ".bmp"
  CodeJpg, // "IMF" + code + ".jpg"
  Dni,     // the DNI + ".jpg"
  Code,    // the code + ".jpg"
};
using PhotoOrder = std::vector<PhotoName>;

// The order of the personnel list and the person's card.
const PhotoOrder& personnelPhotoOrder();

// The picture shown for a person without a photo.
inline constexpr std::string_view kNoPhoto = "logito.jpg";

// The file name of that kind for the person, the code and DNI taken without
// the blanks around them and made safe as a file name. None when the code or
// DNI it is built on is blank or holds nothing a file name may keep: a
// person without DNI never answers to a file named ".jpg", nor one DNI
// reaches outside the folder.
std::optional<std::string> photoFileName(PhotoName name, std::string_view code, std::string_view dni);

// The folder "imagen" of the working folder, found without regard to case;
// spelled so when it does not exist.
std::filesystem::path photoFolder(const std::filesystem::path& workFolder);

// The first file of the order that exists in the folder (found without
// regard to case); none when no name of the order is on file.
std::optional<std::filesystem::path> findPhoto(const std::filesystem::path& folder, std::string_view code,
                                               std::string_view dni, const PhotoOrder& order);

// The person's photo, else "logito.jpg" of the same folder (whether or not
// that one exists: the caller shows nothing for a missing picture).
std::filesystem::path personPhoto(const std::filesystem::path& folder, std::string_view code, std::string_view dni,
                                  const PhotoOrder& order = personnelPhotoOrder());

} // namespace organisation
