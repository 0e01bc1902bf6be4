/*
 * Runs the clock import windows from end to end inside a temporary world and compares what reaches
 * the grid, the labels and asiste.dbf. A test writes a log or export under `memoria`, queues the
 * dialog answer, and presses the header's "Importar" and then "Procesar", the way a user would.
 * Reading fills the window's grid, and processing turns the grid into records, so the two halves
 * are checked apart. Answers and expected notices must be queued before the press that triggers
 * them. Stored records are read back in record order, which lets the expected lists also pin the
 * order of appending.
 */
#include "capture/windows/timportar.h"
#include "capture/windows/timportarreloji.h"
#include "capture/windows/timportarusb.h"

#include "datastore/datesettings.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "support/clock_env.h"
#include "support/hide_deleted.h"
#include "support/other_station.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using clocktest::address;

// A line of a clock's USB log: the user number right-aligned in nine
// characters, a tab, the date and time, and the fields the import ignores.
std::string usbLine(const char* id, const char* date, const char* time) {
  // A line with a ten-character date and an eight-character time takes 9+1+10+1+8+8+2 = 39
  // characters, well inside the buffer; snprintf would cut anything longer instead of overrunning
  // it.
  char b[96];
  std::snprintf(b, sizeof b, "%9s\t%s %s\t1\t0\t1\t0\r\n", id, date, time);
  return b;
}

// Fixture with a working folder holding empty standard tables, one control clock and three
// persons. Tests rely on who is there: codes 7 and 12 are active, 8 is inactive, and numbers such
// as 55 and 99 belong to nobody.
class ImportWindow : public testsupport::ScriptedTest {
protected:
  // Must stay declared ahead of `work` and `memory`, since members are initialised in declaration
  // order and both paths are taken from it.
  clocktest::ClockEnv world;
  fs::path work = world.work;
  fs::path memory = world.dir / "memoria";

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(work);
    fs::create_directories(memory);
    {
      // The inner block ends this exclusive hold on user020.dat before a window or a test needs
      // the table.
      dbf::Table s = dbf::Table::open(work / "user020.dat", dbf::exclusive());
      s.go(3); // slot 3 takes control punches
      s.setLogical("I16", true);
    }
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    for (const auto& [code, dni, active] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"00000007", "40000007", "S"}, {"00000008", "40000008", "N"}, {"00000012", "40000012", "S"}}) {
      p.append();
      p.setText("CODPERSON", code);
      p.setText("DNIPERSON", dni);
      p.setText("NOMPERSON", std::string("PERSONA ") + code);
      p.setText("ACTIVO", active);
    }
  }

  // The stream is a temporary, so it is flushed and closed before the path is returned. Binary
  // mode keeps the CR LF pairs and a trailing 0x1A as given, and a name used twice replaces the
  // earlier file.
  fs::path file(const std::string& name, const std::string& bytes) const {
    const fs::path f = memory / name;
    std::ofstream(f, std::ios::binary) << bytes;
    return f;
  }

  // Appends a punch in December 2026 straight to the table. EQUIPO and TIPOMARCA are not set, so
  // in punches() such a row shows blanks where an imported one shows its clock, as in "08:00:00
  // " against "08:05:00 1 ".
  void punch(const char* code, int day, const char* hora, const char* control = "", bool deleted = false) const {
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSONA", code);
    t.setDate("FECHA", *dbf::Date::fromYmd(2026, 12, day));
    t.setText("HORA", hora);
    t.setText("CONTROL", control);
    if (deleted) t.deleteRecord();
  }

  // The punches stored, live and deleted ones, in record order.
  std::vector<std::string> punches() const {
    // Overrides the switch a test may have set, so that deleted rows are listed too, marked with "
    // *". Fields are not trimmed: after the time come a separator, one character of EQUIPO and one
    // of TIPOMARCA.
    const testsupport::HideDeleted all(false);
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::shared());
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      out.push_back(t.text("CODPERSONA") + " " + t.date("FECHA").dtos() + " " + t.text("HORA") + " " +
                    t.text("EQUIPO") + t.text("TIPOMARCA") + (t.deleted() ? " *" : ""));
    }
    return out;
  }

  // The answer is queued first because the file dialog is opened, and has to be answered, while
  // the press is still running.
  void read(capture::ImportFrame& w, const fs::path& f) {
    scripted.dialogs().answerOpenFile(QString::fromStdString(f.string()));
    testsupport::press(w.oHeader1, QStringLiteral("Importar"));
  }

  // Queues the completion notice with its exact wording, stray blanks included, and then presses
  // the button. A run that ends in another notice has to press "Procesar" itself.
  void process(capture::ImportFrame& w) {
    scripted.dialogs().expectInformation(
        QStringLiteral("Se han generado las Marcas de Asistencia , Se han Omitido las duplicadas "),
        QStringLiteral("Proceso Completado"));
    testsupport::press(w.oHeader1, QStringLiteral("Procesar"));
  }
};

TEST_F(ImportWindow, AUsbLogCountsItsLinesAndWhatWasLeftOut) {
  std::string bytes;
  // Even turns give user 12 and odd ones user 7, at 01:00:00 up to 08:00:00. The first grid row is
  // therefore person 12 at 01:00:00, and the punches lie an hour apart, too far to be taken as
  // duplicates.
  for (int i = 0; i < 8; ++i) {
    const std::string hora = "0" + std::to_string(i + 1) + ":00:00";
    bytes += usbLine(i % 2 ? "7" : "12", "2026-12-01", hora.c_str());
  }
  bytes += usbLine("55", "2026-12-01", "10:00:00");         // nobody
  // The end-of-file byte after the last line must not count as a line: 8 good lines and 2 bad ones
  // have to give a total of 10, not 11.
  bytes += usbLine("7", "2026-02-30", "10:00:00") + "\x1A"; // no such day
  capture::Timportarusb w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Importar desde USB"));
  read(w, file("1_attlog.dat", bytes));
  EXPECT_EQ(w.oLabel2->text(), QStringLiteral("Total de Marcas grabadas     10"));
  EXPECT_EQ(w.oLabel3->text(), QStringLiteral("Total de Marcas aprobadas     8"));
  EXPECT_TRUE(w.leftOut->text().endsWith(QStringLiteral(": 1"))) << w.leftOut->text().toStdString();
  EXPECT_EQ(w.oLabel1->text(), QStringLiteral("Importacion finalizada"));
  EXPECT_TRUE(w.oMemo1->toPlainText().contains(QStringLiteral("2026-02-30"))); // the whole file
  ASSERT_EQ(w.oRegistro->rows().size(), 8u);
  const auto& first = w.oRegistro->rows()[0];
  EXPECT_EQ((QStringList{first[0].toString(), first[1].toString(), first[2].toString(), first[3].toString(),
                         first[4].toString()}),
            (QStringList{"00000012", "40000012", "2026-12-01", "01:00:00", "1"}));
  // The clock number comes from the digit that begins the file name. Slot 1 was not marked for
  // control punches in SetUp, so the type flag stays off.
  EXPECT_EQ(w.nreloj, 1);
  EXPECT_FALSE(w.ltipomarca);

  // A second file adds to the grid; the approved count is the grid's.
  read(w, file("2_attlog.dat", usbLine("7", "2026-12-02", "08:00:00")));
  EXPECT_EQ(w.oLabel2->text(), QStringLiteral("Total de Marcas grabadas      1"));
  EXPECT_EQ(w.oLabel3->text(), QStringLiteral("Total de Marcas aprobadas     9"));

  // A dialog cancelled reads nothing and changes nothing.
  scripted.dialogs().answerOpenFile(QString());
  testsupport::press(w.oHeader1, QStringLiteral("Importar"));
  EXPECT_EQ(w.oRegistro->rows().size(), 9u);
  EXPECT_EQ(w.oLabel1->text(), QStringLiteral("Importacion finalizada"));
  EXPECT_EQ(w.oLabel3->text(), QStringLiteral("Total de Marcas aprobadas     9"));
  // A file that cannot be read is said so, and nothing changes either.
  scripted.dialogs().answerOpenFile(QString::fromStdString((memory / "no-existe.dat").string()));
  scripted.dialogs().expectInformation(QStringLiteral("No se pudo leer el archivo"), QStringLiteral("Aviso "));
  testsupport::press(w.oHeader1, QStringLiteral("Importar"));
  EXPECT_EQ(w.oRegistro->rows().size(), 9u);
  EXPECT_EQ(w.oLabel1->text(), QStringLiteral("Importacion finalizada"));
  // The dialog opened where the file read last lies.
  const auto& shown = scripted.dialogs().shown();
  // The last entry is the notice about the unreadable file, so the open dialog before it sits at
  // size() - 2. The size is checked first because that unsigned subtraction would wrap on a
  // shorter list.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2].text, QString::fromStdString(memory.string()));

  process(w);
  EXPECT_EQ(punches().size(), 9u);
  // Closing asks nothing.
  w.show();
  testsupport::press(w.oHeader1, QStringLiteral("Salir"));
  EXPECT_FALSE(w.isVisible());
}

TEST_F(ImportWindow, TheFileDialogShowsTheClocksFilesAndTheDownloadsCopies) {
  const capture::Timportarusb w;
  const QString filter = w.oDataFile.filter;
  // Takes the text between the first pair of parentheses and splits it at blanks, so the test
  // expects the filter to keep its patterns in a single group.
  const auto open = filter.indexOf('('), close = filter.indexOf(')');
  const QStringList patterns = filter.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts);
  // The match is case sensitive and covers the whole name, so "1_attlog.DAT" and the lower-case
  // ".dat" copies must both be covered by the patterns themselves, whatever the platform's file
  // system does.
  const auto shown = [&](const QString& name) {
    for (const QString& p : patterns)
      if (QRegularExpression::fromWildcard(p, Qt::CaseSensitive).match(name).hasMatch()) return true;
    return false;
  };
  for (const char* name : {"1_attlog.DAT", "1bak20261201-18-05.dat", "1bak20261201-18-05-2.dat"})
    EXPECT_TRUE(shown(QString::fromLatin1(name))) << name;
  EXPECT_FALSE(shown(QStringLiteral("export.csv")));
}

// Runs the same import with deleted records shown and hidden, because a duplicate check that
// skipped deleted rows would bring an annulled punch back. The records expected are identical in
// both passes.
TEST_F(ImportWindow, ProcesarStoresEachNewPunchOnceWhateverTheSwitch) {
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "deleted records hidden" : "deleted records shown");
    // The table goes together with its index, so that the second pass starts with a new, matching
    // pair and not with the rows left by the first.
    for (const char* f : {"asiste.dbf", "iasiscod.ntx"}) fs::remove(work / f);
    datastore::createMissingTables(work);
    punch("00000007", 1, "08:00:00");
    punch("00000007", 2, "08:00:00");
    punch("00000007", 3, "12:00:00", "XX");                 // voided
    punch("00000007", 4, "18:00:00", "", /*deleted=*/true); // annulled, not yet packed
    const testsupport::HideDeleted hide(hidden);
    const std::string bytes = usbLine("7", "2026-12-01", "08:05:00")     // 300 s: a punch of its own
                              + usbLine("7", "2026-12-02", "08:04:59")   // 299 s: the same punch
                              + usbLine("7", "2026-12-03", "12:00:00")   // the voided one again
                              + usbLine("7", "2026-12-04", "18:00:00")   // the annulled one again
                              + usbLine("8", "2026-12-01", "08:00:00")   // inactive
                              + usbLine("12", "2026-12-05", "08:04:00")  // two of one code: the file's
                              + usbLine("12", "2026-12-05", "08:00:00"); // first one is kept
    const fs::path log = file("1_attlog.dat", bytes);
    capture::Timportarusb w;
    read(w, log);
    read(w, log); // twice: every row twice in the grid
    // Two readings of 7 lines make 14 rows, which shows that inactive person 8 does enter the grid
    // and is dropped only by "Procesar".
    EXPECT_EQ(w.oRegistro->rows().size(), 14u);
    process(w);
    process(w); // the grid's sort turns, and nothing is new
    // The four seeded rows are unchanged and two are added. 08:05:00 is 300 s after 08:00:00 and
    // counts as new, while 08:04:59 is 299 s after and does not. For person 12 the two times are
    // 240 s apart, so the one that comes first in the file stays, although it is the later hour.
    EXPECT_EQ(punches(), (std::vector<std::string>{"00000007 20261201 08:00:00   ", "00000007 20261202 08:00:00   ",
                                                   "00000007 20261203 12:00:00   ", "00000007 20261204 18:00:00    *",
                                                   "00000007 20261201 08:05:00 1 ", "00000012 20261205 08:04:00 1 "}));
    EXPECT_EQ(w.oLabel1->text(), QStringLiteral("Ingresando Al Sistema la Importacion "));
  }
}

// The window's flag follows the file read last and is off by the time "Procesar" runs, yet the row
// from clock 3 is still stored with "M". The clock and type must therefore travel with each grid
// row.
TEST_F(ImportWindow, EachFilesPunchesAreTypedByTheirOwnClock) {
  capture::Timportarusb w;
  read(w, file("3_attlog.dat", usbLine("7", "2026-12-01", "08:00:00")));
  EXPECT_TRUE(w.ltipomarca);
  read(w, file("1_attlog.dat", usbLine("7", "2026-12-01", "17:00:00")));
  EXPECT_FALSE(w.ltipomarca);
  // Sets the shared date settings back to their defaults, so that the values checked below are not
  // leftovers of an earlier test.
  datastore::dateSettings() = datastore::DateSettings{};
  process(w);
  // "Procesar" leaves the dates as the weekday routine does.
  EXPECT_TRUE(datastore::dateSettings().dayFirst);
  EXPECT_TRUE(datastore::dateSettings().century);
  EXPECT_EQ(datastore::dateSettings().epoch, 1950);
  EXPECT_EQ(punches(), (std::vector<std::string>{"00000007 20261201 08:00:00 3M", "00000007 20261201 17:00:00 1 "}));
}

TEST_F(ImportWindow, APunchTableHeldElsewhereStopsTheRunWithANotice) {
  capture::Timportarusb w;
  read(w, file("1_attlog.dat", usbLine("7", "2026-12-01", "08:00:00")));
  {
    // Held only within this block; the later calls to punches() and process() need the table free
    // again.
    const testsupport::TableHeldElsewhere other(work / "asiste.dbf");
    ASSERT_TRUE(other.held());
    scripted.dialogs().expectInformation(QStringLiteral("asiste"), QStringLiteral("Aviso "));
    testsupport::press(w.oHeader1, QStringLiteral("Procesar"));
  }
  EXPECT_TRUE(punches().empty());
  // Once it is free, the same grid is stored.
  process(w);
  EXPECT_EQ(punches().size(), 1u);
}

// Two of the five rows may stay. The third pairs person 12's code with person 7's DNI, the fourth
// has "4000001", which is only the beginning of 40000012 and would pass a prefix match, and the
// fifth falls on 31 November.
TEST_F(ImportWindow, AMonitoringExportTakesTheRowsWhoseDniAndCodeAreOnePersons) {
  const std::string heading = "\"Reloj\";\"Nombre\";\"Fecha\";\"Estado\";\"Codigo\";\"Dni\";\r\n";
  const std::string bytes = heading + "\"4\";\"PERSONA\";\"01/12/2026 08:00:00\";\"E\";\"00000007\";\"40000007\";\r\n"
                                      "\"4\";\"PERSONA\";\"01/12/2026 08:03:00\";\"E\";\"00000007\";\"40000007\";\r\n"
                                      "\"4\";\"PERSONA\";\"02/12/2026 08:00:00\";\"E\";\"00000012\";\"40000007\";\r\n"
                                      "\"4\";\"PERSONA\";\"02/12/2026 08:00:00\";\"E\";\"00000012\";\"4000001\";\r\n"
                                      "\"4\";\"PERSONA\";\"31/11/2026 08:00:00\";\"E\";\"00000007\";\"40000007\";\r\n";
  const fs::path csv = file("monitor.csv", bytes);
  capture::Timportar w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Importar desde Monitor Report"));
  read(w, csv);
  EXPECT_EQ(w.oLabel1->text(), QStringLiteral("Importacion finalizada"));
  ASSERT_EQ(w.oRegistro->rows().size(), 2u);
  const auto& first = w.oRegistro->rows()[0];
  EXPECT_EQ((QStringList{first[0].toString(), first[1].toString(), first[2].toString(), first[3].toString(),
                         first[4].toString()}),
            (QStringList{"00000007", "40000007", "01/12/2026", "08:00:00", "04"}));
  EXPECT_TRUE(w.leftOut->text().contains(QStringLiteral("no validos: 1;"))) << w.leftOut->text().toStdString();
  EXPECT_TRUE(w.leftOut->text().endsWith(QStringLiteral("DNI: 1"))) << w.leftOut->text().toStdString();
  {
    dbf::Table r = dbf::Table::open(work / "rjregistro.dbf", dbf::exclusive());
    // Reading leaves the rows in the grid: the table is there with its index, but holds no record.
    EXPECT_EQ(r.recCount(), 0u);
    r.setIndexes({work / "irjhdata.ntx"});
    EXPECT_EQ(r.indexExpression(), "codigo+dtos(fecha)+hora");
  }
  process(w);
  read(w, csv);
  process(w);
  // The two accepted rows are 180 s apart, so one punch is stored, and reading and processing the
  // same export again adds nothing.
  EXPECT_EQ(punches(), (std::vector<std::string>{"00000007 20261201 08:00:00   "}));
}

// The download's copy of a clock's log brings the clock's punches back after
// the clock was cleared, each as the clock gave it.
TEST_F(ImportWindow, ADownloadsCopyRestoresItsPunches) {
  world.registerBuiltComponent();
  {
    // Slot 3 has to carry the address the emulator listens on below, otherwise the download window
    // would not reach it.
    dbf::Table s = dbf::Table::open(work / "user020.dat", dbf::exclusive());
    s.go(3);
    s.setText("I5", "e");
    s.setText("I6", address(3).toStdString());
  }
  clockemu::Emulator::Options o;
  o.address = address(3);
  o.usbFolder = clocktest::qs(world.dir / "usb");
  o.machine = 3;
  o.tft = true;
  // User 99 has no person on file, so the clock delivers four punches of which three can be
  // stored.
  for (const auto& [id, time] : std::vector<std::pair<QString, QString>>{{"7", "2026-12-01 08:00:00"},
                                                                         {"7", "2026-12-01 17:00:00"},
                                                                         {"12", "2026-12-01 08:00:00"},
                                                                         {"99", "2026-12-01 08:10:00"}})
    o.state.log.push_back({id, 1, 0, time, 0});
  clockemu::Emulator clock(o);

  // The punch table and its index are saved and put back as a pair; an index from another moment
  // would not match the table's records.
  const fs::path before = world.dir / "antes";
  fs::create_directories(before);
  for (const char* f : {"asiste.dbf", "iasiscod.ntx"}) fs::copy_file(work / f, before / f);
  const auto restoreBefore = [&] {
    for (const char* f : {"asiste.dbf", "iasiscod.ntx"})
      fs::copy_file(before / f, work / f, fs::copy_options::overwrite_existing);
  };

  std::vector<std::string> downloaded;
  fs::path copy;
  {
    capture::Timportarreloji d;
    d.setClockTimeouts(3000, 3000);
    // The boxes are counted from zero, so this one is slot 3.
    d.oReloj[2]->setChecked(true);
    d.oBorrar->setChecked(true);
    testsupport::press(d.oHeader1, QStringLiteral("Importar"));
    // The clock's own log is gone from here on, which leaves the copy in the working folder as the
    // source for the rest of the test.
    EXPECT_TRUE(clock.state().log.empty());
    // Finds the copy by its beginning, the clock number followed by "bak"; rfind with position 0
    // tests for a prefix.
    for (const auto& e : fs::directory_iterator(work))
      if (e.path().filename().string().rfind("3bak", 0) == 0) copy = e.path();
    ASSERT_FALSE(copy.empty());
    scripted.dialogs().expectInformation(QStringLiteral("Se han generado"));
    testsupport::press(d.oHeader1, QStringLiteral("Procesar"));
    downloaded = punches();
  }
  // The same punches, whatever order each run appended them in.
  const auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  ASSERT_EQ(sorted(downloaded),
            (std::vector<std::string>{"00000007 20261201 08:00:00 3M", "00000007 20261201 17:00:00 3M",
                                      "00000012 20261201 08:00:00 3M"}));

  // Takes the table back to its state before the download, so that the punches found next can only
  // have come from the copy.
  restoreBefore();
  capture::Timportarusb w;
  read(w, copy);
  EXPECT_EQ(w.oLabel2->text(), QStringLiteral("Total de Marcas grabadas      4"));
  EXPECT_EQ(w.oLabel3->text(), QStringLiteral("Total de Marcas aprobadas     3"));
  process(w);
  EXPECT_EQ(sorted(punches()), sorted(downloaded));
  // Reads into the same window, so the grid now holds the three punches twice on top of their
  // being stored already.
  read(w, copy);
  process(w);
  EXPECT_EQ(sorted(punches()), sorted(downloaded)); // nothing twice

  // User 99 had nobody when the clock was read; once the person is on file,
  // the copy gives that punch too, and only that one.
  {
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    p.append();
    p.setText("CODPERSON", "00000099");
    p.setText("NOMPERSON", "NUEVO");
    p.setText("ACTIVO", "S");
  }
  capture::Timportarusb again;
  read(again, copy);
  process(again);
  auto expected = sorted(downloaded);
  // Appending keeps the list sorted, because 00000099 is the highest code in it.
  expected.push_back("00000099 20261201 08:10:00 3M");
  EXPECT_EQ(sorted(punches()), expected);
}

} // namespace
