#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The clock component's nine files, as the driver installation copies them
// from the working folder's "driver" folder into the system folder, where
// the registration tool then finds the component. Standard C++ only.
namespace clocks {

// In the order they are copied.
inline constexpr std::array<const char*, 9> kDriverFiles = {
    "commpro.dll", "comms.dll",    "plce.dll",        "tcpcomm.dll", "usbcomm.dll",
    "rscomm.dll",  "rscagent.dll", "clockkeeper.dll", "clocksdk.dll"};

// The component as the registration is told to find it.
inline constexpr const char* kComponentFile = "Clockkeeper.dll";

// Where the driver installation takes the nine files from: the working
// folder's "driver" folder when the folder has one (as one prepared with a
// build's files has), else `installed`, the files installed with the
// program, when they are there. With neither, the working folder's, so that
// the failure names the folder a person is told to fill.
std::filesystem::path driverSource(const std::filesystem::path& workFolder, const std::filesystem::path& installed);

struct DriverCopyFailure {
  std::string file;   // one of kDriverFiles
  std::string reason; // as the system put it
};

// Copies the nine files from `source` into `target`, replacing files of the
// same names. `before(k)` runs before file k (0..8) is copied.
//
// The program may have the component loaded from the target folder, so a
// file is never written over in place (the loaded code would change under
// it): each is written in full beside its final name, then renamed over it.
// All nine are written before the first is renamed, so a missing or
// unreadable source file, or a full disk, leaves the target as it was.
// Nothing on success; otherwise the file that failed and why.
std::optional<DriverCopyFailure> copyDrivers(const std::filesystem::path& source, const std::filesystem::path& target,
                                             const std::function<void(int k)>& before = {});

// Copies one file over `target` the same way: written in full beside it,
// flushed, then renamed over it, so a copy that fails half-way leaves the
// target as it was. A source that already is the target (the same file
// reached by another name) is left untouched and counts as copied, where a
// copy in place would have emptied it. Nothing on success; otherwise why
// the copy failed, as the system put it.
std::optional<std::string> copyReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace clocks
