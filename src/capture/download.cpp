#include "capture/download.h"

#include "datastore/hidedeleted.h"
#include "datastore/personnel.h"
#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/paths.h"
#include "dbf/recordview.h"
#include "dbf/table.h"
#include "dbf/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <unistd.h>

namespace fs = std::filesystem;

namespace capture {

namespace {

using dbf::trimmed;

// `n` as printf's "%0<width>d" shows it, a minus sign counted in the width:
// a clock's log runs to a hundred thousand rows, each formatted so.
void appendPadded(std::string& out, int n, std::size_t width) {
  const long long v = n;
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, v < 0 ? -v : v).ptr;
  const auto length = static_cast<std::size_t>(end - digits) + (v < 0 ? 1 : 0);
  if (v < 0) out += '-';
  if (length < width) out.append(width - length, '0');
  out.append(digits, end);
}

std::string two(int n) {
  std::string out;
  appendPadded(out, n, 2);
  return out;
}

bool digitsOnly(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

DownloadRow withPerson(DownloadRow r, std::string_view userId, const Persons& persons) {
  r.dni = "  ";
  r.nombre = "No Identificado";
  if (const PersonInfo* p = findPerson(persons, userId)) {
    r.dni = p->dni;
    r.nombre = p->name;
    r.nombre.resize(std::max<std::size_t>(r.nombre.size(), 50), ' ');
  }
  return r;
}

// Seconds of a valid "hh:mm:ss", none for anything else.
std::optional<int> secondsOf(std::string_view t) {
  const std::string s = trimmed(t);
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return std::nullopt;
  for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  const int h = (s[0] - '0') * 10 + (s[1] - '0');
  const int m = (s[3] - '0') * 10 + (s[4] - '0');
  const int sec = (s[6] - '0') * 10 + (s[7] - '0');
  if (h > 23 || m > 59 || sec > 59) return std::nullopt;
  return h * 3600 + m * 60 + sec;
}

// A date "yyyy-mm-dd", or with `dayFirst` "dd/mm/yyyy".
std::optional<dbf::Date> dateOf(std::string_view t, bool dayFirst = false) {
  const std::string s = trimmed(t);
  const std::size_t year = dayFirst ? 6 : 0, month = dayFirst ? 3 : 5, day = dayFirst ? 0 : 8;
  const char mark = dayFirst ? '/' : '-';
  if (s.size() != 10 || s[dayFirst ? 2 : 4] != mark || s[dayFirst ? 5 : 7] != mark) return std::nullopt;
  const std::string_view v(s);
  if (!digitsOnly(v.substr(year, 4)) || !digitsOnly(v.substr(month, 2)) || !digitsOnly(v.substr(day, 2)))
    return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t width) {
    int n = 0;
    for (std::size_t i = at; i < at + width; ++i) n = n * 10 + (s[i] - '0');
    return n;
  };
  return dbf::Date::fromYmd(number(year, 4), number(month, 2), number(day, 2));
}

// The seconds the duplicate rule counts for a valid "hh:mm:ss" of those
// seconds, as FSEG counts them against midnight: a time of the day's first
// minute counts as midnight itself.
int ruleSeconds(std::string_view hora, int seconds) { return hora.starts_with("00:00") ? 0 : seconds; }

} // namespace

std::optional<std::string> personCode(std::string_view clockId) {
  const std::string id = trimmed(clockId);
  if (id.size() > 8 || !digitsOnly(id)) return std::nullopt;
  return std::string(8 - id.size(), '0') + id;
}

Persons readPersons(const fs::path& work) {
  auto personnel = datastore::readPersonnel(work);
  Persons out;
  out.reserve(personnel.size());
  for (auto& [code, p] : personnel)
    out.emplace(code, PersonInfo{std::move(p.code), std::move(p.dni), std::move(p.name), std::move(p.schedule),
                                 std::move(p.company), std::move(p.group), p.active, p.deleted});
  return out;
}

const PersonInfo* findPerson(const Persons& persons, std::string_view clockId) {
  const auto code = personCode(clockId);
  if (!code) return nullptr;
  const auto p = persons.find(*code);
  if (p == persons.end() || (p->second.deleted && dbf::hideDeleted())) return nullptr;
  return &p->second;
}

std::string DownloadRow::no() const {
  char b[16];
  std::snprintf(b, sizeof b, "%10d", slot);
  return b;
}

DownloadRow rowFromRecord(std::string_view userId, int year, int month, int day, int hour, int minute, int second,
                          int slot, bool control, const Persons& persons) {
  DownloadRow r;
  r.codigo = std::string(userId);
  appendPadded(r.fecha, year, 4);
  r.fecha += '-';
  appendPadded(r.fecha, month, 2);
  r.fecha += '-';
  appendPadded(r.fecha, day, 2);
  appendPadded(r.hora, hour, 2);
  r.hora += ':';
  appendPadded(r.hora, minute, 2);
  r.hora += ':';
  appendPadded(r.hora, second, 2);
  r.slot = slot;
  r.control = control;
  return withPerson(std::move(r), userId, persons);
}

DownloadRow rowFromTimeText(long long userId, std::string_view time, int slot, bool control,
                            const Persons& persons) {
  DownloadRow r;
  char code[32];
  std::snprintf(code, sizeof code, "%08lld", userId);
  r.codigo = code;
  r.fecha = std::string(time.substr(0, std::min<std::size_t>(10, time.size())));
  r.hora = time.size() > 11 ? std::string(time.substr(11, 8)) : std::string();
  r.slot = slot;
  r.control = control;
  return withPerson(std::move(r), std::to_string(userId), persons);
}

std::string memoLine(const DownloadRow& r) {
  return r.codigo + "---" + r.dni + "   " + r.fecha + "    " + r.hora + "   " + r.nombre + " Equipo Nro " + r.no();
}

fs::path copyPath(const fs::path& folder, int slot, dbf::Date today, int hour, int minute) {
  const std::string base = std::to_string(slot) + "bak" + today.dtos() + "-" + two(hour) + "-" + two(minute);
  fs::path p = folder / (base + ".dat");
  for (int n = 2; fs::exists(p); ++n) p = folder / (base + "-" + std::to_string(n) + ".dat");
  return p;
}

std::string copyText(const std::vector<DownloadRow>& rows) {
  std::string out;
  for (const auto& r : rows) {
    const auto code = personCode(r.codigo);
    // The clock's number as a number, eight digits.
    std::string number = code ? *code : std::string(8, '0');
    if (!code) {
      // The leading digits as the number they write, kept as text so that a
      // clock id of any length comes back whole rather than wrapped.
      const std::string text = trimmed(r.codigo);
      const std::size_t end = std::min(text.size(), text.find_first_not_of("0123456789"));
      const std::size_t start = std::min(end, text.substr(0, end).find_first_not_of('0'));
      number = text.substr(start, end - start);
      if (number.size() < 8) number.insert(0, 8 - number.size(), '0');
    }
    std::string line = " " + number + "  " + r.fecha + " " + r.hora + r.nombre + "\r\n";
    out += dbf::cp1252::fromUtf8(line).value_or(line);
  }
  out += '\x1A';
  return out;
}

bool writeCopy(const fs::path& file, const std::string& bytes, std::string* why) {
  const auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    std::error_code ec;
    fs::remove(file, ec);
    return false;
  };
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (why) *why = "no se pudo crear " + file.string();
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      return fail("no se pudo escribir " + file.string());
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    return fail("no se pudo asegurar " + file.string() + " en el disco");
  }
  ::close(fd);
  std::ifstream in(file, std::ios::binary);
  const std::string back{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (back != bytes) return fail("la copia " + file.string() + " no se leyo igual a lo escrito");
  return true;
}

std::string whyLogStays(const ClearCheck& c) {
  const std::string read = " (se leyeron " + std::to_string(c.records) + ")";
  if (c.lost) return "se perdio la conexion con el reloj" + read;
  if (!c.frozen) return "el reloj no se pudo bloquear y pudo recibir marcaciones durante la lectura";
  if (!c.read) return "no se pudo leer el registro del reloj";
  if (!c.count) return "no se pudo saber cuantos registros tiene el reloj" + read;
  if (*c.count < 0 || static_cast<std::size_t>(*c.count) != c.records)
    return "el reloj dice tener " + std::to_string(*c.count) + " registros y se leyeron " + std::to_string(c.records);
  return {};
}

ClearOutcome afterFailedClear(std::optional<int> countAfter) {
  if (!countAfter || *countAfter < 0) return ClearOutcome::Unknown;
  // A clear empties the log whole: anything left means it was not done.
  return *countAfter == 0 ? ClearOutcome::Cleared : ClearOutcome::NotCleared;
}

StoreResult storePunches(const fs::path& work, const std::vector<DownloadRow>& rows, int interval,
                         const std::function<void(std::size_t row, std::size_t count)>& progress,
                         const StoreOptions& options) {
  StoreResult result;
  const auto persons = readPersons(work);
  // Persons are left out as the switch shows them, but annulled punches must
  // stop the same punch from coming back.
  const bool hidden = dbf::hideDeleted();
  const datastore::HideDeleted showAll(false);

  dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::shared("asiste"));
  t.setIndexes({work / "iasiscod.ntx"});
  if (!t.lockAppend()) throw dbf::Error(dbf::ErrorKind::InUse, t.path().string(), "La tabla asiste esta en uso");

  // A punch that may be stored: its person and date (the first sixteen bytes
  // of its `iasiscod` key, also held as two big-endian words so that they
  // compare in key order as numbers), its time and its seconds as the
  // duplicate rule counts them.
  struct Candidate {
    std::uint64_t high = 0, low = 0;
    std::string key, hora;
    int seconds = 0;
    std::size_t row = 0;
    const PersonInfo* person = nullptr;
    dbf::Date date;
    bool added = false;
  };
  const auto word = [](const char* b) {
    std::uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w = (w << 8) | static_cast<unsigned char>(b[i]);
    return w;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(rows.size());
  std::size_t done = 0;
  for (const auto& r : rows) {
    ++done;
    if (progress) progress(done, rows.size());
    const auto code = personCode(r.codigo);
    const auto person = code ? persons.find(*code) : persons.end();
    if (person == persons.end()) {
      ++result.unknown;
      continue;
    }
    const PersonInfo& p = person->second;
    if (p.deleted && hidden) {
      // Left out as the personnel table shows it, but never silently: the
      // count says so and the log copy still holds the punch.
      ++result.deletedPersons;
      continue;
    }
    const auto date = dateOf(r.fecha, options.dayFirstDates);
    const auto seconds = secondsOf(r.hora);
    if (!date || date->empty() || !seconds) {
      ++result.invalid;
      continue;
    }
    if (!p.active) {
      ++result.inactive;
      continue;
    }
    Candidate c;
    c.key = p.code;
    c.key.resize(8, ' ');
    c.key += date->dtos();
    c.high = word(c.key.data());
    c.low = word(c.key.data() + 8);
    c.hora = trimmed(r.hora);
    c.seconds = ruleSeconds(c.hora, *seconds);
    c.row = done - 1;
    c.person = &p;
    c.date = *date;
    candidates.push_back(std::move(c));
  }

  // One pass in key order: each person and date's punches on file, read from
  // the index keys alone, then that day's new punches in the order given,
  // each stored one seen by the next as a later seek would see it.
  // Sorted as numbers held side by side, the order given breaking ties.
  struct Place {
    std::uint64_t high, low;
    std::size_t at;
  };
  std::vector<Place> places;
  places.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) places.push_back({candidates[i].high, candidates[i].low, i});
  std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
    return a.high != b.high ? a.high < b.high : a.low != b.low ? a.low < b.low : a.at < b.at;
  });
  std::vector<Candidate*> byKey;
  byKey.reserve(candidates.size());
  for (const Place& p : places) byKey.push_back(&candidates[p.at]);
  std::vector<dbf::Table::KeyBounds> days;
  for (std::size_t i = 0; i < byKey.size(); ++i)
    if (i == 0 || byKey[i]->key != byKey[i - 1]->key) days.push_back({byKey[i]->key, byKey[i]->key});
  const std::vector<std::string> onFile = days.empty() ? std::vector<std::string>{} : t.keysInRanges(days);
  std::size_t next = 0;
  // The times of the day in hand, as stored, each with its seconds once
  // counted (none for leave and event rows, which are no punches).
  struct Seen {
    std::string hora;
    std::optional<int> seconds;
  };
  std::vector<Seen> seen;
  for (std::size_t i = 0; i < byKey.size();) {
    const std::string_view day = byKey[i]->key;
    seen.clear();
    while (next < onFile.size() && std::string_view(onFile[next]).substr(0, 16) < day) ++next;
    for (; next < onFile.size() && std::string_view(onFile[next]).substr(0, 16) == day; ++next) {
      std::string hora = onFile[next].substr(16);
      std::optional<int> seconds = secondsOf(hora);
      if (seconds) seconds = ruleSeconds(trimmed(hora), *seconds);
      seen.push_back({std::move(hora), seconds});
    }
    for (; i < byKey.size() && byKey[i]->key == day; ++i) {
      Candidate& c = *byKey[i];
      const bool duplicate = std::any_of(seen.begin(), seen.end(), [&](const Seen& other) {
        if (other.hora == c.hora) return true;
        return other.seconds && std::abs(*other.seconds - c.seconds) < interval;
      });
      if (duplicate) {
        ++result.duplicates;
        continue;
      }
      c.added = true;
      seen.push_back({c.hora, c.seconds});
    }
  }

  // Made whole, then appended whole, in the order given: a stop never leaves
  // a punch counted blank, for a later download to take as the one it
  // already holds. They go in as one batch, their keys into the index
  // together.
  dbf::RecordBuffer punch(t.fields());
  const auto column = [&](std::string_view name) {
    const int i = punch.fieldIndex(name);
    if (i < 0)
      throw dbf::Error(dbf::ErrorKind::BadFile, t.path().string(),
                       "La tabla " + t.path().string() + " no tiene el campo " + std::string(name));
    return i;
  };
  const int codsoc = column("CODSOC"), fecha = column("FECHA"), nombre = column("NOMBRE"), acceso = column("ACCESO"),
            hora = column("HORA"), tipo = column("TIPO"), aempresa = column("AEMPRESA"), agrupo = column("AGRUPO"),
            codpersona = column("CODPERSONA"), equipo = column("EQUIPO"), tipomarca = column("TIPOMARCA");
  // What a person's punches share is made once for each person.
  std::unordered_map<const PersonInfo*, std::string> shared;
  std::string batch;
  for (const auto& c : candidates) {
    if (!c.added) continue;
    const PersonInfo& p = *c.person;
    auto [made, fresh] = shared.try_emplace(&p);
    if (fresh) {
      punch.clear();
      punch.setText(codsoc, p.dni);
      punch.setText(nombre, trimmed(p.name));
      punch.setText(acceso, "S");
      punch.setText(tipo, p.schedule);
      punch.setText(aempresa, p.company);
      punch.setText(agrupo, p.group);
      punch.setText(codpersona, p.code);
      made->second = punch.bytes();
    }
    punch.assign(made->second);
    punch.setDate(fecha, c.date);
    punch.setText(hora, c.hora);
    const DownloadRow& from = rows[c.row];
    punch.setText(equipo, options.equipo == StoreOptions::Equipo::Slot        ? std::to_string(from.slot)
                          : options.equipo == StoreOptions::Equipo::FileClock ? trimmed(from.rel)
                                                                              : std::string());
    punch.setText(tipomarca, rows[c.row].control ? "M" : " ");
    if (batch.empty()) batch.reserve(static_cast<std::size_t>(candidates.size()) * punch.bytes().size());
    batch += punch.bytes();
    ++result.added;
  }
  t.appendRecords(batch);
  t.unlockAppend();
  t.close();
  return result;
}

} // namespace capture
