#include "reports/absences.h"

#include "datastore/holidays.h"
#include "datastore/timerules.h"
#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/paths.h"
#include "dbf/recordview.h"
#include "dbf/staged.h"
#include "dbf/table.h"
#include "dbf/text.h"
#include "processing/dayrows.h"
#include "reports/summaries.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace reports {

namespace {

int fieldIn(const std::vector<dbf::Field>& fields, const fs::path& table, const char* name) {
  return dbf::requireField(fields, table.string(), name);
}

// A personnel record as the run walks it.
struct Member {
  std::string dniKey;            // DNIPERSON as stored: the walk's order
  std::string code, name, dni;   // as stored, padded, in UTF-8
  std::string schedule;          // HORARIO without its blanks
  bool active = false;           // ACTIVO holds "S"
};

struct Staff {
  std::vector<Member> inDniOrder;
  std::size_t counted = 0; // live records
};

// Every record of `personal` in DNI order, as its DNI index gives them
// (equal DNIs in stored order); a deleted one only while deleted records are
// shown, and never counted.
std::optional<Staff> readStaff(const fs::path& work) {
  const fs::path table = dbf::tableFile(work, "personal");
  dbf::Table t = dbf::Table::open(table, dbf::shared());
  if (!t.isOpen()) return std::nullopt;
  const std::vector<dbf::Field> fields = t.fields();
  const int code = fieldIn(fields, table, "CODPERSON"), name = fieldIn(fields, table, "NOMPERSON"),
            dni = fieldIn(fields, table, "DNIPERSON"), schedule = fieldIn(fields, table, "HORARIO"),
            active = fieldIn(fields, table, "ACTIVO");
  const bool hide = dbf::hideDeleted();
  Staff staff;
  staff.inDniOrder.reserve(t.recCount());
  // Under the lock nobody adds or changes a person while the records go by.
  const bool locked = !t.readOnly() && t.lockAppend();
  t.scan(1, t.recCount(), [&](std::uint32_t, std::string_view stored) {
    const dbf::RecordView r(fields, stored);
    if (!r.deleted()) ++staff.counted;
    else if (hide) return;
    staff.inDniOrder.push_back({std::string(r.field(dni)), r.text(code), r.text(name), r.text(dni),
                                r.trimmed(schedule), dbf::trimmedView(r.field(active)) == "S"});
  });
  if (locked) t.unlockAppend();
  std::stable_sort(staff.inDniOrder.begin(), staff.inDniOrder.end(),
                   [](const Member& a, const Member& b) { return a.dniKey < b.dniKey; });
  return staff;
}

// The range's punches copied into the station's `lasiste`, with its index,
// in place of the last run's.
void copyPunches(const processing::PunchSet& set, const fs::path& temp) {
  std::vector<dbf::FieldDef> defs;
  defs.reserve(set.fields().size());
  for (const auto& f : set.fields()) defs.push_back(f.def());
  dbf::StagedTable lasiste(dbf::tableFile(temp, "lasiste"), defs, "asiste");
  lasiste.holdTarget();
  lasiste.addIndex("ilasis", "asiste->codpersona+dtos(asiste->fecha)+asiste->hora");
  dbf::StagedTable::Block block = lasiste.block();
  block.reserve(set.punches.size());
  for (const processing::Punch& p : set.punches) block.add(set.stored(p.record).substr(1));
  lasiste.append(block);
  lasiste.place();
}

} // namespace

std::string absenceRunWord(AbsenceRun run) {
  switch (run) {
  case AbsenceRun::Absences: return "Faltas ";
  case AbsenceRun::Presences: return "Presentes ";
  case AbsenceRun::Detail: return "Ausentes ";
  }
  return {};
}

AbsenceDays::AbsenceDays(processing::PunchSet punches, processing::Rosters rosters, datastore::HolidayCache holidays)
    : punches_(std::move(punches)), rosters_(std::move(rosters)), holidays_(std::move(holidays)) {
  for (const auto& person : processing::punchesByPerson(punches_))
    byPerson_.emplace(dbf::cp1252::toUtf8(dbf::trimmedView(punches_.code(person.front()))), person);
}

const processing::Punch* AbsenceDays::firstPunch(std::string_view code, dbf::Date date) const {
  const auto found = byPerson_.find(dbf::trimmed(code));
  if (found == byPerson_.end()) return nullptr;
  const auto punches = found->second;
  // A person's punches go by date, then time: the first of the date is the
  // first in time order.
  const auto at = std::lower_bound(punches.begin(), punches.end(), date,
                                   [](const processing::Punch& p, dbf::Date d) { return p.fecha < d; });
  return at != punches.end() && at->fecha == date ? &*at : nullptr;
}

std::string AbsenceDays::VERFALTA(std::string_view code, dbf::Date date, std::string_view, std::string_view rest,
                                  bool detail) const {
  const bool holiday = holidays_.contains(date);
  std::string text;
  if (holiday && detail) text = " Feriado";
  if (const processing::Punch* p = firstPunch(code, date)) {
    const int estado = punches_.columns().estado;
    if (detail) text = estado < 0 ? std::string() : datastore::FCESTADO(punches_.record(*p).trimmed(estado));
    return text;
  }
  if (const auto hours = rosters_.of(code).hours(date.days())) {
    if (!hours->empty()) text = " Falta ";
    else if (detail && !holiday) text = " Descanso Prog.";
    return text;
  }
  if (datastore::FIDESCANSO(date, rest)) {
    if (detail) text = " Descanso ";
  } else if (!holiday) {
    // A public holiday is no working day of a person without a roster
    // row for it: it is no absence, and the detail tells it as a holiday.
    text = " Falta";
  }
  return text;
}

std::string AbsenceDays::VERPRESENCIA(std::string_view code, dbf::Date date, std::string_view) const {
  const processing::Punch* p = firstPunch(code, date);
  return p ? punches_.record(*p).text(punches_.columns().hora) : std::string();
}

std::optional<AbsenceSummary> absenceSummary(AbsenceRun run, dbf::Date first, dbf::Date last, const fs::path& work,
                                             const fs::path& temp, const AbsenceProgress& progress) {
  // The staff is read first, for its codes: they share out the punch read.
  std::optional<Staff> staff = readStaff(work);
  if (!staff) return std::nullopt;
  std::vector<std::string> codes;
  codes.reserve(staff->inDniOrder.size());
  for (const Member& m : staff->inDniOrder) codes.push_back(m.code);
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());

  // The range's punches, as the period processing reads its own: by the
  // punch index person by person, never the whole history. Deleted and
  // voided punches are left out by the read; control punches here.
  const processing::Keep keep = [first, last](const dbf::RecordView& r, const processing::PunchColumns& c) {
    const auto d = r.date(c.fecha);
    if (!d || d->empty() || *d < first || *d > last) return false;
    return c.tipomarca < 0 || dbf::trimmedView(r.field(c.tipomarca)) != "M";
  };
  processing::PunchSet set = processing::readPeriodPunches(work, first, last, keep, codes);
  copyPunches(set, temp);

  AbsenceSummary out;
  out.persons = staff->counted;
  if (out.persons == 0) return out;

  const processing::Schedules schedules = processing::readSchedules(work);
  processing::Rosters rosters =
      processing::readRosters(dbf::tableFile(work, "tareos"), "tareo", work / "itareos.ntx", codes, first, last);
  const AbsenceDays days(std::move(set), std::move(rosters), datastore::HolidayCache(work));

  std::size_t counted = 0;
  int shown = -1;
  for (const Member& m : staff->inDniOrder) {
    ++counted;
    if (progress) {
      const int percent = static_cast<int>(std::min<std::size_t>(100, counted * 100 / out.persons));
      if (percent != shown) progress(out.persons, shown = percent);
    }
    if (!m.active) continue;
    const auto schedule = schedules.find(m.schedule);
    const std::string_view rest = schedule == schedules.end() ? std::string_view() : schedule->second.rest;
    for (dbf::Date d = first; d <= last; d = d.addDays(1)) {
      std::string text, time;
      if (run == AbsenceRun::Presences) {
        time = days.VERPRESENCIA(m.code, d, m.schedule);
        if (time.empty()) continue;
        text = " ";
      } else {
        text = days.VERFALTA(m.code, d, m.schedule, rest, run == AbsenceRun::Detail);
        if (text.empty()) continue;
      }
      AbsenceRow& row = out.rows.emplace_back();
      row.fecha = d;
      row.elements = {processing::dayShort(d), summaryDate(d), m.code, m.name, m.dni, std::move(text), std::move(time)};
    }
  }
  return out;
}

} // namespace reports
