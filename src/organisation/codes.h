#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The three code tables that classify the personnel: companies (`gpempres`),
// work groups (`gpgrupo`) and optional codes (`gpopcion`). Each keys its
// records by a five-character code through one index (the clock list, kept
// the same way, by a two-character one); every operation opens the table,
// does its work and closes it again, so a window never holds a table between
// two actions of the person.
namespace organisation {

inline constexpr int kCodeWidth = 5;

// The number a text stands for, read the way the program reads numbers out
// of text: leading blanks skipped, an optional sign, digits with at most one
// decimal point, up to the first other character; 0 when no digit begins it
// ("A0001" is 0, "12B" is 12).
double codeValue(std::string_view text);

// The code suggested after the greatest one: its numeric value plus one,
// zero-padded to the code's width. No code, or one whose value is 0 (one that
// begins with a letter), gives "00001". Empty when the next number needs one
// digit more: nothing follows "99999", and the person types a code instead.
std::string nextCode(std::string_view greatest, int width = kCodeWidth);

// The code as the index keys it: blank-padded (or cut) to the code's width
// in characters.
std::string codeKey(std::string_view code, int width = kCodeWidth);

struct CodeTable {
  std::string_view file;      // table file and alias, without ".dbf"
  std::string_view index;     // the code index, without ".ntx"
  std::string_view codeField; // the key field
  // The texts kept with each code, in the order the windows list them.
  std::vector<std::string_view> fields;
  int codeWidth = kCodeWidth; // characters of the key field
};

const CodeTable& companies(); // GPRAZONSOC, GPERUC, GPDIRECCIO, GPDAT1, GPDAT2, GPDAT3
const CodeTable& groups();    // GPDESGRUP, GPDESGRUP1, GPDESGRUP2
const CodeTable& options();   // GPDESOPC1, GPDESOPC2, GPDESOPC3

// One record of a code table as the windows hold it: texts without their
// padding, and the record it was read from.
struct CodeRecord {
  std::string code;
  std::vector<std::string> texts; // one per CodeTable::fields
  std::uint32_t recno = 0;

  friend bool operator==(const CodeRecord&, const CodeRecord&) = default;
};

// Every record not marked deleted, in code order. The code index is built
// anew first, so a damaged or missing index file does not stop the window.
std::vector<CodeRecord> loadCodes(const std::filesystem::path& folder, const CodeTable& table);

// The code after the greatest code of the table, in its width (see nextCode).
std::string suggestCode(const std::filesystem::path& folder, const CodeTable& table);

// Whether a record holds the code. Records marked deleted count unless the
// program-wide switch hides them, as for every seek of the program.
bool isRegistered(const std::filesystem::path& folder, const CodeTable& table, std::string_view code);

enum class Outcome {
  Done,
  Registered, // an append met a record that already holds the code
  NotFound,   // no live record stands for the row any more
};

// Appends the record (code and texts) on an exclusive open, unless a live
// record already holds its code, which can happen when another station added
// it after the person's code was checked. Sets `record.recno`.
Outcome appendCode(const std::filesystem::path& folder, const CodeTable& table, CodeRecord& record);

// Writes the texts (never the code) into the live record the row stands
// for: the row's record when it still holds the row's code, else the live
// record found by the code. Updates `record.recno`.
Outcome updateCode(const std::filesystem::path& folder, const CodeTable& table, CodeRecord& record);

// Marks the live record the row stands for deleted (found as for
// updateCode), and with `pack` drops every deleted record for good.
Outcome deleteCode(const std::filesystem::path& folder, const CodeTable& table, const CodeRecord& record, bool pack);

} // namespace organisation
