#include "processing/paiddays.h"

#include "datastore/holidays.h"
#include "datastore/schema.h"
#include "datastore/shiftdays.h"
#include "datastore/timerules.h"
#include "dbf/codepage.h"
#include "dbf/paths.h"
#include "dbf/table.h"
#include "dbf/text.h"
#include "processing/dayrows.h"
#include "processing/punchset.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>

namespace fs = std::filesystem;

namespace processing {

namespace {

using dbf::trimmed;

std::string left(std::string_view s, std::size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }

// What the pay values need of a person: the monthly salary and the pay mode.
struct Pay {
  double salary = 0;
  std::string mode;
};

// A pay mode's band factors and night time.
struct PayMode {
  double factor1 = 0, factor2 = 0, factor3 = 0;
  std::string nightStart; // "HH:MM"
  double nightFactor = 0;
};

// Live records of a small master table, one by one.
void eachLive(const fs::path& file, const std::function<void(const dbf::Table&)>& visit) {
  if (!dbf::findExisting(file)) return;
  dbf::OpenOptions o = dbf::shared();
  o.standardIndexes = false;
  dbf::Table t = dbf::Table::open(file, o);
  for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
    t.go(n);
    if (!t.deleted()) visit(t);
  }
}

// By CODPERSON as stored (padded), as the punches name their person.
std::map<std::string, Pay> readPay(const fs::path& work) {
  std::map<std::string, Pay> out;
  eachLive(dbf::tableFile(work, "personal"), [&](const dbf::Table& t) {
    out.try_emplace(t.text("CODPERSON"), Pay{t.number("SUELDO"), t.trimmedText("MODALIDAD")});
  });
  return out;
}

std::map<std::string, PayMode> readPayModes(const fs::path& work) {
  std::map<std::string, PayMode> out;
  eachLive(dbf::tableFile(work, "bpmodal"), [&](const dbf::Table& t) {
    out.try_emplace(t.trimmedText("BPMODAL"), PayMode{t.number("BPHORAEXJ1"), t.number("BPHORAEXJ2"),
                                                      t.number("BPHORAEXJ3"), t.trimmedText("BPHORANOCT"),
                                                      t.number("BPHORANEXT")});
  });
  return out;
}

// The selection: blank texts pass everyone; the punch type always chooses.
Keep selectionOf(const PaidDaysRequest& request, const Persons& persons) {
  return [company = trimmed(request.company), group = trimmed(request.group), option = trimmed(request.option),
          dni = trimmed(request.dni), code = trimmed(request.code),
          type = std::string(1, request.punchType == 'M' ? 'M' : ' '),
          &persons](const dbf::RecordView& punch, const PunchColumns& c) {
    if (!company.empty() && punch.trimmed(c.empresa) != company) return false;
    if (!group.empty() && punch.trimmed(c.grupo) != group) return false;
    if (!dni.empty() && dbf::cp1252::toUtf8(punch.trimmed(c.codsoc)) != dni) return false;
    if (!code.empty() && dbf::cp1252::toUtf8(punch.trimmed(c.code)) != code) return false;
    if (!option.empty()) {
      const auto person = persons.find(punch.text(c.code));
      if (person == persons.end() || person->second.option != option) return false;
    }
    const std::string_view mark = c.tipomarca < 0 ? std::string_view(" ") : punch.field(c.tipomarca);
    return mark == type;
  };
}

// The overtime bands, night time and pay of a row whose marks, schedule and
// person are known.
void computeRow(PaidDay& r, const DayRowTables& tables, const std::map<std::string, Pay>& pay,
                const std::map<std::string, PayMode>& modes, const PaidDaysOptions& options) {
  const Person* who = nullptr;
  if (const auto found = tables.persons.find(r.codperson); found != tables.persons.end()) who = &found->second;
  const auto schedule = tables.schedules.find(r.horario);
  const schedules::Schedule* s = schedule == tables.schedules.end() ? nullptr : &schedule->second;
  const Rosters::Person rosters = tables.rosters.of(r.codperson);

  // The expected day, looked up as the period processing does: the roster
  // row first, else the schedule's times for the day.
  const Expected expected =
      s ? expectedTimes(rosters.expected(r.fechain.days()), s, r.fechain, tables.generalHours.at(schedule->first))
        : expectedTimes(rosters.expected(r.fechain.days()), nullptr, r.fechain);
  if (trimmed(expected.entry).size() > 1) {
    r.ingreso = expected.entry;
    r.bpsalida = expected.exit;
    r.bphorasnor = expected.hours;
  }
  if (s) r.tolerancia = s->tolerance;

  // A rest day as the day observation finds it: a roster row without hours,
  // or, without a roster row, a rest day of the row's schedule (of the
  // person's own when the row has none).
  bool rest = false;
  if (const auto hours = rosters.hours(r.fechain.days())) {
    rest = trimmed(*hours).empty();
  } else {
    std::string restDays;
    const std::string& code = !r.horario.empty() ? r.horario : (who ? who->schedule : r.horario);
    if (const auto own = tables.schedules.find(code); own != tables.schedules.end()) restDays = own->second.rest;
    rest = datastore::FIDESCANSO(r.fechain, restDays);
  }
  const bool holiday = options.batch && tables.holidays.contains(r.fechain);
  r.diaextra = rest || holiday ? "S" : "N";
  if (options.batch) {
    r.bpldescans = rest;
    r.bplferiado = holiday;
  }

  std::array<std::string_view, 20> marks;
  for (std::size_t i = 0; i < marks.size(); ++i) marks[i] = r.marca[i];
  r.chorastrab = datastore::FCALCULAHORAS(marks);

  // Nobody is late on a rest day: nothing was expected of them.
  const std::string late = rest ? std::string("00:00") : datastore::FCALCTARD(r.tolerancia, left(r.marca[0], 5));
  r.tardanza = late == "00:00" ? "N" : "S";
  if (options.batch) r.bptardanza = late;

  // A day that does not pair ("**:**") reads as nothing worked.
  const long long worked = static_cast<long long>(datastore::clockMinutes(r.chorastrab)) * 60;
  const long long scheduled = static_cast<long long>(datastore::clockMinutes(r.bphorasnor)) * 60;
  if (rest) {
    r.bphoraext3 = r.chorastrab;
  } else {
    const long long extra = worked - scheduled;
    r.bphoraext1 = datastore::FTIME(extra < 0 ? 0 : std::min<long long>(extra, 7200));
    r.bphoraext2 = datastore::FTIME(extra > 7200 ? extra - 7200 : 0);
  }

  const auto payOf = pay.find(r.codperson);
  const Pay person = payOf == pay.end() ? Pay{} : payOf->second;
  const auto modeOf = modes.find(person.mode);
  const PayMode mode = modeOf == modes.end() ? PayMode{} : modeOf->second;
  r.bphoraexj1 = mode.factor1;
  r.bphoraexj2 = mode.factor2;
  r.bphoraexj3 = mode.factor3;
  r.bphoranoct = mode.nightStart;
  if (!mode.nightStart.empty()) {
    const std::string night = datastore::FCALCULANOCT(left(r.marca[0], 5), mode.nightStart, r.chorastrab,
                                                      left(r.marca[1], 5), left(r.marca[2], 5),
                                                      r.estado.empty() ? ' ' : r.estado.front());
    // A day that starts before the night does gives no night time to show.
    r.bpnocturno = night.find('*') == std::string::npos ? trimmed(night) : std::string();
  }
  // The night factor pays a shift that starts after the night does.
  r.bphoranext = !mode.nightStart.empty() && mode.nightStart < left(r.marca[0], 5) ? mode.nightFactor : 1.0;

  r.sueldodia = person.salary / 30.0;
  r.sueldohora = r.sueldodia / 8.0;
  r.valhoraex1 = bandValue(r.sueldohora, r.bphoraext1, r.bphoranext, r.bphoraexj1);
  r.valhoraex2 = bandValue(r.sueldohora, r.bphoraext2, r.bphoranext, r.bphoraexj2);
  r.valhoraex3 = bandValue(r.sueldohora, r.bphoraext3, r.bphoranext, r.bphoraexj3);
  r.valtothora = r.valhoraex1 + r.valhoraex2 + r.valhoraex3;
}

void writeRows(const fs::path& temp, const std::vector<PaidDay>& rows) {
  fs::create_directories(temp);
  const fs::path file = temp / "bpasiste.dbf";
  dbf::Table::create(file, datastore::tableDef("bpasiste").fields);
  dbf::OpenOptions o = dbf::exclusive("bpasiste");
  o.standardIndexes = false;
  dbf::Table t = dbf::Table::open(file, o);
  for (const PaidDay& r : rows) {
    t.append();
    t.setText("DIA", r.dia);
    t.setDate("FECHAIN", r.fechain);
    t.setDate("FECHAFIN", r.fechafin);
    for (std::size_t m = 0; m < r.marca.size(); ++m) t.setText("MARCA" + std::to_string(m + 1), r.marca[m]);
    t.setText("CODPERSON", r.codperson);
    t.setText("CODSOC", r.codsoc);
    t.setText("HORARIO", r.horario);
    t.setText("EMPRESA", r.empresa);
    t.setText("GRUPO", r.grupo);
    t.setText("DIAEXTRA", r.diaextra);
    t.setNumber("SUELDODIA", r.sueldodia);
    t.setNumber("SUELDOHORA", r.sueldohora);
    t.setText("OPCION", r.opcion);
    t.setText("INGRESO", r.ingreso);
    t.setText("TOLERANCIA", r.tolerancia);
    t.setText("CHORASTRAB", r.chorastrab);
    t.setText("BPHORAEXT1", r.bphoraext1);
    t.setText("BPHORAEXT2", r.bphoraext2);
    t.setText("BPHORAEXT3", r.bphoraext3);
    t.setNumber("BPHORAEXJ1", r.bphoraexj1);
    t.setNumber("BPHORAEXJ2", r.bphoraexj2);
    t.setNumber("BPHORAEXJ3", r.bphoraexj3);
    t.setText("BPHORANOCT", r.bphoranoct);
    t.setNumber("BPHORANEXT", r.bphoranext);
    t.setNumber("VALHORAEX1", r.valhoraex1);
    t.setNumber("VALHORAEX2", r.valhoraex2);
    t.setNumber("VALHORAEX3", r.valhoraex3);
    t.setNumber("VALTOTHORA", r.valtothora);
    t.setText("ESTADO", r.estado);
    t.setText("TARDANZA", r.tardanza);
    t.setText("BPNOCTURNO", r.bpnocturno);
    t.setText("BPSALIDA", r.bpsalida);
    t.setText("ULTMARCA", r.ultmarca);
    t.setText("BPTARDANZA", r.bptardanza);
    t.setText("BPHORASNOR", r.bphorasnor);
    t.setLogical("BPLDESCANS", r.bpldescans);
    t.setLogical("BPLFERIADO", r.bplferiado);
  }
  // The person's daily views find the rows by date and person.
  t.createIndex(temp / "ibpasist.ntx", "dtos(bpasiste->fechain)+bpasiste->codperson");
}

} // namespace

double bandValue(double hourPay, const std::string& band, double nightFactor, double bandFactor) {
  const std::string_view t = band;
  const double hours = datastore::textValue(t.substr(0, 2));
  const double minutes = t.size() >= 2 ? datastore::textValue(t.substr(t.size() - 2)) : 0.0;
  return hourPay * (hours + minutes / 60.0) * nightFactor * bandFactor;
}

std::vector<PaidDay> computePaidDays(const fs::path& work, const fs::path& temp, const PaidDaysRequest& request,
                                     const PaidDaysOptions& options, const PaidDaysProgress& progress) {
  std::vector<PaidDay> rows;
  if (request.first.empty() || request.last.empty() || request.first > request.last) {
    writeRows(temp, rows);
    if (progress) progress(100);
    return rows;
  }
  const Persons persons = readPersons(work);
  std::vector<std::string> personCodes;
  for (const auto& entry : persons) personCodes.push_back(entry.first);
  const Schedules schedules = readSchedules(work);
  const Rosters rosters = readRosters(dbf::tableFile(work, "tareos"), "tareo", work / "itareos.ntx", personCodes,
                                      request.first.addDays(-1), request.last.addDays(1));
  const datastore::HolidayCache holidays(work);
  const DayRowTables tables(persons, schedules, rosters, rosters, holidays);
  const auto pay = readPay(work);
  const auto modes = readPayModes(work);

  // The day before the first and the day after the last are read for the
  // nights that cross into the period or out of it.
  const PunchSet set = readPeriodPunches(work, request.first.addDays(-1), request.last.addDays(1),
                                         selectionOf(request, persons), personCodes);
  const PunchColumns& c = set.columns();
  const std::size_t total = set.punches.size();
  std::size_t done = 0;
  int shown = -1;
  const auto meter = [&] {
    if (!progress) return;
    const int v = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (v != shown) progress(shown = v);
  };
  meter();

  for (const std::span<const Punch> punches : punchesByPerson(set)) {
    const std::string code = dbf::cp1252::toUtf8(set.code(punches.front()));
    const Person* who = nullptr;
    if (const auto found = persons.find(code); found != persons.end()) who = &found->second;
    std::vector<datastore::ShiftPunch> walk;
    walk.reserve(punches.size());
    for (const Punch& p : punches) {
      const dbf::RecordView r = set.record(p);
      // An order the walk never gives, so that a punch it passes over is told
      // from one it numbered, whatever an earlier run left in the punch.
      walk.push_back({p.fecha, r.trimmed(c.hora), r.trimmed(c.tipo), std::string(r.field(c.tareo)), -1});
    }
    const Rosters::Person own = rosters.of(code);
    const datastore::RosterLookup roster = [&](std::string_view person, dbf::Date d) {
      return (person == code ? own : rosters.of(person)).row(d.days());
    };
    const datastore::ScheduleLookup lookup = [&](std::string_view s) -> std::optional<datastore::ShiftSchedule> {
      const auto found = tables.shiftSchedules.find(trimmed(s));
      if (found == tables.shiftSchedules.end()) return std::nullopt;
      return found->second;
    };
    const std::vector<datastore::ShiftMark> marks =
        datastore::numberShiftDays(walk, request.first, request.last, code, who ? who->schedule : std::string(),
                                   roster, lookup, DayRowOptions{}.blankCodeCutoff);

    const std::size_t personFirst = rows.size();
    for (std::size_t k = 0; k < punches.size(); ++k, ++done) {
      const int order = marks[k].tordenac;
      // Order 0 closes the night before the first day; a punch the walk
      // passed over belongs to no shift-day of the period.
      if (order < 1 || (order > 1 && rows.size() == personFirst)) continue;
      const dbf::RecordView r = set.record(punches[k]);
      const std::string time = left(walk[k].hora, 5);
      if (order == 1) {
        PaidDay d;
        d.codperson = code;
        d.codsoc = dbf::cp1252::toUtf8(r.trimmed(c.codsoc));
        d.horario = trimmed(marks[k].tipo);
        d.estado = r.trimmed(c.estado);
        d.opcion = who ? who->option : std::string();
        d.empresa = r.trimmed(c.empresa);
        d.grupo = r.trimmed(c.grupo);
        d.dia = dayShort(punches[k].fecha);
        d.fechain = punches[k].fecha;
        rows.push_back(std::move(d));
      }
      PaidDay& d = rows.back();
      if (order <= static_cast<int>(d.marca.size())) d.marca[static_cast<std::size_t>(order - 1)] = time;
      d.ultmarca = time;
      d.fechafin = punches[k].fecha;
      meter();
    }
    meter();
  }

  // A shift-day begun the day before belongs to the period before.
  std::erase_if(rows, [&](const PaidDay& d) { return d.fechain < request.first; });
  if (options.batch)
    std::erase_if(rows, [&](const PaidDay& d) { return d.fechain > request.last; });
  for (PaidDay& d : rows) computeRow(d, tables, pay, modes, options);
  writeRows(temp, rows);
  done = total;
  meter();
  return rows;
}

} // namespace processing
