#include "capture/importfiles.h"

#include "datastore/hidedeleted.h"
#include "dbf/codepage.h"
#include "dbf/date.h"
#include "dbf/text.h"

#include <algorithm>
#include <unordered_set>

namespace capture {

namespace {

using dbf::trimmed;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// Whether `text` is a date of the calendar: with `dayFirst` "dd/mm/yyyy",
// else "yyyy-mm-dd".
bool calendarDate(std::string_view text, bool dayFirst) {
  if (text.size() != 10) return false;
  const char mark = dayFirst ? '/' : '-';
  if (text[dayFirst ? 2 : 4] != mark || text[dayFirst ? 5 : 7] != mark) return false;
  const auto y = text.substr(dayFirst ? 6 : 0, 4), m = text.substr(dayFirst ? 3 : 5, 2),
             d = text.substr(dayFirst ? 0 : 8, 2);
  return dbf::allDigits(y) && dbf::allDigits(m) && dbf::allDigits(d) && dbf::Date::fromYmd(number(y), number(m), number(d)).has_value();
}

// The file's lines: one trailing end-of-file byte and a leading UTF-8
// byte-order mark dropped (editors add one; it is no part of the first line),
// each line without its end, no line after the last line end. CR LF, a bare LF
// and a bare CR each end a line, as files saved on other systems end them.
std::vector<std::string_view> linesOf(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\x1A') bytes.remove_suffix(1);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::vector<std::string_view> out;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find_first_of("\r\n");
    out.push_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(bytes.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1);
  }
  return out;
}

// The line's first `width` columns with each tab taken to the next stop of
// four columns; blanks beyond the line's end.
std::string columns(std::string_view line, std::size_t width) {
  std::string out;
  out.reserve(width);
  for (char c : line) {
    if (out.size() >= width) break;
    if (c == '\t')
      out.append(4 - out.size() % 4, ' ');
    else
      out += c;
  }
  out.resize(width, ' ');
  return out;
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

} // namespace

FileClock clockOfFile(std::string_view fileName) {
  FileClock out;
  if (fileName.empty()) return out;
  // One character, however many bytes of UTF-8 it takes.
  out.mark = dbf::fitted(fileName, 1);
  out.slot = isDigit(fileName[0]) ? fileName[0] - '0' : 0;
  return out;
}

bool isClockLogCopy(std::string_view name) {
  return name.size() >= 4 && isDigit(name[0]) && (name.substr(1, 3) == "bak" || name.substr(1, 3) == "BAK");
}

std::string timeOfDay(std::string_view text) {
  std::string t = trimmed(text);
  if (t.size() == 7) t.insert(0, 1, '0');
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return {};
  const std::string_view v(t);
  if (!dbf::allDigits(v.substr(0, 2)) || !dbf::allDigits(v.substr(3, 2)) || !dbf::allDigits(v.substr(6, 2)))
    return {};
  if (number(v.substr(0, 2)) > 23 || number(v.substr(3, 2)) > 59 || number(v.substr(6, 2)) > 59) return {};
  return t;
}

FileRows readUsbLog(std::string_view bytes, std::string_view fileName, bool control, const Persons& persons,
                    const LineProgress& progress) {
  FileRows out;
  const auto lines = linesOf(bytes);
  out.lines = lines.size();
  const FileClock clock = clockOfFile(fileName);
  // A copy writes its date and time one column further left.
  const std::size_t shift = isClockLogCopy(fileName) ? 1 : 0;
  std::size_t n = 0;
  for (const std::string_view line : lines) {
    ++n;
    if (progress) progress(n, lines.size());
    if (blank(line)) continue;
    const std::string c = columns(line, 31);
    const auto code = personCode(std::string_view(c).substr(0, 10));
    const std::string fecha = c.substr(12 - shift, 10);
    const std::string hora = timeOfDay(std::string_view(c).substr(23 - shift, 8));
    if (!code || !calendarDate(fecha, false) || hora.empty()) {
      ++out.malformed;
      continue;
    }
    const PersonInfo* p = findPerson(persons, *code);
    if (!p) {
      ++out.unknown;
      continue;
    }
    DownloadRow r;
    r.codigo = *code;
    r.dni = p->dni;
    r.fecha = fecha;
    r.hora = hora;
    r.nombre = p->name;
    r.slot = clock.slot;
    r.rel = clock.mark;
    r.control = control;
    out.rows.push_back(std::move(r));
  }
  return out;
}

FileRows readMonitorExport(std::string_view bytes, const Persons& persons, const LineProgress& progress) {
  FileRows out;
  auto lines = linesOf(bytes);
  if (!lines.empty()) lines.erase(lines.begin()); // the heading
  out.lines = lines.size();
  // The DNIs on file, as their first eight characters, to tell a DNI of
  // nobody from one of another person than the code's.
  std::unordered_set<std::string> dnis;
  for (const auto& [code, p] : persons)
    if (p.dni.size() >= 8 && (!p.deleted || !dbf::hideDeleted())) dnis.insert(p.dni.substr(0, 8));
  std::size_t n = 0;
  for (const std::string_view line : lines) {
    ++n;
    if (progress) progress(n, lines.size());
    if (blank(line)) continue;
    // Six fields, each a quoted text followed by ";"; where each text begins.
    std::vector<std::size_t> starts;
    std::vector<std::string_view> fields;
    for (std::size_t at = 0; fields.size() < 6;) {
      if (at >= line.size() || line[at] != '"') break;
      const std::size_t close = line.find('"', at + 1);
      if (close == std::string_view::npos || close + 1 >= line.size() || line[close + 1] != ';') break;
      starts.push_back(at + 1);
      fields.push_back(line.substr(at + 1, close - at - 1));
      at = close + 2;
    }
    if (fields.size() < 6 || fields[2].size() < 10) {
      ++out.malformed;
      continue;
    }
    const std::string fecha(fields[2].substr(0, 10));
    const std::string hora = timeOfDay(fields[2].substr(fields[2].size() - std::min<std::size_t>(8, fields[2].size())));
    if (!calendarDate(fecha, true) || hora.empty()) {
      ++out.malformed;
      continue;
    }
    // The DNI is the eight characters after the field's opening quote: a
    // shorter one takes its closing quote in and matches nobody.
    std::string dni(line.substr(starts[5], 8));
    if (dni.size() < 8) dni.insert(0, 8 - dni.size(), '0');
    const std::string code = dbf::cp1252::toUtf8(fields[4]);
    const PersonInfo* p = findPerson(persons, code);
    if (!p || p->dni.compare(0, 8, dni) != 0 || p->dni.size() < 8) {
      ++(dnis.count(dni) ? out.otherCode : out.unknown);
      continue;
    }
    std::string clock(fields[0].substr(fields[0].size() - std::min<std::size_t>(2, fields[0].size())));
    if (clock.size() < 2) clock.insert(0, 2 - clock.size(), '0');
    DownloadRow r;
    r.codigo = code;
    r.dni = dni;
    r.fecha = fecha;
    r.hora = hora;
    r.nombre = p->name;
    r.slot = dbf::allDigits(clock) ? number(clock) : 0;
    r.rel = dbf::cp1252::toUtf8(clock);
    out.rows.push_back(std::move(r));
  }
  return out;
}

} // namespace capture
