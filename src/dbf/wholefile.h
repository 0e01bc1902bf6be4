#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

// Files that are not tables (the program's text files), written and read
// whole with the engine's rules for names and for replacing a file.
namespace dbf {

// Writes the pieces one after the other under a scratch name beside
// `target`, waits until they are on disk and renames them over `target`: a
// stop at any moment leaves the old file or the new one, whole. The folder
// must exist (found without regard to case); a file that answers to the
// name keeps its spelling. Nothing is left behind when a step fails.
void writeWholeFile(const std::filesystem::path& target, std::initializer_list<std::string_view> pieces);

// Every byte of an existing file, found without regard to case; a missing
// one is dbf::Error(NotFound) naming it.
std::string readWholeFile(const std::filesystem::path& name);

} // namespace dbf
