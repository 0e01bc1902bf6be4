/*
 * Builds data folders in temporary directories and reads them back through the table, index,
 * operator and emulator code, comparing what is found with the facts in gendata::Result. Two
 * requests feed the tests: a random month in which rare events are frequent, and a fixed week of
 * five persons whose facts are known to the second. Rows of asiste are copied into Punch values,
 * then filtered by person and date. The last tests cover reproducibility from a seed and requests
 * that must be refused.
 */
#include "gendata.h"

#include "datastore/schema.h"
#include "datastore/timerules.h"
#include "dbf/table.h"
#include "shell/operators.h"
#include "state.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The generator gets this key and password, and the folder test hands the same pair to
// shell::Operators, so any disagreement about their use shows as a failed password check.
constexpr const char* kKey = "clave-de-prueba";
constexpr const char* kPassword = "Secreta-42";

// Takes only dates that exist, since what fromYmd returns is dereferenced without a look.
dbf::Date ymd(int y, int m, int d) { return *dbf::Date::fromYmd(y, m, d); }

// Removes blanks only, the padding of fixed-width fields; a field of nothing but blanks comes back
// empty.
std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

// A month preceded by 45 days of history. The 30 persons and 6 inactive ones make the 36 that the
// folder test expects. As no clockState is set, the period's punches land in asiste beside the
// history, where the tests look for them.
gendata::Request smallRequest(const fs::path& folder, std::uint64_t seed = 7) {
  gendata::Request s;
  s.folder = folder;
  s.persons = 30;
  s.inactive = 6;
  s.from = ymd(2024, 3, 1);
  s.to = ymd(2024, 3, 31);
  s.historyDays = 45;
  s.seed = seed;
  s.rosterShare = 0.3;
  s.cipherKey = kKey;
  s.adminPassword = kPassword;
  // Rarer events made frequent, so that a small folder holds every kind.
  s.rates.late = 0.1;
  s.rates.forgotten = 0.06;
  s.rates.leave = 0.05;
  s.rates.control = 0.1;
  s.rates.restWorked = 0.1;
  return s;
}

// Adds only the key and password. Persons, dates and planted facts come from the same
// handfulRequest the end-to-end test uses, so a change there has to be followed in both.
gendata::Request handful(const fs::path& folder) {
  gendata::Request s = gendata::handfulRequest(folder);
  s.cipherKey = kKey;
  s.adminPassword = kPassword;
  return s;
}

// One row of asiste. Text fields keep their padding, and comparisons such as control == "  " or
// tipomarca == " " count on it; callers trim where they want the bare value.
struct Punch {
  std::string codsoc, nombre, apellidos, hora, acceso, tipo, estado, archivo, codpersona, aempresa, agrupo, control,
      equipo, tipomarca;
  dbf::Date fecha;
  bool lmodif = false;
  // A leave mark has "xx" where the time would stand, so it must be sorted out before hora is read
  // as a time.
  bool leave() const { return hora.rfind("xx", 0) == 0; }
};

// Copies the whole table, so a test can pass over the rows repeatedly without moving a record
// pointer. No index is set: rows come in record order, and whoever needs time order must sort.
std::vector<Punch> readAsiste(const fs::path& folder) {
  dbf::Table t = dbf::Table::open(folder / "asiste.dbf", {"asiste", dbf::OpenMode::Shared, true, false});
  std::vector<Punch> out;
  for (t.goTop(); !t.eof(); t.skip()) {
    Punch p;
    p.codsoc = t.text("CODSOC");
    p.fecha = t.date("FECHA");
    p.nombre = t.text("NOMBRE");
    p.apellidos = t.text("APELLIDOS");
    p.hora = t.text("HORA");
    p.acceso = t.text("ACCESO");
    p.tipo = t.text("TIPO");
    p.estado = t.text("ESTADO");
    p.archivo = t.text("ARCHIVO");
    p.codpersona = t.text("CODPERSONA");
    p.aempresa = t.text("AEMPRESA");
    p.agrupo = t.text("AGRUPO");
    p.control = t.text("CONTROL");
    p.lmodif = t.logical("LMODIF");
    p.equipo = t.text("EQUIPO");
    p.tipomarca = t.text("TIPOMARCA");
    out.push_back(std::move(p));
  }
  return out;
}

// Size and colons are checked first, which makes the indexing below valid. Two-digit texts compare
// as their numbers do: "23:59:59" passes, "24:00:00" fails on its first pair, and the leave mark
// "xx      " already fails at the first colon.
bool isClockTime(const std::string& h) {
  if (h.size() != 8 || h[2] != ':' || h[5] != ':') return false;
  for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
    if (h[i] < '0' || h[i] > '9') return false;
  return h.substr(0, 2) < "24" && h.substr(3, 2) < "60" && h.substr(6, 2) < "60";
}

// The pointers lead into r.persons, so the result must outlive the map and its list must not
// change meanwhile.
std::map<std::string, const gendata::Person*> byCode(const gendata::Result& r) {
  std::map<std::string, const gendata::Person*> m;
  for (const auto& p : r.persons) m[p.code] = &p;
  return m;
}

// The attendance punches of a person on a date, in time order.
std::vector<std::string> attendance(const std::vector<Punch>& all, const std::string& code, dbf::Date date) {
  std::vector<std::string> out;
  // Attendance punches have a blank tipomarca; control punches carry "M" and would upset the
  // counts per day.
  for (const auto& p : all)
    if (p.codpersona == code && p.fecha == date && !p.leave() && p.tipomarca == " ") out.push_back(p.hora);
  // Fixed-width HH:MM:SS text sorts in time order, so front() is the first punch of the date.
  std::sort(out.begin(), out.end());
  return out;
}

// Binary mode keeps the bytes unconverted. A file that can't be opened reads as empty, so two
// equal results don't by themselves show that the files exist.
std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------------------

TEST(GendataFolder, EveryTableIsPresentAndItsIndexesFindTheGeneratedRecords) {
  testsupport::TempDir dir;
  const gendata::Result r = gendata::build(smallRequest(dir.path()));

  // The expected files are taken from the schema, so a table or index added there but not
  // generated fails here without any change to the test.
  for (const auto& def : datastore::persistentTables()) {
    SCOPED_TRACE(std::string(def.file));
    ASSERT_TRUE(fs::exists(dir / (std::string(def.file) + ".dbf")));
    for (const auto& ix : def.indexes) EXPECT_TRUE(fs::exists(dir / (std::string(ix.file) + ".ntx"))) << ix.file;
  }
  EXPECT_TRUE(fs::exists(dir / "user020.dat"));
  EXPECT_TRUE(shell::Operators(dir.path(), kKey).checkPassword("ADMIN", kPassword));

  ASSERT_EQ(r.persons.size(), 36u);
  {
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", {"personal", dbf::OpenMode::Shared, true, false});
    // The place in this list is the number setOrder takes below: 1 finds by code, 2 by DNI, 3 by
    // name.
    t.setIndexes({dir / "icodpers.ntx", dir / "idocpers.ntx", dir / "inompers.ntx"});
    EXPECT_EQ(t.recCount(), r.persons.size());
    for (const auto& p : r.persons) {
      // Set again on every turn, because the previous person left the name order active.
      t.setOrder(1);
      ASSERT_TRUE(t.seek(p.code)) << p.code;
      EXPECT_EQ(trim(t.text("DNIPERSON")), p.dni);
      EXPECT_EQ(trim(t.text("NOMPERSON")), p.name);
      EXPECT_EQ(trim(t.text("ACTIVO")), p.active ? "S" : "N");
      EXPECT_EQ(trim(t.text("HORARIO")), p.schedule);
      t.setOrder(2);
      ASSERT_TRUE(t.seek(p.dni)) << p.dni;
      EXPECT_EQ(t.text("CODPERSON"), p.code);
      t.setOrder(3);
      EXPECT_TRUE(t.seek(p.name)) << p.name;
    }
  }
  {
    // Every person with punches is found through the punch index, and the
    // index walks every record in key order.
    const std::vector<Punch> all = readAsiste(dir.path());
    // Each row belongs either to the history or to the period, so the two summary counts add up to
    // the table.
    EXPECT_EQ(all.size(), r.summary.historyRows + r.summary.periodRows);
    std::set<std::string> withPunches;
    for (const auto& p : all) withPunches.insert(p.codpersona);
    EXPECT_GE(withPunches.size(), 30u);
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", {"asiste", dbf::OpenMode::Shared, true, false});
    t.setIndexes({dir / "iasiscod.ntx"});
    for (const auto& code : withPunches) EXPECT_TRUE(t.seek(code)) << code;
    std::uint32_t walked = 0;
    std::string previous;
    for (t.goTop(); !t.eof(); t.skip(), ++walked) {
      // Raw fields keep their padding, and dtos gives yyyymmdd, so the joined text compares in the
      // order person, date, time. Equal neighbours are accepted.
      const std::string key = t.raw("CODPERSONA") + t.date("FECHA").dtos() + t.raw("HORA");
      EXPECT_LE(previous, key);
      previous = key;
    }
    // The record count doesn't depend on the index; a record left out of the index, or entered
    // twice, makes the two differ.
    EXPECT_EQ(walked, t.recCount());
  }
  {
    dbf::Table t = dbf::Table::open(dir / "feriado.dbf", {"feriado", dbf::OpenMode::Shared, true, false});
    t.setIndexes({dir / "iferiado.ntx"});
    ASSERT_FALSE(r.holidays.empty());
    for (const auto& d : r.holidays) EXPECT_TRUE(t.seek(d.dtos())) << d.dtos();
    EXPECT_TRUE(std::count(r.holidays.begin(), r.holidays.end(), ymd(2024, 3, 28)) == 1); // Holy Thursday
  }
  {
    dbf::Table t = dbf::Table::open(dir / "horario.dbf", {"horario", dbf::OpenMode::Shared, true, false});
    t.setIndexes({dir / "icodhora.ntx"});
    EXPECT_EQ(t.recCount(), 12u);
    int night = 0;
    for (const char* code : {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12"}) {
      ASSERT_TRUE(t.seek(code)) << code;
      // Night schedules are recognised from their hours by the program's own FPROCHOR, not by
      // their codes. Two of the twelve must qualify, and each of those needs a CORTEDS other than
      // 00:00.
      if (datastore::FPROCHOR(t.text("INGRESO1"), t.text("SALIDA1"), t.text("INGRESO3"), t.text("SALIDA3"))) {
        ++night;
        EXPECT_NE(trim(t.text("CORTEDS")), "00:00") << code;
      }
    }
    EXPECT_EQ(night, 2);
  }
  {
    dbf::Table t = dbf::Table::open(dir / "tareos.dbf", {"tareo", dbf::OpenMode::Shared, true, false});
    t.setIndexes({dir / "itareos.ntx"});
    EXPECT_EQ(t.recCount(), r.summary.rosterRows);
    int rostered = 0, handTyped = 0, restDays = 0;
    for (const auto& p : r.persons) {
      if (!p.rostered) continue;
      ++rostered;
      // The key is the code followed by yyyymmdd. One date in the middle of the month is probed
      // for each rostered person.
      ASSERT_TRUE(t.seek(p.code + "20240315")) << p.code;
    }
    for (t.goTop(); !t.eof(); t.skip()) {
      // "**" in HORARIO marks hours typed by hand, and blank HORAS a rest day. How many there are
      // depends on the seed, so only their presence is asked for.
      if (trim(t.text("HORARIO")) == "**") ++handTyped;
      if (trim(t.text("HORAS")).empty()) ++restDays;
    }
    EXPECT_GT(rostered, 0);
    EXPECT_GT(handTyped, 0);
    EXPECT_GT(restDays, 0);
  }
  {
    dbf::Table t = dbf::Table::open(dir / "bpmodal.dbf", {"bpmodal", dbf::OpenMode::Shared, true, false});
    EXPECT_EQ(t.recCount(), 1u);
  }
}

// Sorts each row of asiste by origin and checks the fields that origin writes: leave marks by
// their "xx", made-up punches by control "OK", control punches by tipomarca "M", and the rest as
// attendance. The order of the branches matters: leave marks carry "OK" as well, so leave() has to
// be asked first.
TEST(GendataFolder, PunchRowsCarryTheFieldsTheirOriginWrites) {
  testsupport::TempDir dir;
  const gendata::Result r = gendata::build(smallRequest(dir.path()));
  const auto persons = byCode(r);
  const std::vector<Punch> all = readAsiste(dir.path());
  int counts[4] = {};
  for (const auto& p : all) {
    SCOPED_TRACE(p.codpersona + " " + p.fecha.dtos() + " " + p.hora);
    // Must stop the test on an unknown code, since at() would throw on the next line.
    ASSERT_EQ(persons.count(p.codpersona), 1u);
    const gendata::Person& who = *persons.at(p.codpersona);
    EXPECT_EQ(trim(p.codsoc), who.dni);
    // The name as far as the field holds it.
    EXPECT_EQ(who.name.rfind(trim(p.nombre), 0), 0u);
    // An empty or very short text would be the beginning of nearly any name, hence a least length
    // besides the prefix check.
    EXPECT_GE(trim(p.nombre).size(), 10u);
    EXPECT_EQ(p.aempresa, who.company);
    EXPECT_EQ(p.agrupo, who.group);
    EXPECT_GE(p.fecha, who.hired);
    if (!who.left.empty()) {
      // One day more than the leaving date, because a night shift begun on the last day has its
      // closing punches on the next date.
      EXPECT_LE(p.fecha, who.left.addDays(1));
    }
    if (p.leave()) {
      ++counts[0];
      EXPECT_EQ(p.hora, "xx      ");
      EXPECT_NE(std::string("VDPG").find(p.estado), std::string::npos);
      EXPECT_EQ(p.control, "OK");
      EXPECT_TRUE(p.lmodif);
      EXPECT_EQ(trim(p.apellidos), "ADMIN");
      // The date is read as the number yyyymmdd, not as a count of days, and multiplied by the
      // seconds of a day: 20240305 gives 1748762352000. That is beyond 32 bits, hence stoll.
      EXPECT_EQ(trim(p.archivo), std::to_string(std::stoll(p.fecha.dtos()) * 86400));
      continue;
    }
    ASSERT_TRUE(isClockTime(p.hora));
    if (p.control == "OK") {
      // Made up by an operator in the adjustment window.
      ++counts[1];
      // Made-up punches belong to the history, which ends before the period opens on 1 March.
      EXPECT_LT(p.fecha, ymd(2024, 3, 1));
      EXPECT_EQ(p.acceso, " ");
      EXPECT_TRUE(p.lmodif);
      // As for leave marks, with the time of day added in seconds: 08:00:00 adds 28800.
      EXPECT_EQ(trim(p.archivo), std::to_string(std::stoll(p.fecha.dtos()) * 86400 + datastore::clockSeconds(p.hora)));
      EXPECT_EQ(p.archivo.substr(0, 20).front(), ' '); // right-aligned in twenty
      continue;
    }
    // From here on the row came from a clock, so none of the operator's traces (control, estado,
    // lmodif, archivo) may be present.
    EXPECT_EQ(p.control, "  ");
    EXPECT_EQ(p.acceso, "S");
    EXPECT_EQ(p.tipo, who.schedule);
    EXPECT_EQ(p.estado, " ");
    EXPECT_FALSE(p.lmodif);
    EXPECT_EQ(trim(p.archivo), "");
    // Control punches come from clock 2 and attendance from clock 1, in keeping with the clock
    // slots, where slot 2 is a control clock and slot 1 is not.
    if (p.tipomarca == "M") {
      ++counts[2];
      EXPECT_EQ(p.equipo, "2");
    } else {
      ++counts[3];
      EXPECT_EQ(p.tipomarca, " ");
      EXPECT_EQ(p.equipo, "1");
    }
  }
  // A branch that is never entered checks nothing, so each origin must have occurred at least
  // once.
  EXPECT_GT(counts[0], 0) << "leave marks";
  EXPECT_GT(counts[1], 0) << "punches made up";
  EXPECT_GT(counts[2], 0) << "control punches";
  EXPECT_GT(counts[3], 1000) << "attendance punches";
  EXPECT_EQ(static_cast<std::uint64_t>(counts[0]), r.summary.leaveMarks);
  EXPECT_EQ(static_cast<std::uint64_t>(counts[2]), r.summary.controlPunches);
}

TEST(GendataFolder, NoTwoPunchesOfAPersonAndDateFallWithinTheDownloadInterval) {
  // The download drops a punch within five minutes of another of the same
  // person and date; generated data would lose punches when downloaded.
  testsupport::TempDir dir;
  gendata::build(smallRequest(dir.path(), 11));
  std::map<std::pair<std::string, std::string>, std::vector<int>> seconds;
  // Leave marks hold no time that could be turned into seconds.
  for (const auto& p : readAsiste(dir.path()))
    if (!p.leave()) seconds[{p.codpersona, p.fecha.dtos()}].push_back(datastore::clockSeconds(p.hora));
  for (auto& [key, s] : seconds) {
    std::sort(s.begin(), s.end());
    // Once sorted, comparing neighbours covers all pairs. Exactly 300 seconds apart is accepted,
    // 299 is not. Each date is a list of its own, so 23:58 and 00:01 of the next day are never
    // compared.
    for (std::size_t i = 1; i < s.size(); ++i) EXPECT_GE(s[i] - s[i - 1], 300) << key.first << " " << key.second;
  }
}

TEST(GendataFolder, FactsOfARandomFolderHoldInItsPunches) {
  testsupport::TempDir dir;
  const gendata::Result r = gendata::build(smallRequest(dir.path(), 3));
  const auto persons = byCode(r);
  const std::vector<Punch> all = readAsiste(dir.path());
  // The loops below would pass without checking anything if one of these lists were empty.
  ASSERT_FALSE(r.late.empty());
  ASSERT_FALSE(r.forgotten.empty());
  ASSERT_FALSE(r.leave.empty());
  for (const auto& l : r.late) {
    SCOPED_TRACE(l.code + " " + l.date.dtos());
    EXPECT_GE(l.date, ymd(2024, 3, 1));
    EXPECT_LE(l.date, ymd(2024, 3, 31));
    const auto day = attendance(all, l.code, l.date);
    // Looked for anywhere in the day rather than at its front: for a night worker the date opens
    // with the morning punches of the shift before.
    ASSERT_NE(std::find(day.begin(), day.end(), l.arrival), day.end());
    EXPECT_GE(l.minutes, 1);
    EXPECT_LE(l.minutes, 45);
    // The lateness the processing will find for it.
    EXPECT_EQ(datastore::FCALCTARD(l.expected, l.arrival.substr(0, 5)), datastore::FCMINUTO(l.minutes));
  }
  for (const auto& f : r.forgotten) {
    const gendata::Person& who = *persons.at(f.code);
    if (who.rostered || who.schedule == "11" || who.schedule == "12") continue; // spread over two dates
    const auto day = attendance(all, f.code, f.date);
    EXPECT_EQ(static_cast<int>(day.size()), f.punches) << f.code << " " << f.date.dtos();
    // An odd count is what makes the day incomplete, as one punch is left without a partner.
    EXPECT_EQ(f.punches % 2, 1);
  }
  for (const auto& l : r.leave) {
    // Person, date and status must meet in the same row. The status is a single character in the
    // facts and a one-character field in the table, hence the string made of it.
    const bool found = std::any_of(all.begin(), all.end(), [&](const Punch& p) {
      return p.codpersona == l.code && p.fecha == l.date && p.leave() && p.estado == std::string(1, l.status);
    });
    EXPECT_TRUE(found) << l.code << " " << l.date.dtos();
  }
}

// ---------------------------------------------------------------------------
// The handful

TEST(GendataHandful, LateArrivalAndForgottenPunchAreInTheDataAsDescribed) {
  testsupport::TempDir dir;
  const gendata::Result r = gendata::build(handful(dir.path()));
  ASSERT_EQ(r.persons.size(), 5u);
  // The third person, 00001003, works the night schedule and is treated apart in the loop over the
  // week below.
  EXPECT_EQ(r.persons[2].schedule, "11");

  ASSERT_EQ(r.late.size(), 1u);
  const gendata::LateArrival& late = r.late.front();
  EXPECT_EQ(late.code, "00001004");
  EXPECT_EQ(late.date, ymd(2024, 3, 6));
  EXPECT_EQ(late.expected, "08:00");
  EXPECT_EQ(late.arrival, "08:23:40");
  // From 08:00 to 08:23:40 counts as 23 minutes; the seconds are dropped, not rounded up.
  EXPECT_EQ(late.minutes, 23);

  ASSERT_EQ(r.forgotten.size(), 1u);
  const gendata::ForgottenPunch& forgotten = r.forgotten.front();
  EXPECT_EQ(forgotten.code, "00001005");
  EXPECT_EQ(forgotten.date, ymd(2024, 3, 7));
  // A full day has four punches and one is missing.
  EXPECT_EQ(forgotten.punches, 3);
  EXPECT_TRUE(r.leave.empty());

  const std::vector<Punch> all = readAsiste(dir.path());
  const auto lateDay = attendance(all, "00001004", ymd(2024, 3, 6));
  ASSERT_EQ(lateDay.size(), 4u);
  EXPECT_EQ(lateDay.front(), "08:23:40");
  const auto odd = attendance(all, "00001005", ymd(2024, 3, 7));
  ASSERT_EQ(odd.size(), 3u);
  std::vector<std::string_view> marks;
  // The views point into the strings of `odd`, so h must be a reference: views of a copy would
  // dangle after each turn. `odd` must also stay unchanged while `marks` is in use.
  for (const auto& h : odd) marks.push_back(std::string_view(h).substr(0, 5));
  // Three marks can't be paired, and the calculation answers with this text, the same one the
  // end-to-end test expects in the listing.
  EXPECT_EQ(datastore::FCALCULAHORAS(marks), "**:**");
  // The punch leaving for the meal (13:00) is the one missing.
  EXPECT_TRUE(std::none_of(odd.begin(), odd.end(), [](const std::string& h) { return h >= "12:00" && h < "13:30"; }));
  // The generated time lies near 13:00 and may fall on either side of the hour, so both hours are
  // accepted.
  EXPECT_EQ(forgotten.missing.substr(0, 2) == "12" || forgotten.missing.substr(0, 2) == "13", true) << forgotten.missing;

  // Everybody else is on time every day they work: nobody else is late.
  const std::map<std::string, std::string> entry = {
      {"00001001", "08:00"}, {"00001002", "07:00"}, {"00001003", "22:00"}, {"00001004", "08:00"}, {"00001005", "08:00"}};
  int workedDays = 0;
  // Both ends are included: Monday 4 to Sunday 10 March.
  for (dbf::Date d = ymd(2024, 3, 4); d <= ymd(2024, 3, 10); d = d.addDays(1)) {
    for (const auto& [code, expected] : entry) {
      const auto day = attendance(all, code, d);
      if (code == "00001003") {
        // Night shift: an entry at night on Monday to Friday, the morning
        // punches of the night before (Tuesday to Saturday) before the cut-off.
        const int wd = d.weekday();
        // Compared as text: "22:01:10" >= "12" and "06:00:00" < "10:00" both hold. Monday has the
        // entry alone, Tuesday to Friday an entry and three morning punches, Saturday the morning
        // ones alone: 5 × 1 + 5 × 3 = 20 punches.
        const auto evening = std::count_if(day.begin(), day.end(), [](const std::string& h) { return h >= "12"; });
        const auto morning = std::count_if(day.begin(), day.end(), [](const std::string& h) { return h < "10:00"; });
        EXPECT_EQ(evening, wd >= 1 && wd <= 5 ? 1 : 0) << d.dtos();
        EXPECT_EQ(morning, wd >= 2 && wd <= 6 ? 3 : 0) << d.dtos();
        // The night worker stays out of workedDays and of the lateness check, where front() would
        // be a punch of the shift before.
        continue;
      }
      // Days off are passed over here; a working day missing by mistake is caught by the total
      // after the loop.
      if (day.empty()) continue;
      ++workedDays;
      // The planted late day still counts as worked, which is why the counter goes up before this
      // line.
      if (code == "00001004" && d == ymd(2024, 3, 6)) continue;
      EXPECT_EQ(datastore::FCALCTARD(expected, day.front().substr(0, 5)), "00:00") << code << " " << d.dtos();
      // On the day of the forgotten punch the entry must still be on time; only the count of four
      // is excused.
      if (!(code == "00001005" && d == ymd(2024, 3, 7))) {
        EXPECT_EQ(day.size(), 4u) << code << " " << d.dtos();
      }
    }
  }
  EXPECT_EQ(workedDays, 4 * 6); // Monday to Saturday, Sunday is their rest day
  // History: the week before, already downloaded.
  EXPECT_EQ(attendance(all, "00001001", ymd(2024, 2, 27)).size(), 4u);
  // 25 February is the Sunday before that week.
  EXPECT_TRUE(attendance(all, "00001001", ymd(2024, 2, 25)).empty());
}

TEST(GendataHandful, TheClockStateLoadsInTheEmulatorAndHoldsThePeriodsPunches) {
  testsupport::TempDir dir;
  gendata::Request request = handful(dir / "trabajo");
  // Asking for a clock state moves the period's punches out of asiste and into this file, which
  // lies beside the work folder and not in it.
  request.clockState = dir / "reloj.json";
  request.clockAddress = "127.0.0.9";
  const gendata::Result r = gendata::build(request);

  const clockemu::State state = clockemu::loadState(QString::fromStdString(request.clockState.string()));
  // Each user's number, name and whether it may punch: the first five
  // persons, numbered from 1001, named by their DNI.
  using User = std::tuple<std::string, std::string, bool>;
  std::vector<User> users;
  for (const auto& u : state.users) users.emplace_back(u.id.toStdString(), u.name.toStdString(), u.enabled);
  // Guards the indexing of the first five persons below.
  ASSERT_GE(r.persons.size(), 5u);
  std::vector<User> expected;
  // The clock's number is the person's code without its leading zeros: 00001001 becomes 1001.
  for (std::size_t i = 0; i < 5; ++i) expected.emplace_back(std::to_string(1001 + i), r.persons[i].dni, true);
  EXPECT_THAT(users, testing::ElementsAreArray(expected));
  EXPECT_EQ(state.log.size(), r.summary.clockPunches);
  // Four persons on six days of four punches, five night shifts of four, one
  // punch forgotten.
  EXPECT_EQ(state.log.size(), 115u);
  // Number and full timestamp must both match to the second, so a punch moved to another person
  // isn't mistaken for the right one.
  const auto has = [&state](const char* id, const char* time) {
    return std::any_of(state.log.begin(), state.log.end(), [&](const clockemu::LogRecord& l) {
      return l.id == QLatin1String(id) && l.time == QLatin1String(time);
    });
  };
  EXPECT_TRUE(has("1004", "2024-03-06 08:23:40"));
  int punchesOf1005On7th = 0;
  for (std::size_t i = 0; i < state.log.size(); ++i) {
    const auto& l = state.log[i];
    EXPECT_TRUE(clockemu::isLogTime(l.time)) << l.time.toStdString();
    // Timestamps written from year to second compare as text in time order, so plain string bounds
    // are enough to hold the log within the week.
    EXPECT_GE(l.time, QStringLiteral("2024-03-04 00:00:00"));
    EXPECT_LE(l.time, QStringLiteral("2024-03-11 00:00:00"));
    if (i > 0) {
      EXPECT_LE(state.log[i - 1].time, l.time); // a clock logs in time order
    }
    if (l.id == QLatin1String("1005") && l.time.startsWith(QLatin1String("2024-03-07"))) ++punchesOf1005On7th;
  }
  EXPECT_EQ(punchesOf1005On7th, 3);

  // The period's punches are on the clock only; asiste keeps the history.
  for (const auto& p : readAsiste(request.folder)) EXPECT_LT(p.fecha, ymd(2024, 3, 4));
  EXPECT_EQ(r.summary.periodRows, 0u);
  // The week before has no forgotten punch: 4 persons × 6 days × 4 punches + 5 night shifts × 4 =
  // 116, one more than the clock holds.
  EXPECT_EQ(r.summary.historyRows, 116u);

  const auto slot1 = shell::readClockSlot(request.folder, 1);
  // Has to stop the test when the slot can't be read, because the lines below dereference it.
  ASSERT_TRUE(slot1);
  EXPECT_TRUE(slot1->network);
  EXPECT_EQ(slot1->address, "127.0.0.9");
  EXPECT_FALSE(slot1->control);
  // Giving clock 1 an address must not turn clock 2 into something else.
  EXPECT_TRUE(shell::readClockSlot(request.folder, 2)->control);
}

// The demo learns its clock's address only once the emulator listens.
TEST(GendataHandful, ClockOneCanBePointedAtAnotherAddressAfterwards) {
  testsupport::TempDir dir;
  gendata::Request request = handful(dir / "trabajo");
  request.clockState = dir / "reloj.json";
  gendata::build(request);
  EXPECT_FALSE(shell::readClockSlot(request.folder, 1)->network) << "no address given: the shipped USB slot";

  // Works on a folder that is already built, and turns slot 1 from USB to network as well as
  // setting the address.
  gendata::pointClock(request.folder, "127.0.0.23");
  const auto slot1 = shell::readClockSlot(request.folder, 1);
  ASSERT_TRUE(slot1);
  EXPECT_TRUE(slot1->network);
  EXPECT_EQ(slot1->address, "127.0.0.23");
  EXPECT_FALSE(slot1->control);
  EXPECT_TRUE(shell::readClockSlot(request.folder, 2)->control);
  // The address is kept twice, in the clock slot and in FIPRELOJ of freloj; the two must change
  // together.
  std::map<std::string, std::string> listed;
  dbf::Table t = dbf::Table::open(request.folder / "freloj.dbf");
  for (t.goTop(); !t.eof(); t.skip()) listed[trim(t.text("FCODRELOJ"))] = trim(t.text("FIPRELOJ"));
  EXPECT_EQ(listed["01"], "127.0.0.23");
  EXPECT_EQ(listed["02"], "");

  EXPECT_THROW(gendata::pointClock(request.folder, "127.0.0.123.45678"), std::invalid_argument);
  // The refusal comes before the slot is touched, so the earlier address is still there.
  EXPECT_EQ(shell::readClockSlot(request.folder, 1)->address, "127.0.0.23");
}

// ---------------------------------------------------------------------------
// Reproducibility and refusals

TEST(GendataSeed, TheSameSeedGivesTheSameBytes) {
  testsupport::TempDir a, b, c;
  gendata::Request sa = smallRequest(a / "w");
  sa.clockState = a / "reloj.json";
  gendata::Request sb = smallRequest(b / "w");
  sb.clockState = b / "reloj.json";
  gendata::build(sa);
  gendata::build(sb);
  // Differs from the other two in its seed alone, 8 instead of the default 7.
  gendata::build(smallRequest(c / "w", 8));

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(a / "w")) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so both lists are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  std::vector<std::string> other;
  for (const auto& e : fs::directory_iterator(b / "w")) other.push_back(e.path().filename().string());
  std::sort(other.begin(), other.end());
  ASSERT_EQ(names, other);
  ASSERT_GT(names.size(), 30u);
  for (const auto& name : names) {
    std::string x = fileBytes(a / "w" / name), y = fileBytes(b / "w" / name);
    ASSERT_EQ(x.size(), y.size()) << name;
    const bool table = name.ends_with(".dbf") || name.ends_with(".dat");
    // The sizes were found equal above, so one check covers the replacement in both strings. Files
    // of other kinds are compared without any masking.
    if (table && x.size() >= 4) {
      // Bytes 1-3 of a table's header hold the date of its last update.
      x.replace(1, 3, "...");
      y.replace(1, 3, "...");
    }
    // A plain comparison inside EXPECT_TRUE reports only the file's name on failure; EXPECT_EQ
    // would try to print the whole contents.
    EXPECT_TRUE(x == y) << name;
  }
  EXPECT_EQ(fileBytes(a / "reloj.json"), fileBytes(b / "reloj.json"));
  // Skips the first four bytes, which include the update date, so that a difference comes from the
  // records and not from the day of the run.
  EXPECT_NE(fileBytes(a / "w" / "asiste.dbf").substr(4), fileBytes(c / "w" / "asiste.dbf").substr(4));
}

TEST(GendataRefusal, AFolderHoldingFilesIsLeftAloneWithoutOverwrite) {
  testsupport::TempDir dir;
  { std::ofstream(dir / "notas.txt") << "mías"; }
  gendata::Request request = handful(dir.path());
  // The two checks after this one look at a table and at a work table: neither may have been
  // created before the refusal.
  EXPECT_THROW(gendata::build(request), std::invalid_argument);
  EXPECT_FALSE(fs::exists(dir / "asiste.dbf"));
  EXPECT_FALSE(fs::exists(dir / "voperado.dbf"));

  // With overwrite: a stale work table goes, files of other kinds stay.
  { std::ofstream(dir / "FASISTE.DBF") << "viejo"; }
  request.overwrite = true;
  gendata::build(request);
  // The stale table was planted in capitals although generated tables have lower-case names; it
  // must be found and removed all the same.
  EXPECT_FALSE(fs::exists(dir / "FASISTE.DBF"));
  EXPECT_TRUE(fs::exists(dir / "notas.txt"));
  EXPECT_TRUE(fs::exists(dir / "asiste.dbf"));
}

// Each case spoils one field of a request that is otherwise accepted, so the exception can be put
// down to that field. The text in `what` names the case on failure.
TEST(GendataRefusal, BadRequestsAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing; one that
    // captured would not convert.
    void (*change)(gendata::Request&);
  };
  const Case cases[] = {
      {"reversed period", [](gendata::Request& s) { std::swap(s.from, s.to); }},
      {"no period", [](gendata::Request& s) { s.to = {}; }},
      {"no persons", [](gendata::Request& s) { s.persons = 0; }},
      {"six companies", [](gendata::Request& s) { s.companies = 6; }},
      {"negative history", [](gendata::Request& s) { s.historyDays = -1; }},
      {"address too long", [](gendata::Request& s) { s.clockAddress = "1234.1234.1234.1"; }},
  };
  for (const auto& c : cases) {
    // A fresh directory for each case, so that nothing left by one can hide or cause a failure in
    // the next.
    testsupport::TempDir dir;
    gendata::Request request = smallRequest(dir / "w");
    c.change(request);
    EXPECT_THROW(gendata::build(request), std::invalid_argument) << c.what;
    // The work folder itself must not exist either: creating it would already count as writing.
    EXPECT_FALSE(fs::exists(dir / "w")) << c.what;
  }
  testsupport::TempDir dir;
  gendata::Request request = handful(dir / "w");
  request.clockState = dir / "reloj.json";
  { std::ofstream(request.clockState) << "{}"; }
  // An existing clock state file is protected as the folder's own files are: without overwrite the
  // request is refused, and the bytes stay as they were.
  EXPECT_THROW(gendata::build(request), std::invalid_argument);
  EXPECT_EQ(fileBytes(request.clockState), "{}");
}

} // namespace
