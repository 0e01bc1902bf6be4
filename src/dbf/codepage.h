#pragma once

#include <optional>
#include <string>
#include <string_view>

// Tables keep their text in Windows-1252; the program works in UTF-8.
namespace dbf::cp1252 {

// Every byte has a form: the five bytes Windows-1252 leaves undefined map to
// the C1 controls of the same number, as Windows itself does, so that a round
// trip never changes a file.
std::string toUtf8(std::string_view bytes);

// Empty when the text is not valid UTF-8 or holds a character that has no
// Windows-1252 form.
std::optional<std::string> fromUtf8(std::string_view utf8);

// Characters the text takes in a table field (one byte each there).
std::optional<std::size_t> length(std::string_view utf8);

} // namespace dbf::cp1252
