#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Table files are named as the program spells them, but shipped or copied
// data may come in any case; files are therefore found without regard to
// case, and a name that two files answer to is an error, never a guess.
namespace dbf {

// The folder relative table names resolve against (taken at login). Until
// set, the current folder at the time of the call.
void setWorkingFolder(const std::filesystem::path& folder);
std::filesystem::path workingFolder();

// Relative names resolve against the working folder.
std::filesystem::path absoluteName(const std::filesystem::path& name);

// The existing file or folder the name answers to; empty when there is none.
// Throws dbf::Error(Ambiguous) when two entries of one folder answer to it.
std::optional<std::filesystem::path> findExisting(const std::filesystem::path& name);

// As findExisting, but a missing file is dbf::Error(NotFound) naming it.
std::filesystem::path requireExisting(const std::filesystem::path& name);

// Where a file about to be written goes: its folder must exist (found without
// regard to case); the file keeps the spelling of an existing file it
// replaces, else the spelling given.
std::filesystem::path pathForWrite(const std::filesystem::path& name);

// The file of the table `name` (given without extension) in `folder`: the
// existing file that answers to name.dbf without regard to case, else
// folder/name.dbf as the program spells it.
std::filesystem::path tableFile(const std::filesystem::path& folder, std::string_view name);

// The companion file of a table (".dbt", ".ntx") beside it: the existing one
// when there is one, else the table's name with the extension in the case of
// the table's own extension.
std::filesystem::path companionPath(const std::filesystem::path& table, std::string_view ext);

// A file name built from data (a DNI, a name, a clock id, a date; UTF-8)
// made safe to put in a folder: only letters, digits, '.', '-' and '_' are
// kept and a run of dots becomes one, so it holds no separator and no "..".
// Empty when nothing usable is left (an empty name, "."). Letters are those
// Windows-1252 writes, the only ones a table or an export can hold; other
// characters go.
std::optional<std::string> safeFileName(std::string_view utf8);

} // namespace dbf
