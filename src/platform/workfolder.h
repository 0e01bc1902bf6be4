#pragma once

#include <QString>

#include <filesystem>

// The working folder: where the tables, Error.log and the photos live. It is
// taken once at login and kept by the table engine, so relative names
// resolve against it whatever the current folder becomes later.
namespace platform {

// Takes the working folder: `chosen` (the setting) when given, else the
// current folder. The chosen folder also becomes the current folder, as
// when the program is started in it. Throws dbf::Error(NotFound) when the
// chosen folder does not exist.
std::filesystem::path takeWorkingFolder(const QString& chosen = {});

// The folder taken; the current folder while none has been.
std::filesystem::path workingFolder();

// Makes the working folder the current folder again (after login, as the
// program did once a dialog might have moved it). False when it cannot be.
bool restoreCurrentFolder();

} // namespace platform
