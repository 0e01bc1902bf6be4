#pragma once

#include "capture/download.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Punches brought from files rather than from a connected clock: the
// attendance log a clock writes to a USB memory, the text copies of clock
// logs that the download leaves before it erases a clock, and the
// semicolon-separated export of the monitoring program. Bytes in, grid rows
// out; "Procesar" stores them as the download stores its own.
namespace capture {

// What one file gave.
struct FileRows {
  std::vector<DownloadRow> rows; // in the file's order
  // Lines of the file, blank ones included (of an export: those after its
  // heading).
  std::size_t lines = 0;
  // Left out because they cannot be punches: a line cut short, no date of
  // the calendar, no time of day, a user number no personnel code is made of.
  std::size_t malformed = 0;
  // Left out because nobody on file has that code (of an export: that DNI).
  std::size_t unknown = 0;
  // Of an export: the DNI found a person, but the code is someone else's.
  std::size_t otherCode = 0;
};

// Told before each line is taken: its number, from 1, and the number of
// lines.
using LineProgress = std::function<void(std::size_t line, std::size_t count)>;

// The clock a USB file's name stands for: its first character, as the grid
// shows it and EQUIPO keeps it, and that character's numeric value (0 when it
// is no digit).
struct FileClock {
  std::string mark;
  int slot = 0;
};
FileClock clockOfFile(std::string_view fileName);

// Whether a file is a copy the download left of a clock's log (a slot digit,
// "bak", and whatever follows): its date and time stand one column to the
// left of a USB log's.
bool isClockLogCopy(std::string_view fileName);

// A time of day "hh:mm:ss" (or "h:mm:ss", read as "0h:mm:ss"), blanks around
// it ignored; empty for anything else.
std::string timeOfDay(std::string_view text);

// The rows of a USB attendance log or of a clock log copy (told apart by the
// file's name) whose code is a person's as the hide-deleted switch shows the
// personnel table. Each row carries the file's clock and `control`, the
// punch type of that clock's slot.
FileRows readUsbLog(std::string_view bytes, std::string_view fileName, bool control, const Persons& persons,
                    const LineProgress& progress = {});

// The rows of a monitoring-program export whose DNI and code are those of one
// person on file.
FileRows readMonitorExport(std::string_view bytes, const Persons& persons, const LineProgress& progress = {});

} // namespace capture
