/*
 * Checks the in-memory copy of one person's punches and notes that an adjustment window edits, and
 * the consolidation that writes its changes back to asiste.dbf and incidencia.dbf. A typical test
 * stores rows, reads a WorkCopy, edits it by row position, consolidates it and compares the tables
 * as text. The copy is a snapshot, so rows stored after it was read do not appear in it. The last
 * part forks child processes that act as other stations and moves them step by step through pipes,
 * which makes the overlap of two consolidations repeatable.
 */
#include "capture/consolidate.h"
#include "capture/workcopy.h"

#include "datastore/schema.h"
#include "dbf/file.h"
#include "dbf/table.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "support/hide_deleted.h"
#include "support/other_station.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using capture::WorkCopy;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
namespace fs = std::filesystem;

// Dereferences the optional without a check, so it may be given real calendar dates only.
dbf::Date day(int y, int m, int d) { return *dbf::Date::fromYmd(y, m, d); }

// Builds the options for the consolidate overload that takes bare rows; tests that pass a whole
// WorkCopy give just the operator.
capture::ConsolidateOptions options(const char* op, bool control, bool notes = true) {
  capture::ConsolidateOptions o;
  o.operatorCode = op;
  o.controlPunches = control;
  o.notes = notes;
  return o;
}

// One punch as stored: code, date, time and what sets it apart.
struct Stored {
  const char* code;
  dbf::Date fecha;
  const char* hora;
  // The defaults describe a live attendance punch with no operator, in the same company and group
  // as `ana`, so a test spells out only what differs. "M" as punch type makes it a control punch,
  // and "XX" as control makes it a voided one.
  const char* control = "OK";
  const char* tipomarca = " ";
  bool deleted = false;
  const char* apellidos = "";
  const char* empresa = "00001";
  const char* grupo = "00002";
  bool lmodif = false;
};

// Fixture with empty standard tables in a temporary folder and a fixed week, 4 to 10 March 2024.
// Tables are reopened for each store or listing, so a listing shows what was really written.
class AdjustmentCopy : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  const dbf::Date first = day(2024, 3, 4), last = day(2024, 3, 10);
  const capture::RowOwner ana{"00000001", "11111111", "ANA PEREZ", "00001", "00002"};

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
  }

  // Rows are appended in the order given, and repeated calls add to what is there. That order is
  // what punches() later lists, so new records show up at the end.
  void store(const std::vector<Stored>& rows) {
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::shared("asiste"));
    for (const auto& r : rows) {
      t.append();
      t.setText("CODPERSONA", r.code);
      t.setText("CODSOC", "11111111"); // both test persons share it
      t.setDate("FECHA", r.fecha);
      t.setText("HORA", r.hora);
      t.setText("CONTROL", r.control);
      t.setText("TIPOMARCA", r.tipomarca);
      t.setText("APELLIDOS", r.apellidos);
      t.setText("AEMPRESA", r.empresa);
      t.setText("AGRUPO", r.grupo);
      t.setText("TIPO", "01");
      t.setLogical("LMODIF", r.lmodif);
      if (r.deleted) t.deleteRecord();
    }
  }

  // OPERADOR is left unset on purpose: in notes() a stored note that nobody rewrote ends in a
  // blank, as "TAXI ", while a written one ends in the operator.
  void storeNote(const char* code, dbf::Date fecha, const char* hora, const char* text, const char* tipo = " ") {
    dbf::Table t = dbf::Table::open(dir / "incidencia.dbf", dbf::shared("incidencia"));
    t.append();
    t.setText("CODPERSONA", code);
    t.setText("CODSOC", "11111111");
    t.setDate("FECHA", fecha);
    t.setText("HORA", hora);
    t.setText("DESCRIPCIO", text);
    t.setText("TIPO", tipo);
  }

  // The live punches of the table: code, date, time, control, operator and
  // punch type.
  std::vector<std::string> punches() const {
    // Deleted rows are skipped by hand, so the listing does not depend on the global switch.
    // CONTROL and ESTADO stay untrimmed, which is why an untouched punch reads "OK    [ ]", with
    // four blanks: two separators, an empty ESTADO and the blank before the bracket.
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::shared());
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      if (t.deleted()) continue;
      out.push_back(t.trimmedText("CODPERSONA") + " " + t.date("FECHA").dtos() + " " + t.text("HORA") + " " +
                    t.text("CONTROL") + " " + t.text("ESTADO") + " " + t.trimmedText("APELLIDOS") + " [" +
                    t.text("TIPOMARCA") + "]");
    }
    return out;
  }

  // The person's code is not part of the text, so a test with notes of two persons has to read
  // CODPERSONA itself.
  std::vector<std::string> notes() const {
    dbf::Table t = dbf::Table::open(dir / "incidencia.dbf", dbf::shared());
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      if (t.deleted()) continue;
      out.push_back(t.date("FECHA").dtos() + " " + t.text("HORA") + " " + t.trimmedText("DESCRIPCIO") + " " +
                    t.trimmedText("OPERADOR"));
    }
    return out;
  }

  WorkCopy open(const char* code = "00000001") { return WorkCopy::read(dir.path(), code, first, last); }

  // Hides the functions of the same name inside the fixture; tests that need another overload or
  // folder call capture::consolidate by its full name.
  capture::ConsolidateResult consolidate(const WorkCopy& copy, const char* op = "OPB") {
    return capture::consolidate(dir.path(), copy, op);
  }

  // Position in the copy of the punch at that date and time.
  static std::size_t rowOf(const WorkCopy& copy, dbf::Date d, const char* hora) {
    // Returns the position that annul, toggle and saveNote take. A missing punch fails the test
    // without stopping it and yields 0, so what follows then works on the first row.
    for (std::size_t i = 0; i < copy.punches().size(); ++i)
      if (copy.punches()[i].fecha == d && copy.punches()[i].hora == hora) return i;
    ADD_FAILURE() << "no punch at " << d.dtos() << " " << hora;
    return 0;
  }
};

// Another station's adjustment window: a child process runs `body` and
// reports through its exit code (0 for success); parent and child tell each
// other, one letter at a time, which step they have reached.
class AdjustingStation {
public:
  // Both pipes must exist before the fork so that the two processes share them. The body runs
  // inside this constructor in the child, on a copy of the parent's memory: copies it reads, hooks
  // it sets and environment variables it changes never reach the parent.
  explicit AdjustingStation(const std::function<int(AdjustingStation&)>& body) {
    ::signal(SIGPIPE, SIG_IGN); // a child that stopped early fails the test, not the program
    if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toParent_[0]);
      ::close(toChild_[1]);
      // Stays 90 when the body throws, which tells an unexpected exception from the codes the
      // bodies return. The child then leaves through _exit, so it neither runs the destructors of
      // the fixture it inherited nor goes on with the tests.
      int rc = 90;
      try {
        rc = body(*this);
      } catch (...) {}
      ::_exit(rc);
    }
    // Only the child keeps these ends, so that a child that ended early is
    // read as the end of its pipe rather than waited for for ever.
    ::close(toParent_[1]);
    ::close(toChild_[0]);
  }
  ~AdjustingStation() {
    ::close(toChild_[1]);
    ::close(toParent_[0]);
    // Reached with the child still running when an ASSERT ended the test early. It is killed and
    // then waited for, so that no process is left behind, blocked or as a zombie.
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  AdjustingStation(const AdjustingStation&) = delete;
  AdjustingStation& operator=(const AdjustingStation&) = delete;

  // In the child.
  void tellParent(char step) { (void)!::write(toParent_[1], &step, 1); }
  // Blocks until the parent sends a letter. A closed pipe gives false, and the bodies then give up
  // with code 2. Each go() releases exactly one such wait.
  bool parentSaysGo() {
    char c = 0;
    return ::read(toChild_[0], &c, 1) == 1;
  }
  // In the parent: the step the child reached, 0 when it ended first.
  char stepReached() {
    char c = 0;
    return ::read(toParent_[0], &c, 1) == 1 ? c : 0;
  }
  void go() { (void)!::write(toChild_[1], "g", 1); }
  int exitCode() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Keeps the destructor from signalling a process number that is no longer this child's once it
    // has been waited for. A child ended by a signal is reported as -1, which matches none of the
    // expected codes.
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  // In each pair, [0] is the end that reads and [1] the end that writes.
  int toChild_[2] = {-1, -1};
  int toParent_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool ended_ = false;
};

TEST(AdjustmentKey, IsTheDateNumberTimesADayPlusTheSecondsRightAlignedInTwenty) {
  struct Case {
    dbf::Date fecha;
    const char* hora;
    const char* key;
  } cases[] = {
      {day(2024, 3, 5), "08:15:30", "       1748762381730"},   {day(2024, 3, 5), "xx      ", "       1748762352000"},
      {day(2024, 3, 5), "00:00:00", "       1748762352000"},   {day(2024, 3, 5), "23:59:59", "       1748762438399"},
      {day(1999, 12, 31), "12:00:00", "       1727242401600"},
  };
  for (const auto& c : cases) {
    // The date number is the date written as digits, not a count of days: 20240305 * 86400 =
    // 1748762352000, and 08:15:30 adds 29730 to give 1748762381730. Those 13 digits get 7 blanks
    // in front, so that keys compare as text in the order of their numbers. A time that cannot be
    // read counts as midnight.
    EXPECT_EQ(capture::keyText(c.fecha, c.hora), c.key) << c.hora;
    EXPECT_EQ(capture::keyText(c.fecha, c.hora).size(), 20u);
  }
  // One bad character makes the whole time 0; the 07 in front of it is not kept.
  EXPECT_EQ(capture::secondsOfDay("xx      "), 0);
  EXPECT_EQ(capture::secondsOfDay("07:3x:00"), 0);
}

// Each stored row but two breaks one condition for entering the copy: date, control mark, punch
// type, deletion or person. The second person shares the DNI, so a match by DNI would bring in the
// wrong punch and note.
TEST_F(AdjustmentCopy, HoldsThePersonsLiveAttendancePunchesOfThePeriodAndTheDayAfter) {
  const testsupport::HideDeleted shown(false);
  store({
      {"00000001", day(2024, 3, 3), "23:00:00"}, // before the period
      {"00000001", day(2024, 3, 4), "08:00:00"},
      {"00000001", day(2024, 3, 11), "06:00:00"},                 // the day after: a night shift's end
      {"00000001", day(2024, 3, 12), "08:00:00"},                 // beyond
      {"00000001", day(2024, 3, 5), "08:00:00", "XX"},            // voided
      {"00000001", day(2024, 3, 5), "09:00:00", "OK", "M"},       // control punch
      {"00000001", day(2024, 3, 5), "10:00:00", "OK", " ", true}, // deleted
      {"00000002", day(2024, 3, 5), "08:00:00"},                  // same DNI, another person
  });
  storeNote("00000001", day(2024, 3, 4), "08:00:00", "TRAFICO");
  storeNote("00000002", day(2024, 3, 5), "08:00:00", "OTRA PERSONA");

  const WorkCopy copy = open();
  std::vector<std::string> got;
  // listOrder() yields positions in punches(), not rows. The first 20 characters of `archivo` are
  // the key of date and time: 20240304 * 86400 + 28800 = 1748762294400.
  for (const auto i : copy.listOrder())
    got.push_back(copy.punches()[i].fecha.dtos() + " " + copy.punches()[i].hora + " " +
                  copy.punches()[i].archivo.substr(0, 20));
  EXPECT_THAT(got, ElementsAre("20240304 08:00:00        1748762294400", "20240311 06:00:00        1748762892000"));
  ASSERT_EQ(copy.notes().size(), 1u);
  EXPECT_EQ(copy.notes()[0].descripcio.substr(0, 7), "TRAFICO");
  // Reading marks nothing as changed, so consolidating a copy nobody edited has no punches to
  // write.
  EXPECT_TRUE(copy.changedPunches().empty());

  const WorkCopy other = open("00000002");
  ASSERT_EQ(other.punches().size(), 1u);
  EXPECT_EQ(other.punches()[0].codpersona, "00000002");
  ASSERT_EQ(other.notes().size(), 1u);
  EXPECT_EQ(other.noteOf(day(2024, 3, 5), "08:00:00").substr(0, 12), "OTRA PERSONA");
}

TEST_F(AdjustmentCopy, DeletedPunchesStayOutWhateverTheSwitchSays) {
  store({{"00000001", day(2024, 3, 5), "10:00:00", "OK", " ", true}, {"00000001", day(2024, 3, 5), "12:00:00"}});
  for (const bool hide : {false, true}) {
    const testsupport::HideDeleted switched(hide);
    EXPECT_EQ(open().punches().size(), 1u) << hide;
  }
}

TEST_F(AdjustmentCopy, AnEmptyPeriodTakesAFirstPunchAndASingleRowIsListed) {
  WorkCopy copy = open();
  EXPECT_TRUE(copy.empty());
  EXPECT_TRUE(copy.tooClose(day(2024, 3, 5), "08:00:00").empty());
  // The position returned by insert is the one the list and the closeness check report for the new
  // row.
  const auto row = copy.insert(ana, "01", day(2024, 3, 5), "08:00:00", false, "");
  EXPECT_THAT(copy.listOrder(), ElementsAre(row));
  EXPECT_THAT(copy.tooClose(day(2024, 3, 5), "08:03:00"), ElementsAre(row));

  // Stored after `copy` was read, so a second copy has to be opened to see it. With a single row
  // there is no neighbour to compare companies with.
  store({{"00000001", day(2024, 3, 6), "08:00:00"}});
  const WorkCopy one = open();
  EXPECT_EQ(one.listOrder().size(), 1u);
  EXPECT_FALSE(one.mixedCompanies());
}

TEST_F(AdjustmentCopy, NeighbouringRowsOfAnotherCompanyOrGroupAreToldApart) {
  struct Case {
    const char* empresa2;
    const char* grupo2;
    bool companies, groups;
  } cases[] = {
      {"00001", "00002", false, false},
      {"00009", "00002", true, false},
      {"00001", "00009", false, true},
      {"00009", "00009", true, true},
  };
  for (const auto& c : cases) {
    store({{"00000001", day(2024, 3, 5), "08:00:00"},
           {"00000001", day(2024, 3, 5), "17:00:00", "OK", " ", false, "", c.empresa2, c.grupo2}});
    const WorkCopy copy = open();
    EXPECT_EQ(copy.mixedCompanies(), c.companies) << c.empresa2 << c.grupo2;
    EXPECT_EQ(copy.mixedGroups(), c.groups) << c.empresa2 << c.grupo2;
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive("asiste"));
    // Empties the table between cases, since store() only adds; left in place, the rows of one
    // case would mix companies or groups into the next. Zapping is why the table is opened
    // exclusively.
    t.zap();
  }
}

// The limit is inclusive: 240 s is refused and 241 s is accepted, before as well as after a row.
// It is measured across midnight, so 00:02:00 on the 7th is refused because of 23:58:00 on the
// 6th. The unreadable time on the 9th counts as 00:00:00, which also blocks 23:57:00 the day
// before, 180 s away.
TEST_F(AdjustmentCopy, AnInsertWithinFourMinutesOfAnyRowIsRefusedOncePerRow) {
  store({
      {"00000001", day(2024, 3, 5), "12:00:00"},
      {"00000001", day(2024, 3, 6), "23:58:00"},
      {"00000001", day(2024, 3, 8), "10:00:00", "OK"},
      {"00000001", day(2024, 3, 9), "xx      "},
  });
  WorkCopy copy = open();
  copy.toggle(rowOf(copy, day(2024, 3, 8), "10:00:00")); // red rows still count
  struct Case {
    dbf::Date fecha;
    const char* hora;
    std::size_t refusals;
  } cases[] = {
      {day(2024, 3, 5), "12:04:00", 1}, {day(2024, 3, 5), "11:56:00", 1}, {day(2024, 3, 5), "12:04:01", 0},
      {day(2024, 3, 5), "11:55:59", 0}, {day(2024, 3, 7), "00:02:00", 1}, {day(2024, 3, 7), "00:02:01", 0},
      {day(2024, 3, 8), "10:03:00", 1}, {day(2024, 3, 9), "00:04:00", 1}, {day(2024, 3, 9), "00:04:01", 0},
      {day(2024, 3, 8), "23:57:00", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(copy.tooClose(c.fecha, c.hora).size(), c.refusals) << c.fecha.dtos() << " " << c.hora;

  copy.insert(ana, "01", day(2024, 3, 5), "12:02:00", false, "");
  // 12:01:00 lies a minute from both the stored 12:00:00 and the inserted 12:02:00, so each of
  // them is returned.
  EXPECT_EQ(copy.tooClose(day(2024, 3, 5), "12:01:00").size(), 2u);
}

TEST_F(AdjustmentCopy, TheWorkFilesMirrorTheCopyInTheirFolder) {
  store({{"00000001", day(2024, 3, 5), "17:00:00"}, {"00000001", day(2024, 3, 5), "08:00:00"}});
  WorkCopy copy = open();
  // The flag given as true is what ends up as "T" in ESTADO; inserts made with false leave it
  // blank.
  copy.insert(ana, "01", day(2024, 3, 5), "12:00:00", true, "cita medica");
  const auto temp = dir / "temp";
  copy.writeFiles(temp);

  dbf::Table t = dbf::Table::open(temp / "tasiste.dbf", dbf::exclusive("tasiste"));
  // The order of this list gives the numbers for setOrder: 1 sorts by date and time, and 2 looks a
  // punch up by its key text.
  t.setIndexes({temp / "itasiste.ntx", temp / "itarchivo.ntx"});
  std::vector<std::string> order;
  for (t.goTop(); !t.eof(); t.skip()) order.push_back(t.text("HORA") + t.text("CONTROL") + t.text("ESTADO"));
  // The copy got these as 17:00, 08:00 and 12:00, so the sorted result comes from the index and
  // not from the order of writing.
  EXPECT_THAT(order, ElementsAre("08:00:00OK ", "12:00:00OKT", "17:00:00OK "));
  t.setOrder(2);
  EXPECT_TRUE(t.seek(capture::keyText(day(2024, 3, 5), "12:00:00")));
  EXPECT_EQ(t.text("INCIDENCIA"), "X");
  EXPECT_TRUE(t.logical("LMODIF"));
  EXPECT_EQ(t.trimmedText("NOMBRE"), "ANA PEREZ");

  dbf::Table n = dbf::Table::open(temp / "tincidencia.dbf", dbf::exclusive("tincidencia"));
  n.setIndexes({temp / "itincidencia.ntx"});
  // The note index is searched by the eight date digits followed directly by the time.
  ASSERT_TRUE(n.seek("2024030512:00:00"));
  EXPECT_EQ(n.trimmedText("DESCRIPCIO"), "CITA MEDICA");
  EXPECT_EQ(n.text("TIPO"), "X");
}

// One change of each kind in a single session: a punch added with a note, one annulled, one
// switched off and one left alone. They must come out as one append, one deletion and one
// overwrite.
TEST_F(AdjustmentCopy, AnOperatorsSessionReachesTheTablesAsMade) {
  store({{"00000001", day(2024, 3, 5), "08:00:00"},
         {"00000001", day(2024, 3, 5), "13:00:00"},
         {"00000001", day(2024, 3, 5), "17:30:00"}});
  storeNote("00000001", day(2024, 3, 5), "13:00:00", "SALIDA ALMUERZO");
  WorkCopy copy = open();
  copy.insert(ana, "01", day(2024, 3, 5), "13:45:00", true, "regreso tarde");
  copy.annul(rowOf(copy, day(2024, 3, 5), "13:00:00"));
  copy.toggle(rowOf(copy, day(2024, 3, 5), "17:30:00"));
  const auto result = consolidate(copy);

  EXPECT_EQ(result.appended, 1u);
  EXPECT_EQ(result.deleted, 1u);
  EXPECT_EQ(result.overwritten, 1u);
  // The annulled 13:00 row is gone, the 17:30 row was changed in place and the addition comes
  // last. The untouched 08:00 row still has no operator, which shows it was not rewritten.
  EXPECT_THAT(punches(), ElementsAre("00000001 20240305 08:00:00 OK    [ ]", "00000001 20240305 17:30:00 XX   OPB [ ]",
                                     "00000001 20240305 13:45:00 OK T OPB [ ]"));
  EXPECT_THAT(notes(), ElementsAre("20240305 13:45:00 REGRESO TARDE OPB"));
}

TEST_F(AdjustmentCopy, AnnulmentsAndReinclusionsEndAsTheListShowsThem) {
  store({{"00000001", day(2024, 3, 5), "08:00:00"}, {"00000001", day(2024, 3, 5), "13:00:00"}});
  storeNote("00000001", day(2024, 3, 5), "08:00:00", "TAXI", "X");
  WorkCopy copy = open();
  // Inserted, noted, then annulled: nothing of it may arrive.
  const auto added = copy.insert(ana, "01", day(2024, 3, 6), "08:00:00", false, "nueva");
  copy.annul(added);
  // Annulled then included again: kept, with its note untouched.
  const auto back = rowOf(copy, day(2024, 3, 5), "08:00:00");
  copy.annul(back);
  EXPECT_EQ(copy.punches()[back].acceso, "A");
  // On an annulled row, toggle takes the annulment back and leaves `control` at "OK"; on a live
  // row the same call would switch it to "XX".
  copy.toggle(back);
  EXPECT_EQ(copy.punches()[back].acceso, " ");
  EXPECT_EQ(copy.punches()[back].control, "OK");
  consolidate(copy);

  // The punch that was annulled and included again still counts as changed and gets the operator's
  // name, while its note keeps an empty operator because it was not rewritten.
  EXPECT_THAT(punches(),
              ElementsAre("00000001 20240305 08:00:00 OK   OPB [ ]", "00000001 20240305 13:00:00 OK    [ ]"));
  EXPECT_THAT(notes(), ElementsAre("20240305 08:00:00 TAXI "));
}

TEST_F(AdjustmentCopy, AnAnnulledPunchTakesItsNoteAndUnmarkedNotesAreNotWritten) {
  store({{"00000001", day(2024, 3, 5), "08:00:00"}, {"00000001", day(2024, 3, 5), "13:00:00"}});
  storeNote("00000001", day(2024, 3, 5), "08:00:00", "TAXI");
  WorkCopy copy = open();
  copy.annul(rowOf(copy, day(2024, 3, 5), "08:00:00"));
  // A note of another mark, handed in as changed, still stays out.
  auto changed = copy.changedNotes();
  ASSERT_EQ(changed.size(), 1u);
  capture::NoteRow unmarked = changed[0];
  unmarked.hora = "13:00:00";
  unmarked.tipo = " ";
  changed.push_back(unmarked);
  // The list holds the note that goes with the annulled punch and one with a blank mark. The first
  // leads to a deletion, and the second must not be written although it was handed in as changed.
  const auto result = capture::consolidate(dir.path(), copy.changedPunches(), changed, options("OPB", false));

  EXPECT_EQ(result.notesDeleted, 1u);
  EXPECT_EQ(result.notesWritten, 0u);
  EXPECT_THAT(punches(), ElementsAre("00000001 20240305 13:00:00 OK    [ ]"));
  EXPECT_TRUE(notes().empty());
}

TEST_F(AdjustmentCopy, ANoteSavedOnAPunchIsWrittenUpperCaseWithTheOperator) {
  store({{"00000001", day(2024, 3, 5), "08:00:00"}});
  WorkCopy copy = open();
  // A text of blanks is no note: the call returns false and the punch is not marked as changed.
  EXPECT_FALSE(copy.saveNote(0, "   ", "OPB", "11111111"));
  EXPECT_TRUE(copy.changedPunches().empty());
  EXPECT_TRUE(copy.saveNote(0, "olvido su tarjeta", "OPERADOR123", "11111111"));
  EXPECT_EQ(copy.noteOf(day(2024, 3, 5), "08:00:00").substr(0, 17), "OLVIDO SU TARJETA");
  EXPECT_EQ(copy.punches()[0].incidencia, "X");
  capture::consolidate(dir.path(), copy, "OPERADOR123");
  // The operator's name is cut to the eight characters shown here, "OPERADOR" out of
  // "OPERADOR123".
  EXPECT_THAT(notes(), ElementsAre("20240305 08:00:00 OLVIDO SU TARJETA OPERADOR"));
  dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::shared());
  // The punch was overwritten where it stood, not appended again, and LMODIF is not carried into
  // the table: it marks a change in the copy, not a state of the stored record.
  EXPECT_EQ(t.recCount(), 1u);
  EXPECT_EQ(t.text("INCIDENCIA"), "X");
  EXPECT_FALSE(t.logical("LMODIF"));
}

// The punch table is free and only the note table is held, yet no punch may be written either.
// This needs both tables to be secured before the first write; taking them one after the other
// would leave punches changed without their notes.
TEST_F(AdjustmentCopy, ANoteTableHeldElsewhereStopsTheWholeConsolidation) {
  store({{"00000001", day(2024, 3, 5), "08:00:00"}});
  WorkCopy copy = open();
  copy.insert(ana, "01", day(2024, 3, 5), "17:00:00", false, "tarde");
  copy.annul(0);
  const auto before = punches();
  {
    const testsupport::TableHeldElsewhere held(dir / "incidencia.dbf");
    ASSERT_TRUE(held.held());
    try {
      consolidate(copy);
      FAIL() << "written over a held table";
    } catch (const capture::TableInUse& e) {
      EXPECT_EQ(e.table(), "incidencia");
    }
  }
  EXPECT_EQ(punches(), before);
  EXPECT_TRUE(notes().empty());
  // The same copy goes through once the table is free again.
  consolidate(copy);
  EXPECT_THAT(punches(), ElementsAre("00000001 20240305 17:00:00 OK   OPB [ ]"));
}

// The 08:00 row carries LMODIF from earlier, which must not make this window claim it: it keeps
// OPA as its operator. The insert at 17:00 meets a control punch of the same person and time, and
// has to be appended beside it instead of overwriting it.
TEST_F(AdjustmentCopy, OnlyThisWindowsChangesAreWrittenAndOnlyOverAttendancePunches) {
  store({
      {"00000001", day(2024, 3, 5), "08:00:00", "OK", " ", false, "OPA", "00001", "00002", true},
      {"00000001", day(2024, 3, 5), "17:00:00", "OK", "M", false, "CTL"},
  });
  WorkCopy copy = open();
  copy.insert(ana, "01", day(2024, 3, 5), "17:00:00", false, "");
  const auto result = consolidate(copy);
  EXPECT_EQ(result.appended, 1u);
  EXPECT_EQ(result.overwritten, 0u);
  EXPECT_THAT(punches(),
              ElementsAre("00000001 20240305 08:00:00 OK   OPA [ ]", "00000001 20240305 17:00:00 OK   CTL [M]",
                          "00000001 20240305 17:00:00 OK   OPB [ ]"));

  // And the control side matches control punches only.
  WorkCopy control = open();
  capture::PunchRow row = capture::newPunchRow(ana, day(2024, 3, 5), "17:00:00");
  row.control = "XX";
  row.lmodif = true;
  // With the control option on, the same date and time now picks the "M" row, and the attendance
  // punch just appended stays "OK" under OPB.
  capture::consolidate(dir.path(), {row}, {}, options("OPC", true, false));
  EXPECT_THAT(punches(),
              ElementsAre("00000001 20240305 08:00:00 OK   OPA [ ]", "00000001 20240305 17:00:00 XX   OPC [M]",
                          "00000001 20240305 17:00:00 OK   OPB [ ]"));
}

TEST_F(AdjustmentCopy, TwoStationsAdjustingTwoPersonsAtOnceEachWriteOnlyTheirOwn) {
  // Both persons punched at the same times with notes at the same times, so
  // that a row matched by anything less than its own person's code would
  // land on the other person's punch.
  std::vector<Stored> rows;
  for (const char* code : {"00000001", "00000002"})
    for (const char* hora : {"08:00:00", "13:00:00", "17:00:00"}) rows.push_back({code, day(2024, 3, 5), hora});
  store(rows);
  for (const char* code : {"00000001", "00000002"}) {
    storeNote(code, day(2024, 3, 5), "13:00:00", "ALMUERZO", "X");
    storeNote(code, day(2024, 3, 5), "17:00:00", "SALIDA", "X");
  }

  ScopedEnv env; // no settings file of the person running the tests
  env.set("VELMORA_CONFIG", QByteArray::fromStdString((dir / "velmoralite.ini").string()));
  const fs::path work = dir.path();
  const fs::path cRoot1 = dir / "c1", cRoot2 = dir / "c2";
  const capture::RowOwner beto{"00000002", "11111111", "BETO RUIZ", "00001", "00002"};

  struct Adjustment {
    const fs::path* cRoot;
    const capture::RowOwner* owner;
    const char* added;
    const char* annulled;
    const char* note;
    const char* op;
  };
  // Each station reads its person's copy and writes its work files where its
  // own C: folder puts them, the way the window does on opening.
  const auto prepare = [&](const Adjustment& a) {
    // Called only in the children, so each station has its own value and the parent's environment
    // is not touched. It must be set before the Settings object on the next line reads it.
    qputenv("VELMORA_C_ROOT", QByteArray::fromStdString(a.cRoot->string()));
    const fs::path temp = platform::PathMap(platform::Settings().cRoot().toStdString()).tempFolder();
    WorkCopy copy = WorkCopy::read(work, a.owner->code, first, last);
    copy.insert(*a.owner, "01", day(2024, 3, 5), a.added, false, a.note);
    copy.annul(rowOf(copy, day(2024, 3, 5), a.annulled));
    copy.writeFiles(temp);
    return copy;
  };
  const Adjustment anaSide{&cRoot1, &ana, "13:45:00", "13:00:00", "regreso tarde", "OPA"};
  const Adjustment betoSide{&cRoot2, &beto, "12:30:00", "17:00:00", "cita medica", "OPB"};

  // The first station stops inside its consolidation, at its first write
  // to the working folder with its tables already held, until the parent
  // lets it go on: the second's attempt falls inside the first's work.
  AdjustingStation one([&](AdjustingStation& s) {
    const WorkCopy copy = prepare(anaSide);
    s.tellParent('w');
    if (!s.parentSaysGo()) return 2;
    bool stopped = false;
    // Installed after the copy was prepared, so that writing the work files cannot trigger it. It
    // acts on the first write inside the working folder and `stopped` lets later ones through;
    // without that flag each write would wait for another letter. The error code keeps a path that
    // does not exist from throwing.
    dbf::setFileStepHook([&](dbf::FileStep step, const fs::path& p) {
      std::error_code ec;
      if (stopped || step != dbf::FileStep::Write || !fs::equivalent(p.parent_path(), work, ec)) return;
      stopped = true;
      s.tellParent('h');
      (void)s.parentSaysGo();
    });
    capture::consolidate(work, copy, anaSide.op);
    return 0;
  });
  // The second tries while the first is at work, is turned away untouched,
  // and consolidates the same copy once told to try again.
  AdjustingStation two([&](AdjustingStation& s) {
    const WorkCopy copy = prepare(betoSide);
    s.tellParent('w');
    if (!s.parentSaysGo()) return 2;
    try {
      capture::consolidate(work, copy, betoSide.op);
      return 3; // went through while the other station held the tables
    } catch (const capture::TableInUse&) {}
    s.tellParent('b');
    if (!s.parentSaysGo()) return 2;
    capture::consolidate(work, copy, betoSide.op);
    return 0;
  });

  // The letters fix the sequence. Both copies are read ('w'), the first station stops with the
  // tables held ('h'), the second is turned away ('b'), the first finishes, and only then does the
  // second try again. Waiting for the first one's exit is what makes sure the tables are free for
  // the retry.
  ASSERT_EQ(one.stepReached(), 'w');
  ASSERT_EQ(two.stepReached(), 'w');
  one.go();
  ASSERT_EQ(one.stepReached(), 'h');
  two.go();
  ASSERT_EQ(two.stepReached(), 'b');
  one.go();
  ASSERT_EQ(one.exitCode(), 0);
  two.go();
  ASSERT_EQ(two.exitCode(), 0);

  // Each person ends with two original punches and one new one. Order is not compared here, since
  // the two stations append separately.
  EXPECT_THAT(punches(),
              UnorderedElementsAre("00000001 20240305 08:00:00 OK    [ ]", "00000001 20240305 17:00:00 OK    [ ]",
                                   "00000001 20240305 13:45:00 OK   OPA [ ]", "00000002 20240305 08:00:00 OK    [ ]",
                                   "00000002 20240305 13:00:00 OK    [ ]", "00000002 20240305 12:30:00 OK   OPB [ ]"));
  std::vector<std::string> stored;
  {
    dbf::Table t = dbf::Table::open(dir / "incidencia.dbf", dbf::shared());
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      if (!t.deleted())
        stored.push_back(t.trimmedText("CODPERSONA") + " " + t.text("HORA") + " " + t.trimmedText("DESCRIPCIO") + " " +
                         t.trimmedText("OPERADOR"));
    }
  }
  EXPECT_THAT(stored, UnorderedElementsAre("00000001 17:00:00 SALIDA ", "00000001 13:45:00 REGRESO TARDE OPA",
                                           "00000002 13:00:00 ALMUERZO ", "00000002 12:30:00 CITA MEDICA OPB"));

  // Each station's work files hold its own person's copy, in its own temp
  // folder; none were left in the shared working folder.
  const auto workRows = [](const fs::path& cRoot, const char* table) {
    // Gives an empty list when the file is missing, so an absent work file shows up as a mismatch
    // and not as an exception. Rows are listed without looking at deletion, and the annulled punch
    // is still among them, because an annulment is only a mark in the work copy.
    const fs::path file = platform::PathMap(cRoot).tempFolder() / table;
    std::vector<std::string> out;
    if (!fs::exists(file)) return out;
    dbf::Table t = dbf::Table::open(file, dbf::shared());
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      out.push_back(t.trimmedText("CODPERSONA") + " " + t.text("HORA"));
    }
    return out;
  };
  EXPECT_THAT(workRows(cRoot1, "tasiste.dbf"),
              UnorderedElementsAre("00000001 08:00:00", "00000001 13:00:00", "00000001 17:00:00", "00000001 13:45:00"));
  EXPECT_THAT(workRows(cRoot2, "tasiste.dbf"),
              UnorderedElementsAre("00000002 08:00:00", "00000002 13:00:00", "00000002 17:00:00", "00000002 12:30:00"));
  EXPECT_THAT(workRows(cRoot1, "tincidencia.dbf"),
              UnorderedElementsAre("00000001 13:00:00", "00000001 17:00:00", "00000001 13:45:00"));
  EXPECT_THAT(workRows(cRoot2, "tincidencia.dbf"),
              UnorderedElementsAre("00000002 13:00:00", "00000002 17:00:00", "00000002 12:30:00"));
  EXPECT_FALSE(fs::exists(work / "tasiste.dbf"));
  EXPECT_FALSE(fs::exists(work / "tincidencia.dbf"));
}

// Two copies of the same person are read before either is written, so the second is out of date
// when it consolidates. It must be refused as a whole, with the punches in conflict named, and
// leave the first station's work as it was.
TEST_F(AdjustmentCopy, TwoStationsOnOnePersonNeverUndoEachOther) {
  store({{"00000001", day(2024, 3, 5), "08:00:00"},
         {"00000001", day(2024, 3, 5), "13:00:00"},
         {"00000001", day(2024, 3, 5), "14:00:00"},
         {"00000001", day(2024, 3, 5), "17:00:00"}});
  storeNote("00000001", day(2024, 3, 5), "14:00:00", "ALMUERZO", "X");

  // Both stations read the person before either consolidates; the first
  // annuls two punches, notes a third and adds one at 10:00; the second,
  // crossing it, notes what the first annulled, annuls what the first
  // noted, rewrites the stored note and adds a punch a minute after the
  // first station's.
  const auto station = [&](auto&& work, const char* op, bool expectRefusal) {
    // `work`, `op` and `expectRefusal` are captured by value because the returned function
    // outlives this call; the fixture and helpers outlive it and are taken by reference. The
    // child's code tells the outcome: 2 no go-ahead, 3 written when it should be refused, 4
    // refused unexpectedly, 5 other punches named.
    return [&, work, op, expectRefusal](AdjustingStation& s) {
      WorkCopy copy = open();
      s.tellParent('r');
      if (!s.parentSaysGo()) return 2;
      work(copy);
      try {
        capture::consolidate(dir.path(), copy, op);
      } catch (const capture::ChangedElsewhere& e) {
        if (!expectRefusal) return 4;
        // 08:00 and 13:00 were annulled by the first station, 17:00 got a note from it, and 10:01
        // lies 60 s from the punch it added at 10:00. The note on 14:00 conflicts with nothing and
        // so is not named, but it is not written either.
        const std::vector<std::string> named = {"05/03/2024 08:00:00", "05/03/2024 10:01:00", "05/03/2024 13:00:00",
                                                "05/03/2024 17:00:00"};
        return e.punches() == named ? 0 : 5;
      }
      return expectRefusal ? 3 : 0;
    };
  };
  AdjustingStation stationA(station(
      [&](WorkCopy& copy) {
        copy.annul(rowOf(copy, day(2024, 3, 5), "08:00:00"));
        copy.annul(rowOf(copy, day(2024, 3, 5), "13:00:00"));
        copy.saveNote(rowOf(copy, day(2024, 3, 5), "17:00:00"), "salida temprano", "OPA", "11111111");
        copy.insert(ana, "01", day(2024, 3, 5), "10:00:00", false, "");
      },
      "OPA", false));
  AdjustingStation stationB(station(
      [&](WorkCopy& copy) {
        copy.saveNote(rowOf(copy, day(2024, 3, 5), "08:00:00"), "taxi", "OPB", "11111111");
        copy.saveNote(rowOf(copy, day(2024, 3, 5), "13:00:00"), "banco", "OPB", "11111111");
        copy.annul(rowOf(copy, day(2024, 3, 5), "17:00:00"));
        copy.saveNote(rowOf(copy, day(2024, 3, 5), "14:00:00"), "almuerzo largo", "OPB", "11111111");
        copy.insert(ana, "01", day(2024, 3, 5), "10:01:00", false, "");
      },
      "OPB", true));
  ASSERT_EQ(stationA.stepReached(), 'r');
  ASSERT_EQ(stationB.stepReached(), 'r');
  stationA.go();
  // The first station has to have ended before the second is let go: the refusal wanted here comes
  // from changed rows, not from tables still in use.
  ASSERT_EQ(stationA.exitCode(), 0);
  const auto afterFirst = punches();
  const auto notesAfterFirst = notes();
  stationB.go();
  EXPECT_EQ(stationB.exitCode(), 0) << "3: written over the other's work, 5: other punches named";

  EXPECT_EQ(punches(), afterFirst);
  EXPECT_EQ(notes(), notesAfterFirst);
  EXPECT_THAT(afterFirst, ElementsAre("00000001 20240305 14:00:00 OK    [ ]", "00000001 20240305 17:00:00 OK   OPA [ ]",
                                      "00000001 20240305 10:00:00 OK   OPA [ ]"));
  EXPECT_THAT(notesAfterFirst,
              UnorderedElementsAre("20240305 14:00:00 ALMUERZO ", "20240305 17:00:00 SALIDA TEMPRANO OPA"));
  // Opened again, the second station sees what the first wrote, and its
  // work on that goes through.
  WorkCopy again = open();
  again.saveNote(rowOf(again, day(2024, 3, 5), "14:00:00"), "almuerzo largo", "OPB", "11111111");
  consolidate(again);
  EXPECT_THAT(notes(), UnorderedElementsAre("20240305 14:00:00 ALMUERZO LARGO OPB",
                                            "20240305 17:00:00 SALIDA TEMPRANO OPA"));
}

// Changing a control punch must not let the schedule number held in memory replace the TIPO on
// file. An added punch has no stored type, so it takes the one given to insert.
TEST_F(AdjustmentCopy, AControlPunchKeepsItsStoredTypeAndANewOneTakesTheSchedule) {
  store({{"00000001", day(2024, 3, 5), "09:00:00", "OK", "M"}, {"00000001", day(2024, 3, 5), "15:00:00", "OK", "M"}});
  WorkCopy copy = WorkCopy::read(dir.path(), "00000001", first, last, capture::PunchKind::Control);
  // The view numbers the copy into the roster's schedule in memory.
  for (std::size_t i = 0; i < copy.punches().size(); ++i) copy.setNumbering(i, "11", " ", 1);
  copy.toggle(rowOf(copy, day(2024, 3, 5), "09:00:00")); // excluded
  // Two toggles go to "XX" and back to "OK". The row ends as it began but has been worked on, and
  // its stored type still has to survive.
  for (int i = 0; i < 2; ++i) copy.toggle(rowOf(copy, day(2024, 3, 5), "15:00:00")); // and included again
  copy.insert(ana, "02", day(2024, 3, 5), "16:00:00", false, "");
  capture::consolidate(dir.path(), copy, "OPC");

  dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::shared());
  std::vector<std::string> types;
  for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
    t.go(n);
    types.push_back(t.text("HORA") + " " + t.text("CONTROL") + " " + t.text("TIPO") + " " + t.text("TIPOMARCA"));
  }
  // The stored rows keep "01" in spite of the "11" set in the copy, and the new one has the "02"
  // it was inserted with. Its "M" comes from the copy having been read for control punches, since
  // insert was not told a punch type.
  EXPECT_THAT(types, ElementsAre("09:00:00 XX 01 M", "15:00:00 OK 01 M", "16:00:00 OK 02 M"));
}

} // namespace
