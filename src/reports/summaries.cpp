/*
 * Adds up processed day records into fixed-width text rows. The condensed path scans `preporte`
 * once, gathers consecutive records of one code in a Run and turns it into a row when the code
 * changes; the day count is filled in after the scan, once both end dates are known. The weekly
 * path takes its date span from `bppasist`, loads the hours into a map keyed by date and code,
 * then walks seven-day windows over the persons in code order. A table that does not open travels
 * up as an empty optional, while an empty span gives an empty list.
 */
#include "reports/summaries.h"

#include "datastore/timerules.h"
#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/recordview.h"
#include "dbf/table.h"
#include "dbf/text.h"

#include <algorithm>
#include <cstdio>

namespace fs = std::filesystem;

namespace reports {

namespace {

using datastore::clockMinutes;

// Right-aligned in `width` characters, wider when the number needs it: a
// cut figure would be a wrong one.
std::string rightAligned(long long n, int width) {
  // A long long takes at most 20 characters, so 32 bytes are enough for the widths used here, 2 to
  // 5.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*lld", width, n);
  return buf;
}

// The first `count` characters of UTF-8 text from character `from` (both
// counted from 0), as the fixed-width texts are cut.
std::string utf8Substr(std::string_view s, std::size_t from, std::size_t count) {
  // In UTF-8 a continuation byte has the form 10xxxxxx; a byte with other top bits starts a
  // character.
  const auto isLead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  std::size_t at = 0, chars = 0;
  // Steps over a lead byte together with its continuation bytes, so the cut does not split a
  // character. Text that ends before `from` leaves `at` at its end and gives an empty result.
  while (at < s.size() && chars < from) {
    ++at;
    while (at < s.size() && !isLead(s[at])) ++at;
    ++chars;
  }
  std::size_t end = at;
  chars = 0;
  while (end < s.size() && chars < count) {
    ++end;
    while (end < s.size() && !isLead(s[end])) ++end;
    ++chars;
  }
  return std::string(s.substr(at, end - at));
}

int fieldIn(const std::vector<dbf::Field>& fields, const fs::path& table, const char* name) {
  return dbf::requireField(fields, table.string(), name);
}

// The condensed summary's fields of `preporte`, by position.
struct CondensedColumns {
  // Positions are looked up once, before the scan, so reading a record needs no search by name.
  explicit CondensedColumns(const std::vector<dbf::Field>& f, const fs::path& t)
      : codigo(fieldIn(f, t, "CODIGO")), dni(fieldIn(f, t, "DNI")), nombre(fieldIn(f, t, "NOMBRE")),
        fecha(fieldIn(f, t, "FECHA")), horas(fieldIn(f, t, "HORAS")), tardanza(fieldIn(f, t, "TARDANZA")),
        hed25(fieldIn(f, t, "HED25")), hed35(fieldIn(f, t, "HED35")), hed100(fieldIn(f, t, "HED100")),
        horalab(fieldIn(f, t, "HORALAB")), empresa(fieldIn(f, t, "EMPRESA")), grupo(fieldIn(f, t, "GRUPO")) {
    // The day flags in the order of the counts, elements 9 to 20.
    const char* names[] = {"LABORADO",  "DESCANSO",   "FALTA",    "PERMISO",   "DESCMEDI", "NATALIDAD",
                           "PERSINGOC", "SUSPENSION", "VACACION", "REMUNERAB", "COMISION", "FERIADO"};
    // `names` must keep as many entries as `flags`, in the same order as the columns: position i
    // here becomes counts[i] in the run and then element 9 + i of the row.
    for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = fieldIn(f, t, names[i]);
  }
  int codigo, dni, nombre, fecha, horas, tardanza, hed25, hed35, hed100, horalab, empresa, grupo;
  std::array<int, 12> flags{};
};

// The first character decides: T or Y in either case is on, while a blank, another letter or an
// empty field is off.
bool flagOn(std::string_view stored) {
  return !stored.empty() && (stored[0] == 'T' || stored[0] == 't' || stored[0] == 'Y' || stored[0] == 'y');
}

// One person's run of records, added up.
struct Run {
  std::string code; // as stored, to tell the next person's records
  std::string codigo, dni, nombre, empresa, grupo;
  std::array<int, 12> counts{};
  int lateDays = 0;
  long long tardanza = 0, horas = 0, hed25 = 0, hed35 = 0, hed100 = 0, horalab = 0;
  // Set by a single day with "**:**"; the person's three hour totals then give way to words, the
  // other figures stay.
  bool erroneous = false;
  // False until a record is taken in, which keeps endRun from writing a row when there was none.
  bool open = false;
};

// The order of the pushes is the element numbering of the listing. One added or moved here shifts
// what follows, including index 7, which condensedSummary fills in by number.
SummaryRow condensedRow(const Run& r) {
  SummaryRow row;
  row.reserve(kCondensedElements);
  row.push_back(r.codigo);
  row.push_back(r.dni);
  row.push_back(r.nombre);
  if (r.erroneous) {
    // Three words for the three hour columns: both branches add the same number of elements, so
    // the later columns keep their places.
    row.insert(row.end(), {"error", "revise", "datos"});
  } else {
    // The processed period carries no night hours: the day hours are all.
    row.push_back(longTimeText(r.horas));
    row.push_back(longTimeText(0));
    row.push_back(longTimeText(r.horas));
  }
  row.push_back(longTimeText(r.horalab));
  row.emplace_back(); // the days of the period, known at the end of the table
  for (const int c : r.counts) row.push_back(rightAligned(c, 3));
  row.push_back(longTimeText(r.hed25));
  row.push_back(longTimeText(r.hed35));
  row.push_back(longTimeText(r.hed100));
  row.push_back(rightAligned(r.lateDays, 2));
  row.push_back(rightAligned(r.tardanza, 4));
  row.push_back(r.empresa);
  row.push_back(r.grupo);
  // A blank last element brings the row to kCondensedElements.
  row.emplace_back();
  return row;
}

} // namespace

std::string summaryDate(dbf::Date date) {
  if (date.empty()) return std::string(10, ' ');
  char buf[16];
  // The remainders hold the parts to two, two and four digits, so the text stays ten characters
  // long.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", date.day() % 100, date.month() % 100, date.year() % 10000);
  return buf;
}

std::string FCTEXTO(std::string_view text) { return " " + dbf::trimmed(text) + " "; }

std::string FMINUTOS(std::string_view longTime) {
  const auto colon = longTime.find(':');
  // Without a colon the whole text is taken as hours and the minutes part is empty. With one, "
  // 2:05" splits into 2 and 05: 2 * 60 + 5 = 125.
  const std::string_view hours = longTime.substr(0, colon == std::string_view::npos ? longTime.size() : colon + 1);
  const std::string_view minutes = colon == std::string_view::npos ? std::string_view() : longTime.substr(colon + 1, 2);
  const double value = datastore::textValue(hours) * 60.0 + datastore::textValue(minutes);
  return rightAligned(static_cast<long long>(value), 5);
}

std::string longTimeText(long long minutes) {
  // Without this, -5 minutes would divide into 0 hours and a remainder of -5, putting a sign after
  // the colon.
  if (minutes < 0) minutes = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%3lld:%02lld", minutes / 60, minutes % 60);
  return buf;
}

std::optional<CondensedSummary> condensedSummary(const fs::path& preporte, const SummaryProgress& progress) {
  dbf::Table t = dbf::Table::open(preporte, dbf::exclusive("bppasist"));
  if (!t.isOpen()) return std::nullopt;
  const std::vector<dbf::Field> fields = t.fields();
  const CondensedColumns c(fields, preporte);
  const std::uint32_t total = t.recCount();

  CondensedSummary out;
  Run run;
  std::uint32_t counted = 0;
  bool seen = false; // a live record
  // No percentage equals -1, so the first call reports 0 before a record has been read.
  int shown = -1;
  const auto report = [&] {
    if (!progress) return;
    // Multiplied in 64 bits: in 32 bits the product would overflow from 42,949,673 records on.
    const int percent = total == 0 ? 0 : static_cast<int>(std::uint64_t{counted} * 100 / total);
    if (percent != shown) progress(shown = percent);
  };
  report();
  const auto endRun = [&] {
    // A run with a blank code gives no row, though its dates still count towards the period. The
    // reset that follows also clears `open`, so the next record starts a new person.
    if (run.open && !dbf::trimmedView(run.codigo).empty()) out.rows.push_back(condensedRow(run));
    run = Run{};
  };
  t.scan(1, total, [&](std::uint32_t, std::string_view stored) {
    const dbf::RecordView r(fields, stored);
    if (!r.deleted()) {
      // The old person must be closed before the new one is opened, or the figures would run
      // together. A code that comes back after another one begins a second row. Deleted records in
      // between do not break a run.
      if (run.open && r.field(c.codigo) != run.code) endRun();
      if (!run.open) {
        run.open = true;
        run.code = r.field(c.codigo);
        run.codigo = r.text(c.codigo);
        run.dni = r.text(c.dni);
        run.nombre = r.text(c.nombre);
      }
      const auto date = r.date(c.fecha).value_or(dbf::Date());
      // `seen` decides here, not an empty date: if the first live record has no date, `first`
      // stays empty and the day count is left blank, whatever the later records hold.
      if (!seen) out.first = date;
      seen = true;
      out.last = date;
      for (std::size_t i = 0; i < run.counts.size(); ++i)
        if (flagOn(r.field(c.flags[i]))) ++run.counts[i];
      const int late = clockMinutes(r.field(c.tardanza));
      // One minute late adds to the minutes but not to the days: lateness of 1 and 10 gives one
      // late day and 11 minutes.
      if (late > 1) ++run.lateDays;
      run.tardanza += late;
      run.horas += clockMinutes(r.field(c.horas));
      run.hed25 += clockMinutes(r.field(c.hed25));
      run.hed35 += clockMinutes(r.field(c.hed35));
      run.hed100 += clockMinutes(r.field(c.hed100));
      run.horalab += clockMinutes(r.field(c.horalab));
      if (dbf::trimmedView(r.field(c.horas)) == "**:**") run.erroneous = true;
      // Written again at each record, so company and group come from the person's last record,
      // while DNI and name come from the first.
      run.empresa = r.text(c.empresa);
      run.grupo = r.text(c.grupo);
    }
    // Deleted records count as well, so the share reaches 100 at the end of the table.
    ++counted;
    report();
  });
  // No further code follows the last person, so the run has to be closed by hand.
  endRun();
  t.close();

  out.status = "Reporte Condensado entre el " + summaryDate(out.first) + " al " + summaryDate(out.last);
  // Both end dates count: from the 1st to the 30th of a month is 30 - 1 + 1 = 30 days. If either
  // date is missing, three blanks keep the column's width.
  const std::string daysText = out.first.empty() || out.last.empty()
                                   ? std::string(3, ' ')
                                   : rightAligned(out.last.days() - out.first.days() + 1, 3);
  // Index 7 is the element condensedRow left blank, since the period's end was not known then.
  for (auto& row : out.rows) row[7] = daysText;
  return out;
}

// --- Weekly summary --------------------------------------------------------

std::vector<std::string> weeklyHeadings(dbf::Date first) {
  std::vector<std::string> h{"DNI", "Nombre"};
  const int start = first.empty() ? 0 : first.weekday();
  // The remainder wraps the week round: a start of 3 gives Miercoles to Sabado, then Domingo to
  // Martes.
  for (int d = 0; d < 7; ++d) h.emplace_back(kDayNames[static_cast<std::size_t>((start + d) % 7)]);
  h.insert(h.end(), {"Horas Trab", "Hor ext", "Semana ", "Grupo", "Empresa"});
  return h;
}

std::size_t ProcessedHours::KeyHash::operator()(const std::pair<long, std::string>& k) const noexcept {
  // Both parts go into the hash, as many persons share a date and many dates share a person.
  return std::hash<std::string>()(k.second) * 31u + std::hash<long>()(k.first);
}

// Keyed as `ibppfecha` ("dtos(bppasist->fecha)+bppasist->codigo") keys the
// rows, but held in memory: the table is read once, and no index file is
// rewritten beside it at every opening.
ProcessedHours::ProcessedHours(const fs::path& preporte) {
  dbf::Table t = dbf::Table::open(preporte, dbf::exclusive("bppasist"));
  if (!t.isOpen()) {
    // Tells a table that did not open from one without rows; weeklyRows gives up on the first and
    // goes on with the second.
    opened_ = false;
    return;
  }
  const std::vector<dbf::Field> fields = t.fields();
  const int codigo = fieldIn(fields, preporte, "CODIGO"), fecha = fieldIn(fields, preporte, "FECHA"),
            horas = fieldIn(fields, preporte, "HORAS");
  hours_.reserve(t.recCount());
  t.scan(1, t.recCount(), [&](std::uint32_t, std::string_view stored) {
    const dbf::RecordView r(fields, stored);
    if (r.deleted()) return;
    const auto date = r.date(fecha);
    if (!date || date->empty()) return;
    // The code is trimmed here and again in FCALCDIA. Both sides must do the same, or a padded
    // code would miss its row and read as "00:00".
    hours_.try_emplace({date->days(), std::string(dbf::trimmedView(r.field(codigo)))}, r.text(horas));
  });
}

std::string ProcessedHours::FCALCDIA(dbf::Date date, std::string_view code) const {
  const auto found = hours_.find({date.days(), std::string(dbf::trimmedView(code))});
  return found == hours_.end() ? std::string("00:00") : found->second;
}

std::string weekTotalText(long long hours, long long minutes) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%3lld:%2lld", hours, minutes);
  return buf;
}

std::string hoursAbove48Text(long long minutes) {
  constexpr long long kWeek = 48 * 60;
  // Exactly 2880 minutes does not pass the limit. 2910 leaves 30 above it, shown as " 0:30".
  if (minutes <= kWeek) return "--:--";
  const long long above = minutes - kWeek;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%2lld:%2lld", above / 60, above % 60);
  return buf;
}

std::string weekPeriodText(dbf::Date first) {
  return "Desde el " + summaryDate(first) + "al " + summaryDate(first.addDays(6));
}

std::string weekLabel(int week) {
  // One character holds the number, as it always has: from the tenth
  // window on it shows an asterisk.
  const char digit = week >= 0 && week <= 9 ? static_cast<char>('0' + week) : '*';
  return std::string("S") + digit + " ";
}

// Skips the three characters weekLabel puts in front: "S1 12345678" gives "12345678". A label of
// another length would need new offsets here and in weeklyName.
std::string weeklyDni(std::string_view element1) { return utf8Substr(element1, 3, 8); }

std::string weeklyName(std::string_view element2) { return utf8Substr(element2, 3, 50); }

namespace {

struct Person {
  std::string code, dni, name, group, company; // as stored, padded
};

// The persons of `personal` in code order, as its code index gives them;
// a deleted one only while deleted records are shown.
std::vector<Person> personsInCodeOrder(const fs::path& work, bool& opened) {
  const fs::path table = work / "personal.dbf";
  dbf::Table t = dbf::Table::open(table, dbf::shared());
  // Reported through the flag, because a failed opening and a table without persons both return an
  // empty list.
  opened = t.isOpen();
  std::vector<Person> out;
  if (!opened) return out;
  const std::vector<dbf::Field> fields = t.fields();
  const int code = fieldIn(fields, table, "CODPERSON"), dni = fieldIn(fields, table, "DNIPERSON"),
            name = fieldIn(fields, table, "NOMPERSON"), group = fieldIn(fields, table, "GPGRUPO"),
            company = fieldIn(fields, table, "GPEMPRESA");
  const bool hide = dbf::hideDeleted();
  // Under the lock nobody adds or changes a person while the records go by.
  const bool locked = !t.readOnly() && t.lockAppend();
  // The sort key is the raw field, kept beside the person, so the order does not depend on how
  // text() renders the code.
  std::vector<std::pair<std::string, Person>> keyed;
  t.scan(1, t.recCount(), [&](std::uint32_t, std::string_view stored) {
    const dbf::RecordView r(fields, stored);
    if (hide && r.deleted()) return;
    keyed.emplace_back(std::string(r.field(code)),
                       Person{r.text(code), r.text(dni), r.text(name), r.text(group), r.text(company)});
  });
  if (locked) t.unlockAppend();
  // Equal codes keep their stored order, as in the index.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.second));
  return out;
}

} // namespace

// The first and the last key of `ibpfecha` ("dtos(bppasist->fechain)+bppasist->codsoc")
// in one walk over the rows: the same dates, and no index file rewritten
// beside the table at every opening.
std::optional<WeekSpan> weekSpan(const fs::path& bppasist) {
  dbf::Table t = dbf::Table::open(bppasist, dbf::exclusive("bppasist"));
  if (!t.isOpen()) return std::nullopt;
  const std::vector<dbf::Field> fields = t.fields();
  const int fechain = fieldIn(fields, bppasist, "FECHAIN");
  WeekSpan span;
  t.scan(1, t.recCount(), [&](std::uint32_t, std::string_view stored) {
    const dbf::RecordView r(fields, stored);
    if (r.deleted()) return;
    // A row without a date starts no week: it would sort first and make
    // every window a blank one.
    const auto d = r.date(fechain);
    if (!d || d->empty()) return;
    // Two separate tests, not an else: the first dated row has to set both ends.
    if (span.first.empty() || *d < span.first) span.first = *d;
    if (span.last.empty() || *d > span.last) span.last = *d;
  });
  return span;
}

std::optional<std::vector<SummaryRow>> weeklyRows(const WeekSpan& span, const fs::path& preporte,
                                                  const fs::path& work) {
  std::vector<SummaryRow> out;
  // Comes before the tables are opened, and keeps the loop from starting at an empty date.
  if (span.first.empty()) return out;
  bool opened = false;
  const std::vector<Person> persons = personsInCodeOrder(work, opened);
  if (!opened) return std::nullopt;
  // Loaded once for the whole listing; the loops below then need just a map lookup for a person's
  // day.
  const ProcessedHours processed(preporte);
  if (!processed.opened()) return std::nullopt;

  int week = 0;
  // The end test stands at the foot of the loop, so the first window is made even for a short
  // span. From the 1st to the 14th there are two windows; with the 13th as the last date the
  // second would end too late and is left out.
  for (dbf::Date start = span.first;; start = start.addDays(7)) {
    ++week;
    const std::string label = weekLabel(week);
    const std::string period = weekPeriodText(start);
    for (const Person& p : persons) {
      std::array<std::string, 7> days;
      long long hours = 0, minutes = 0;
      for (int d = 0; d < 7; ++d) {
        days[static_cast<std::size_t>(d)] = processed.FCALCDIA(start.addDays(d), p.code);
        const std::string_view text = days[static_cast<std::size_t>(d)];
        // Hours are read from the first two characters and minutes from the last two, then summed
        // apart.
        hours += static_cast<long long>(datastore::textValue(text.substr(0, 2)));
        minutes += static_cast<long long>(datastore::textValue(text.size() > 2 ? text.substr(text.size() - 2) : text));
      }
      // Carries full hours over: "08:45" and "07:30" add up to 15 hours and 75 minutes, which
      // becomes 16 and 15. hoursAbove48Text later gets the two joined again as minutes.
      hours += minutes / 60;
      minutes %= 60;
      // A person without time in this window gets no row; the week number moves on regardless.
      if (hours <= 0 && minutes <= 0) continue;
      SummaryRow row;
      row.reserve(kWeeklyElements);
      row.push_back(label + p.dni);
      row.push_back(label + p.name);
      row.insert(row.end(), days.begin(), days.end());
      row.push_back(weekTotalText(hours, minutes));
      row.push_back(hoursAbove48Text(hours * 60 + minutes));
      row.push_back(period);
      row.push_back(p.group);
      row.push_back(p.company);
      out.push_back(std::move(row));
    }
    // The first window always; a later one only when it ends by the latest
    // shift date.
    if (start.addDays(7 + 6) > span.last) break;
  }
  return out;
}

std::optional<WeeklySummary> weeklySummary(const fs::path& bppasist, const fs::path& preporte, const fs::path& work) {
  const auto span = weekSpan(bppasist);
  if (!span) return std::nullopt;
  auto rows = weeklyRows(*span, preporte, work);
  if (!rows) return std::nullopt;
  // The headings start from the same date as the first window. As windows advance by seven days, a
  // column keeps its weekday throughout.
  return WeeklySummary{span->first, span->last, weeklyHeadings(span->first), std::move(*rows)};
}

} // namespace reports
