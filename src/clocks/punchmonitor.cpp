/*
 * Turns a punch event into the text cells of one monitor row. monitorRow drives the rest: it
 * formats the date and time, tests the id with personnelCode, words the verification method, and
 * takes the DNI and name from its caller. Nothing is kept between two punches.
 */
#include "clocks/punchmonitor.h"

#include "dbf/text.h"

#include <algorithm>

namespace clocks {

namespace {

constexpr std::size_t kCodeWidth = 8;

std::string padded(std::string_view text, std::size_t width, char fill) {
  std::string out(text);
  if (out.size() < width) out.insert(0, width - out.size(), fill);
  return out;
}

std::string zeroPadded(int value, std::size_t width) {
  // Widened before negating, since the lowest int has no positive counterpart in int. The sign
  // stays outside the width, so -5 at width 2 gives "-05".
  const std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
  return (value < 0 ? "-" : "") + padded(digits, width, '0');
}

using dbf::allDigits;

} // namespace

std::optional<std::string> personnelCode(std::string_view id) {
  id = dbf::trimmedView(id);
  if (id.size() > kCodeWidth || !allDigits(id)) return std::nullopt;
  return padded(id, kCodeWidth, '0');
}

std::string verificationText(int method, bool textIds) {
  switch (method) {
  case 0: return "  ";
  case 1: return "Huella Digital ";
  case 2: return "Tarjeta Prox. ";
  case 4:
    if (!textIds) return "Tipo 4 ";
    break;
  case 15:
    if (textIds) return "Rostro  ";
    break;
  default: break;
  }
  return "Tipo  " + padded(std::to_string(method), 10, ' ');
}

std::string punchDateText(int year, int month, int day) {
  return zeroPadded(day, 2) + '-' + zeroPadded(month, 2) + '-' + zeroPadded(year, 4);
}

std::string punchTimeText(int hour, int minute, int second) {
  return zeroPadded(hour, 2) + ':' + zeroPadded(minute, 2) + ':' + zeroPadded(second, 2);
}

ShownPerson unidentified() { return {" xxxxxxx ", "No Identificado "}; }

MonitorRow monitorRow(const MonitoredPunch& punch, const ShownPerson& person, std::size_t codeWidth) {
  MonitorRow row;
  row.date = punchDateText(punch.year, punch.month, punch.day);
  row.time = punchTimeText(punch.hour, punch.minute, punch.second);
  // personnelCode serves only as the test here, as it pads to eight while the column may have
  // another width: id "12" with codeWidth 5 shows "00012".
  row.code = personnelCode(punch.id) ? padded(dbf::trimmedView(punch.id), codeWidth, '0') : punch.id;
  row.dni = person.dni;
  row.name = person.name;
  row.verification = verificationText(punch.verify, punch.textIds);
  return row;
}

} // namespace clocks
