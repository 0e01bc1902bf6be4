#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

// Whole text files as Windows programs read and write them: the text ends in
// one end-of-file byte (0x1A) and is stored as Windows-1252.
namespace platform {

inline constexpr char kEndOfFile = '\x1A';

// Writes `text` as Windows-1252 followed by one end-of-file byte, replacing
// the file in one step (a reader sees the old text or the new, never half).
// An existing file is found without regard to case; relative names are in
// the working folder. Throws dbf::Error(InvalidValue) for text that has no
// Windows-1252 form (nothing is written), dbf::Error(NotFound) when its
// folder does not exist and dbf::Error(Io) when it cannot be written.
// writeTextFile and readTextFile are for the text files the windows to come
// write and read (the import of clock log copies reads them); the exports
// are bytes already (writeTextFileBytes).
void writeTextFile(const std::filesystem::path& file, const QString& text);

// The file's text, without one trailing end-of-file byte. Throws
// dbf::Error(NotFound) when there is no such file, dbf::Error(Io) when it
// cannot be read.
QString readTextFile(const std::filesystem::path& file);

// The same for bytes already in the file's form (an export built byte by
// byte): only the end-of-file byte is added or dropped.
void writeTextFileBytes(const std::filesystem::path& file, std::string_view bytes);
std::string readTextFileBytes(const std::filesystem::path& file);

} // namespace platform
