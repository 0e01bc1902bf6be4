/*
 * Exercises the path from a clock's records to the attendance table: records become rows, rows are
 * copied to a text file or stored as punches, and a final check decides whether the clock's log
 * may be cleared. The fixture builds fresh tables in a temporary directory and seeds a few people.
 * The storing tests pass rows to storePunches and read asiste.dbf back, so what they check is the
 * table as written as well as the returned counts. Many of them store the same rows twice, because
 * the second run must find what the first one left.
 */
#include "capture/download.h"

#include "datastore/schema.h"
#include "dbf/error.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

class Download : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  // Snapshot taken at the end of SetUp. It feeds only the row builders; storePunches is given the
  // directory instead, so a test that changes personal.dbf must read the persons again to see the
  // change in a row.
  capture::Persons persons;

  // The tables must exist before personal.dbf can be opened, and the exclusive handle is closed
  // before readPersons goes to the same directory.
  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
    dbf::Table p = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    for (const auto& [code, name, active] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"00000007", "ÑAHUI ROSA", "S"}, {"00000008", "INACTIVO", "N"}, {"12345678", "LARGO", "S"}}) {
      p.append();
      p.setText("CODPERSON", code);
      p.setText("NOMPERSON", name);
      // Skipping the code's first digit keeps the number at eight: "00000007" gives "4" +
      // "0000007" = "40000007", a value that differs from the code, so a mix-up of the two fields
      // shows.
      p.setText("DNIPERSON", std::string("4") + (code + 1));
      p.setText("ACTIVO", active);
      p.setText("HORARIO", "D1");
      p.setText("GPEMPRESA", "00001");
      p.setText("GPGRUPO", "00002");
    }
    p.close();
    persons = capture::readPersons(dir.path());
  }

  // Fills only what a clock sends and does no lookup, so a name or document number found in the
  // table after storing must have come from personal.dbf.
  capture::DownloadRow row(const char* id, const char* date, const char* time, int slot = 1, bool control = false) {
    capture::DownloadRow r;
    r.codigo = id;
    r.fecha = date;
    r.hora = time;
    r.slot = slot;
    r.control = control;
    return r;
  }

  // Reads by record number, so a comparison also checks the order in which punches were appended.
  // Blank fields keep their width: "1 " is clock 1 with an empty mark type, "2M" is clock 2 with
  // mark M. A deleted record is still listed, with " *" after it.
  std::vector<std::string> stored() const {
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::shared());
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      out.push_back(t.text("CODPERSONA") + " " + t.date("FECHA").dtos() + " " + t.text("HORA") + " " +
                    t.text("EQUIPO") + t.text("TIPOMARCA") + (t.deleted() ? " *" : ""));
    }
    return out;
  }
};

TEST_F(Download, ClockNumbersMatchPersonsOnlyAsOneToEightDigits) {
  for (const auto& [id, code] : std::vector<std::pair<std::string, std::string>>{
           {"7", "00000007"}, {"00000007", "00000007"}, {" 7 ", "00000007"}, {"12345678", "12345678"}})
    EXPECT_EQ(capture::personCode(id), code) << id;
  // Nothing is cut down or partly read here: nine digits, a letter at either end, a sign or no
  // text at all gives no code.
  for (const char* id : {"", "123456789", "7A", "-7", "A7"}) EXPECT_FALSE(capture::personCode(id)) << id;

  // The id stays as the clock sent it, "7", although the person is found under "00000007". The
  // variant that takes a number and a time text, used further down, gives the padded code instead.
  const auto known = capture::rowFromRecord("7", 2026, 12, 1, 8, 5, 9, 2, false, persons);
  EXPECT_EQ(known.codigo, "7");
  EXPECT_EQ(known.fecha, "2026-12-01");
  EXPECT_EQ(known.hora, "08:05:09");
  EXPECT_EQ(known.dni, "40000007");
  // Twelve bytes but eleven characters, since the Ñ takes two bytes in UTF-8.
  EXPECT_EQ(known.nombre.substr(0, 12), "ÑAHUI ROSA "); // as stored, with its blanks
  EXPECT_EQ(known.nombre.back(), ' ');
  EXPECT_EQ(known.no(), "         2");
  const auto unknown = capture::rowFromRecord("123456789", 2026, 12, 1, 8, 0, 0, 1, false, persons);
  EXPECT_EQ(unknown.nombre, "No Identificado");
  EXPECT_EQ(unknown.dni, "  ");
  const auto text = capture::rowFromTimeText(7, "2026-12-01 17:00:00", 3, true, persons);
  EXPECT_EQ(text.codigo, "00000007");
  EXPECT_EQ(text.hora, "17:00:00");
  EXPECT_EQ(capture::memoLine(unknown).substr(0, 18), "123456789---     2");
}

// Whatever numbers a clock sends, the row shows them as the log copy has
// always shown them: zero-padded to four and two places, wider numbers
// whole, a sign counted in the width.
TEST_F(Download, ARecordsDateAndTimeReadAsTheClockSentThem) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* fecha;
    const char* hora;
  };
  // No range is checked at this stage. In the last case -5 in four places is "-005", -1 already
  // fills two and 0 becomes "00", which joined by dashes reads "-005--1-00". Impossible dates and
  // times are turned away later, when storePunches counts them as invalid.
  const Case cases[] = {
      {2026, 12, 1, 8, 5, 9, "2026-12-01", "08:05:09"},
      {2026, 1, 31, 0, 0, 0, "2026-01-31", "00:00:00"},
      {999, 10, 10, 23, 59, 59, "0999-10-10", "23:59:59"},
      {12026, 100, 7, 124, 60, 5, "12026-100-07", "124:60:05"},
      {-5, -1, 0, -12, 7, -3, "-005--1-00", "-12:07:-3"},
  };
  for (const auto& c : cases) {
    const auto r = capture::rowFromRecord("7", c.year, c.month, c.day, c.hour, c.minute, c.second, 1, false, persons);
    EXPECT_EQ(r.fecha, c.fecha);
    EXPECT_EQ(r.hora, c.hora);
  }
}

TEST_F(Download, TheCopyHoldsEveryRowAndNeverReplacesAnEarlierOne) {
  const std::vector<capture::DownloadRow> rows = {capture::rowFromRecord("7", 2026, 12, 1, 8, 0, 0, 2, false, persons),
                                                  capture::rowFromRecord("99", 2026, 12, 1, 9, 0, 0, 2, false, persons)};
  const std::string bytes = capture::copyText(rows);
  // One blank, eight digits, two blanks, ten for the date, one blank and eight for the time make
  // 30 bytes, so the name starts at offset 30.
  EXPECT_EQ(bytes.substr(0, 30), " 00000007  2026-12-01 08:00:00");
  // The copy holds Ñ as the single byte D1, unlike the UTF-8 text in the row. The literal is split
  // because the A that follows would otherwise be read as a further hex digit of the escape.
  EXPECT_EQ(bytes.substr(30, 10), "\xD1" "AHUI ROSA");
  // The last line ends in CR LF and is followed by 1A, the DOS end-of-file mark.
  EXPECT_NE(bytes.find(" 00000099  2026-12-01 09:00:00No Identificado\r\n\x1A"), std::string::npos);
  // Ids no person can have are written as the number they begin with, at
  // any length.
  for (const auto& [id, number] : std::vector<std::pair<const char*, const char*>>{
           {"1234567890123456789012", "1234567890123456789012"}, {"000000000123", "00000123"}, {"12A", "00000012"},
           {"A1", "00000000"}}) {
    const auto copy = capture::copyText({capture::rowFromRecord(id, 2026, 12, 1, 9, 0, 0, 2, false, persons)});
    // Cuts at the two blanks before the date, because the id column grows with a long number.
    EXPECT_EQ(copy.substr(0, copy.find("  2026")), std::string(" ") + number) << id;
  }
  const dbf::Date today = *dbf::Date::fromYmd(2011, 12, 5);
  const fs::path first = capture::copyPath(dir.path(), 2, today, 14, 7);
  EXPECT_EQ(first.filename(), "2bak20111205-14-07.dat");
  ASSERT_TRUE(capture::writeCopy(first, bytes));
  // The same arguments now give another name, because copyPath looks at what is on disk. The first
  // copy must be written before this call for the "-2" to appear.
  const fs::path second = capture::copyPath(dir.path(), 2, today, 14, 7);
  EXPECT_EQ(second.filename(), "2bak20111205-14-07-2.dat");
  std::string why;
  EXPECT_FALSE(capture::writeCopy(first, "otra cosa", &why)); // never over an earlier copy
  EXPECT_FALSE(why.empty());
  // Binary mode keeps CR LF and the 1A byte as written, so the comparison is byte for byte.
  std::ifstream in(first, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

TEST_F(Download, StoresNewPunchesOfActiveStaffOnce) {
  const std::vector<capture::DownloadRow> rows = {
      row("7", "2026-12-01", "08:00:00", 1),
      row("7", "2026-12-01", "08:04:59", 1),  // 299 seconds later: a duplicate
      row("7", "2026-12-01", "08:05:00", 2, true), // 300 seconds: a punch of its own
      row("8", "2026-12-01", "08:00:00"),     // inactive
      row("55", "2026-12-01", "08:00:00"),    // nobody
      row("7", "2026-02-30", "08:00:00"),     // no such day
      row("7", "2026-12-01", "25:00:00"),     // no such time
      row("7", "2026-12-01", "23:59:50"),
      row("7", "2026-12-02", "00:00:05"),     // the next day is never compared
  };
  // Each of the nine rows lands in exactly one count: 4 added, 1 duplicate, 1 inactive, 1 unknown
  // and 2 invalid.
  const auto r = capture::storePunches(dir.path(), rows, 300);
  EXPECT_EQ(r.added, 4u);
  EXPECT_EQ(r.duplicates, 1u);
  EXPECT_EQ(r.inactive, 1u);
  EXPECT_EQ(r.unknown, 1u);
  EXPECT_EQ(r.invalid, 2u);
  EXPECT_EQ(stored(), (std::vector<std::string>{"00000007 20261201 08:00:00 1 ", "00000007 20261201 08:05:00 2M",
                                                "00000007 20261201 23:59:50 1 ", "00000007 20261202 00:00:05 1 "}));
  {
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::shared());
    EXPECT_EQ(t.text("NOMBRE").substr(0, 12), "ÑAHUI ROSA ");
    EXPECT_EQ(t.text("CODSOC").substr(0, 8), "40000007");
    EXPECT_EQ(t.text("TIPO"), "D1");
    EXPECT_EQ(t.text("AGRUPO"), "00002");
    EXPECT_EQ(t.text("ACCESO"), "S");
  }
  // Again: nothing new; an annulled punch does not come back either.
  {
    // The inner scope closes the exclusive handle before storePunches needs the table again.
    // Record 1 is the 08:00:00 punch.
    testsupport::HideDeleted hide(true);
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
    t.go(1);
    t.deleteRecord();
  }
  testsupport::HideDeleted hide(true);
  const auto again = capture::storePunches(dir.path(), rows, 300);
  EXPECT_EQ(again.added, 0u);
  // The 08:00:00 row is the telling one. The nearest live punch, 08:05:00, is a full 300 seconds
  // away and would not hide it, so the deleted record must still be compared even while deleted
  // records are hidden.
  EXPECT_EQ(again.duplicates, 5u);
}

TEST_F(Download, EachStoredPunchHidesTheLaterOnesOfItsDayInTheOrderGiven) {
  // Distance counts in both directions, but only against punches already stored. For person 7,
  // 08:04:00 is dropped beside 08:08:00, so 08:00:00 is measured against 08:08:00, 480 seconds
  // off, and goes in. By its own seconds 00:00:40 would be 280 from 00:05:20 and would hide it.
  const std::vector<capture::DownloadRow> rows = {
      row("7", "2026-12-05", "08:08:00"),
      row("12345678", "2026-12-05", "08:04:00"),
      row("7", "2026-12-05", "08:04:00"),        // 240 seconds before the first
      row("7", "2026-12-05", "08:00:00"),        // the one before it was not stored
      row("12345678", "2026-12-05", "08:08:59"), // 299 seconds after
      row("7", "2026-12-05", "00:00:40"),        // counted as midnight
      row("7", "2026-12-05", "00:05:20"),        // so 320 seconds after it
  };
  const auto r = capture::storePunches(dir.path(), rows, 300);
  EXPECT_EQ(r.added, 5u);
  EXPECT_EQ(r.duplicates, 2u);
  EXPECT_EQ(stored(), (std::vector<std::string>{"00000007 20261205 08:08:00 1 ", "12345678 20261205 08:04:00 1 ",
                                                "00000007 20261205 08:00:00 1 ", "00000007 20261205 00:00:40 1 ",
                                                "00000007 20261205 00:05:20 1 "}));
  {
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::shared());
    // The punches were appended out of time order, so an empty result from the check shows that
    // the index was kept in step with the table.
    t.setIndexes({dir / "iasiscod.ntx"});
    EXPECT_EQ(t.check(), std::vector<std::string>{});
  }
  const auto again = capture::storePunches(dir.path(), rows, 300);
  EXPECT_EQ(again.added, 0u);
  EXPECT_EQ(again.duplicates, 7u);
}

TEST_F(Download, LeaveRowsNeverHideAPunchAndIntervalsFollowTheChoice) {
  {
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSONA", "00000007");
    t.setDate("FECHA", *dbf::Date::fromYmd(2026, 12, 3));
    // Not a time. Were it taken as midnight, the punch at 00:03:00 would be 180 seconds from it,
    // inside the 300, and would be dropped.
    t.setText("HORA", "xx");
  }
  const auto r = capture::storePunches(dir.path(), {row("7", "2026-12-03", "00:03:00")}, 300);
  EXPECT_EQ(r.added, 1u);
  // The gaps are 179, 180, 119 and 120 seconds, so a gap equal to the interval already makes a
  // separate punch. Within each hour the rejected time comes first; the other way round, the
  // stored 10:03:00 would itself hide 10:02:59.
  for (const auto& [interval, seconds, added] : std::vector<std::tuple<int, const char*, std::size_t>>{
           {180, "10:02:59", 0}, {180, "10:03:00", 1}, {120, "11:01:59", 0}, {120, "11:02:00", 1}}) {
    // Keeps the hour of the tested time: "10:02:59" gives "10:" + "00:00", or 10:00:00.
    const std::string base = std::string(seconds).substr(0, 3) + "00:00";
    capture::storePunches(dir.path(), {row("12345678", "2026-12-04", base.c_str())}, interval);
    EXPECT_EQ(capture::storePunches(dir.path(), {row("12345678", "2026-12-04", seconds)}, interval).added, added)
        << interval << " " << seconds;
  }
}

// The rule counts a punch of the day's first minute as midnight itself, as
// the program always has: it stands apart from one 5:10 minutes later, and
// close to one 4:50 later, whatever its own seconds.
TEST_F(Download, APunchOfTheFirstMinuteCountsAsMidnight) {
  struct Case {
    const char* date;
    const char* onFile;
    std::size_t added;
  };
  // Here the later punch is on file first and 00:00:30 arrives after it. Counted as midnight it is
  // 310, 299 and 300 seconds away; by its own seconds 00:05:10 would be only 280 away and would
  // hide it. A date for each case keeps them from meeting.
  for (const auto& c : {Case{"2026-12-05", "00:05:10", 1}, Case{"2026-12-06", "00:04:59", 0},
                        Case{"2026-12-07", "00:05:00", 1}}) {
    capture::storePunches(dir.path(), {row("7", c.date, c.onFile)}, 300);
    EXPECT_EQ(capture::storePunches(dir.path(), {row("7", c.date, "00:00:30")}, 300).added, c.added) << c.onFile;
  }
}

TEST_F(Download, APersonMarkedDeletedCountsAsTheSwitchShowsThemAndIsNeverLostSilently) {
  {
    // Person 9 deleted but not yet packed away; person 7's old deleted
    // record of the same code does not hide the live one.
    dbf::Table p = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    for (const char* code : {"00000009", "00000007"}) {
      p.append();
      p.setText("CODPERSON", code);
      p.setText("NOMPERSON", code[7] == '9' ? "DADO DE BAJA" : "BORRADO VIEJO");
      p.setText("ACTIVO", "S");
      p.deleteRecord();
    }
  }
  const std::vector<capture::DownloadRow> rows = {row("9", "2026-12-01", "08:00:00"), row("7", "2026-12-01", "08:00:00")};
  // The order matters: the run with the switch off stores both punches, and the hidden run must
  // then add nothing. There person 9 is reported under deletedPersons instead of unknown, which is
  // how the skipped punch stays visible.
  for (const bool hidden : {false, true}) {
    testsupport::HideDeleted hide(hidden);
    // Read again inside the loop, because the switch decides which records the reading sees.
    const auto all = capture::readPersons(dir.path());
    const auto shown = capture::rowFromRecord("9", 2026, 12, 1, 8, 0, 0, 1, false, all);
    EXPECT_EQ(shown.nombre.substr(0, 12), hidden ? "No Identific" : "DADO DE BAJA") << hidden;
    EXPECT_EQ(capture::rowFromRecord("7", 2026, 12, 1, 8, 0, 0, 1, false, all).nombre.substr(0, 6), "ÑAHUI");
    const auto r = capture::storePunches(dir.path(), rows, 300);
    EXPECT_EQ(r.unknown, 0u) << hidden;
    EXPECT_EQ(r.deletedPersons, hidden ? 1u : 0u) << hidden;
    EXPECT_EQ(dbf::hideDeleted(), hidden); // the switch is left as it was
  }
  // With the switch off both punches went in; the second run found them.
  EXPECT_EQ(stored(), (std::vector<std::string>{"00000009 20261201 08:00:00 1 ", "00000007 20261201 08:00:00 1 "}));
}

TEST(ClockLog, IsClearedOnlyWhenFrozenWhollyReadAndCounted) {
  using capture::ClearCheck;
  struct Case {
    // Filled by position: log frozen, log read, the clock's own count if it gave one, rows read,
    // and connection lost, which is false when left out.
    ClearCheck check;
    const char* why; // "" when the log may go
  };
  // An empty log, 0 and 0, may go, while a missing count may not. A lost connection is the reason
  // given even when reading failed and the count is missing too. A count of -1 is reported as the
  // clock's own figure.
  for (const Case& c : std::vector<Case>{
           {{true, true, 3, 3}, ""},
           {{true, true, 0, 0}, ""},
           {{false, true, 3, 3}, "no se pudo bloquear"},
           {{true, false, 3, 3}, "no se pudo leer"},
           {{true, true, std::nullopt, 3}, "no se pudo saber cuantos registros tiene el reloj (se leyeron 3)"},
           {{true, true, 3, 2, true}, "se perdio la conexion con el reloj (se leyeron 2)"},
           {{true, false, std::nullopt, 0, true}, "se perdio la conexion"},
           {{true, true, 4, 3}, "dice tener 4 registros y se leyeron 3"},
           {{true, true, -1, 0}, "dice tener -1 registros y se leyeron 0"},
       }) {
    const std::string why = capture::whyLogStays(c.check);
    // The empty case needs an exact comparison, since find reports a match for an empty string in
    // any text.
    if (*c.why == '\0')
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    // A count never had is not told as the clock's.
    if (!c.check.count) {
      EXPECT_EQ(why.find("-1"), std::string::npos) << why;
    }
  }
  using capture::ClearOutcome;
  // After a failed clear the log's new count decides: 0 means it was emptied despite the error, a
  // positive count means it was not, and a negative or missing one settles nothing.
  EXPECT_EQ(capture::afterFailedClear(0), ClearOutcome::Cleared);
  EXPECT_EQ(capture::afterFailedClear(2), ClearOutcome::NotCleared);
  EXPECT_EQ(capture::afterFailedClear(-1), ClearOutcome::Unknown);
  EXPECT_EQ(capture::afterFailedClear(std::nullopt), ClearOutcome::Unknown);
}

// The imports store their rows through the same run: a monitoring export's
// day-first dates, and the clock as the file named it or none.
TEST_F(Download, ImportedRowsGiveTheirDatesAndClocksAsTheirWindowSays) {
  using Equipo = capture::StoreOptions::Equipo;
  auto fromFile = row("7", "2026-12-01", "08:00:00", 3, true);
  fromFile.rel = "3";
  capture::StoreOptions usb;
  usb.equipo = Equipo::FileClock;
  EXPECT_EQ(capture::storePunches(dir.path(), {fromFile}, 300, {}, usb).added, 1u);
  // Day first, this is 2 December, stored as 20261202. The row names clock "04", yet the Blank
  // choice leaves EQUIPO empty in the table.
  auto exported = row("7", "02/12/2026", "08:00:00", 0);
  exported.rel = "04";
  capture::StoreOptions csv;
  csv.dayFirstDates = true;
  csv.equipo = Equipo::Blank;
  const auto r = capture::storePunches(dir.path(), {exported, row("7", "2026-12-03", "08:00:00")}, 300, {}, csv);
  EXPECT_EQ(r.added, 1u);
  EXPECT_EQ(r.invalid, 1u); // a year-first date is no date of that export
  EXPECT_EQ(stored(), (std::vector<std::string>{"00000007 20261201 08:00:00 3M", "00000007 20261202 08:00:00   "}));
}

TEST_F(Download, ATableHeldElsewhereTakesNothing) {
  dbf::Table other = dbf::Table::open(dir / "asiste.dbf", dbf::shared());
  // A second handle holds the append lock. Storing then has to end in an exception, not in a
  // result with zero added, and must leave no record behind.
  ASSERT_TRUE(other.lockAppend());
  EXPECT_THROW(capture::storePunches(dir.path(), {row("7", "2026-12-01", "08:00:00")}, 300), dbf::Error);
  other.unlockAppend();
  EXPECT_TRUE(stored().empty());
}

} // namespace
