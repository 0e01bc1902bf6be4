/*
 * Drives the roster window as a user would, with a scripted clock and scripted dialogs, and checks
 * both what the grids show and what reaches temptareo.dbf and tareos.dbf. A test queues its
 * expected messages and answers before the action that raises them, and in the order in which they
 * appear. Opening the window creates the work table, or asks whether to keep one that exists, so
 * tests that prepare a work table queue that answer before building the window. The last test goes
 * on to the report window and its printed preview.
 */
#include "schedules/windows/ttareos.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "schedules/rosters.h"
#include "shell/session.h"
#include "support/hide_deleted.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;
using schedules::Ttareos;
using testsupport::Press;
using testsupport::press;

namespace {

// The defaults fall in the same month as the scripted clock.
dbf::Date day(int d, int m = 12, int y = 2026) { return *dbf::Date::fromYmd(y, m, d); }

// The program's title as its start sets it, for as long as a test needs it.
class ScopedApplicationName {
public:
  // The old name is saved in the initialiser, before the body replaces it.
  explicit ScopedApplicationName(const QString& name) : before_(QCoreApplication::applicationName()) {
    QCoreApplication::setApplicationName(name);
  }
  ~ScopedApplicationName() { QCoreApplication::setApplicationName(before_); }
  // Not copyable, since a copy would restore the name a second time when destroyed.
  ScopedApplicationName(const ScopedApplicationName&) = delete;
  ScopedApplicationName& operator=(const ScopedApplicationName&) = delete;

private:
  QString before_;
};

class RosterWindows : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder dir;

  void SetUp() override {
    datastore::registerStandardIndexes();
    // The default period depends on today's date, so the clock is fixed before a window is built.
    scripted.clock().set(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    datastore::createMissingTables(dir.path());
    dbf::Table p = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    // Out of code order and with one blank code, so that the tests can see the window sort its
    // list and leave that person out.
    for (const auto& [code, name] : std::vector<std::pair<const char*, const char*>>{
             {"00000002", "LUIS"}, {"00000001", "ANA"}, {"", "SIN CODIGO"}, {"00000003", "ROSA"}}) {
      p.append();
      p.setText("CODPERSON", code);
      p.setText("NOMPERSON", name);
    }
    dbf::Table h = dbf::Table::open(dir / "horario.dbf", dbf::exclusive());
    // Z0 has one meal time missing, so its times do not pair; it is there to be refused.
    for (const auto& [code, times] : std::vector<std::pair<const char*, schedules::DayTimes>>{
             {"D1", {"08:00", "13:00", "14:00", "17:00"}},
             {"N2", {"22:00", "02:00", "03:00", "06:00"}},
             {"Z0", {"08:00", "00:00", "14:00", "17:00"}}}) {
      schedules::Schedule s;
      s.code = code;
      s.general = times;
      h.append();
      schedules::writeSchedule(h, s, true);
    }
  }

  // The current row is set with NoUpdate so that the selection of several rows just made survives.
  static void selectRows(widgets::ArrayGrid* g, const std::vector<int>& rows) {
    g->selectGridRows(rows);
    g->selectionModel()->setCurrentIndex(g->model()->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
  }
  // Unlike selectRows, this replaces the selection with the one row.
  static void setCurrent(widgets::ArrayGrid* g, int row) {
    g->selectionModel()->setCurrentIndex(g->model()->index(row, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  // Texts are kept at full field width, so blanks show as spaces: a blank day reads "  |     | ".
  // Rows with the same person and date share one entry, and the later record wins.
  std::map<std::string, std::string> rows(const char* file) const {
    dbf::Table t = dbf::Table::open(dir / file, dbf::shared());
    std::map<std::string, std::string> out;
    for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
      t.go(n);
      if (!t.deleted())
        out[t.text("CODPERSON") + " " + t.date("FECHA").dtos()] = t.text("HORARIO") + "|" + t.text("HORAS") + "|" + t.text("ESTADO");
    }
    return out;
  }
};

TEST_F(RosterWindows, ProgramApplyConsolidateAndWithdraw) {
  Ttareos w;
  EXPECT_EQ(w.apersonal->rows().size(), 3u); // the person without a code is left out
  EXPECT_EQ(w.apersonal->row(0)[0].toString(), QStringLiteral("00000001"));
  // One month back from the clock's date, both ends included: 14 days of November and 17 of
  // December.
  ASSERT_EQ(w.programming().size(), 31u); // 17 November to 17 December
  EXPECT_EQ(w.aTareos->row(0)[1].toString(), QStringLiteral("Mar"));
  EXPECT_TRUE(fs::exists(dir / "temptareo.dbf"));
  EXPECT_EQ(w.oT[0]->time(), QTime(8, 0)); // the first schedule's times

  // A schedule onto the chosen days; one that pairs to nothing is refused.
  selectRows(w.aTareos, {0, 1, 2});
  // The third schedule, Z0. Its refusal must leave the chosen days blank.
  setCurrent(w.aHorarios, 2);
  scripted.dialogs().expectInformation(QStringLiteral("Horario Incorrecto "), QStringLiteral("Ajuste este Horario "));
  w.fasignar();
  EXPECT_TRUE(w.programming()[0].blank());
  setCurrent(w.aHorarios, 0);
  selectRows(w.aTareos, {0, 1, 2});
  w.fasignar();
  EXPECT_EQ(w.programming()[2].schedule, "D1");
  EXPECT_EQ(w.programming()[2].hours, "08:00");
  EXPECT_TRUE(w.programming()[3].blank());
  // Times typed by hand onto the current day.
  setCurrent(w.aTareos, 4);
  w.oT[0]->setTime(QTime(10, 0));
  // Both meal times at zero mean no meal break, so 10:00 to 16:00 gives 06:00. One alone would not
  // pair.
  w.oT[1]->setTime(QTime(0, 0));
  w.oT[2]->setTime(QTime(0, 0));
  w.oT[3]->setTime(QTime(16, 0));
  w.oAplicarHorario->click();
  EXPECT_EQ(w.programming()[4].schedule, "**");
  EXPECT_EQ(w.programming()[4].hours, "06:00");
  // Takes the D1 times off 18 and 19 November again; the 18th is checked as a blank row further
  // down.
  selectRows(w.aTareos, {1, 2});
  w.oLimpiar->click();
  EXPECT_TRUE(w.programming()[1].blank());

  // Onto two persons; twice gives the same rows. The closing message bears
  // the program's title, not the version text.
  shell::session().CVERSION = "Velmora 2.0.0.19 ";
  const ScopedApplicationName title(QStringLiteral("velmoralite"));
  for (int run = 0; run < 2; ++run) {
    // ANA and ROSA, the first and third in code order. LUIS, between them, must get no rows.
    selectRows(w.apersonal, {0, 2});
    scripted.dialogs().expectInformation(QStringLiteral("Proceso finalizado"), QStringLiteral("velmoralite"));
    press(w.oHeader, QStringLiteral("Aplicar tareo"), Press::DoubleClick);
  }
  auto temp = rows("temptareo.dbf");
  EXPECT_EQ(temp.size(), 62u);
  EXPECT_EQ(temp["00000001 20261117"], "D1|08:00| ");
  EXPECT_EQ(temp["00000003 20261121"], "**|06:00| ");
  EXPECT_EQ(temp["00000003 20261118"], "  |     | ");
  EXPECT_EQ(temp.count("00000002 20261117"), 0u);

  press(w.oHeader, QStringLiteral("Consolidar Tareo"));
  // The roster table starts out empty, so after consolidation it equals the work table.
  EXPECT_EQ(rows("tareos.dbf"), temp);
  press(w.oHeader, QStringLiteral("Consolidar Tareo"));
  EXPECT_EQ(rows("tareos.dbf"), temp);

  // Withdrawal needs the review mode.
  setCurrent(w.apersonal, 2);
  // Outside review the button only informs; the 31 rows checked after the real withdrawal belong
  // to ANA.
  scripted.dialogs().expectInformation(QStringLiteral("Solo se puede retirar"), QStringLiteral("Aviso "));
  press(w.oHeader, QStringLiteral("Retirar de Tareo"));
  press(w.oHeader, QStringLiteral("Revisar"));
  EXPECT_TRUE(w.oProgramacion->isHidden());
  EXPECT_EQ(w.oRevision->rows().size(), 31u);
  // Two separate consents: the first removes the person's rows from the work table, the second
  // marks her rows in the roster table with X.
  scripted.dialogs()
      .answerQuestion(true, QStringLiteral("Desea retirar a esta persona de la Seleccion de Horarios"))
      .answerQuestion(true, QStringLiteral("Desea revisar tambien el Archivo Principal"));
  press(w.oHeader, QStringLiteral("Retirar de Tareo"));
  EXPECT_TRUE(w.oRevision->rows().empty());
  EXPECT_EQ(rows("temptareo.dbf").size(), 31u);
  const auto main = rows("tareos.dbf");
  EXPECT_EQ(main.at("00000003 20261121"), "**|06:00|X");
  // The other person's rows keep their empty mark.
  EXPECT_EQ(main.at("00000001 20261117"), "D1|08:00| ");
  press(w.oHeader, QStringLiteral("Programar"));
  EXPECT_FALSE(w.oProgramacion->isHidden());
  EXPECT_TRUE(w.oRevision->isHidden());
}

TEST_F(RosterWindows, APersonMarkedDeletedIsListedUnlessDeletedRecordsAreHidden) {
  {
    dbf::Table p = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    p.append();
    // The highest code, so the person comes last in the list when shown at all.
    p.setText("CODPERSON", "00000004");
    p.setText("NOMPERSON", "DADO DE BAJA");
    p.deleteRecord();
  }
  for (const bool hidden : {false, true}) {
    testsupport::HideDeleted hide(hidden);
    // The first pass left temptareo.dbf in the folder, so the second window asks about it and
    // needs an answer queued.
    if (hidden) scripted.dialogs().answerQuestion(false); // the first window's work table is not kept
    Ttareos w;
    std::vector<QString> codes;
    for (const auto& row : w.apersonal->rows()) codes.push_back(row[0].toString());
    EXPECT_EQ(codes.size(), hidden ? 3u : 4u) << hidden;
    EXPECT_EQ(codes.back() == QStringLiteral("00000004"), !hidden) << hidden;
  }
}

TEST_F(RosterWindows, AKeptWorkTableGivesThePeriodItsDates) {
  {
    schedules::RosterWork work(dir.path());
    work.rebuild(day(1), day(31));
    auto days = schedules::blankDays(day(3), day(9));
    // Times go to 3 and 9 December alone, but apply also stores the five blank days between them,
    // which makes the seven rows counted below.
    schedules::assignTimes(days, {0, 6}, {"08:00", "13:00", "14:00", "17:00"}, "D1");
    work.apply("00000001", days);
  }
  scripted.dialogs().answerQuestion(true, QStringLiteral("Existe un Archivo de Programacion de Horarios "));
  Ttareos w;
  // The dates come from the rows in the work table, 3 to 9 December, and not from the month it was
  // rebuilt for.
  EXPECT_EQ(w.ofechaini->date(), QDate(2026, 12, 3));
  EXPECT_EQ(w.oFechafin->date(), QDate(2026, 12, 9));
  EXPECT_EQ(w.programming().size(), 31u); // still the default days
  EXPECT_EQ(rows("temptareo.dbf").size(), 7u);
  setCurrent(w.apersonal, 0);
  w.feditatareo(); // her days within the default ones
  // Position 16 counted from 17 November: 13 days reach the 30th and three more the 3rd.
  EXPECT_EQ(w.programming()[16].schedule, "D1"); // 3 December
  EXPECT_TRUE(w.programming()[17].blank());

  // A new period, not keeping the work table: rebuilt from the roster table.
  w.ofechaini->setDate(QDate(2026, 12, 1));
  w.oFechafin->setDate(QDate(2026, 12, 5));
  // This prompt writes "Un" with a capital, unlike the one asked when the window opens.
  scripted.dialogs().answerQuestion(false, QStringLiteral("Existe Un Archivo de Programacion de Horarios "));
  w.oAplicarPeriodo->click();
  EXPECT_EQ(w.programming().size(), 5u);
  // The roster table has no rows here, so a rebuilt work table is empty.
  EXPECT_TRUE(rows("temptareo.dbf").empty());
}

TEST_F(RosterWindows, TheReportPrintsItsGridAndAtMost35Days) {
  {
    schedules::RosterWork work(dir.path());
    work.rebuild(day(1), day(31));
    // 1 November to 10 December is 40 days, five more than a page takes. Positions 0 and 39, the
    // first and last day, get D1.
    auto days = schedules::blankDays(day(1, 11), day(10));
    schedules::assignTimes(days, {0, 39}, {"08:00", "13:00", "14:00", "17:00"}, "D1");
    work.apply("00000002", days);
  }
  // Keeps the prepared work table when the window opens.
  scripted.dialogs().answerQuestion(true);
  int shown = 0;
  // The callback receives the report window, so its checks run while the button press is being
  // handled. A failed ASSERT in it leaves the callback, not the test.
  Ttareos w(nullptr, [&](schedules::tProgramacion& r) {
    ++shown;
    EXPECT_EQ(r.windowTitle(),
              QStringLiteral("Listado de Programacion de Horarios comprendido entre el 01/11/2026 y el 10/12/2026"));
    // No preview is queued at this point, since none may appear before a grid has been built.
    r.fimprimir(); // nothing built yet: nothing printed
    r.oHeader->button(r.oHeader->indexOf(QStringLiteral("Proc- Horarios")))->click();
    ASSERT_NE(r.oProgramacion, nullptr);
    EXPECT_EQ(r.atitulos.size(), 40u);
    // Code and name take the first two columns, so column 2 is 1 November.
    EXPECT_EQ(r.oProgramacion->row(0)[2].toString(), QStringLiteral("D1"));
    scripted.dialogs().expectPreview();
    r.oHeader->button(r.oHeader->indexOf(QStringLiteral("Impresion")))->click();
  });
  press(w.oHeader, QStringLiteral("Listado"));
  // Proves that the callback ran, and with it the checks inside.
  EXPECT_EQ(shown, 1);
  const auto& all = scripted.dialogs().shown();
  // Stops the test here if no dialog was recorded, because back() on an empty list is undefined.
  ASSERT_FALSE(all.empty());
  const auto& preview = all.back();
  ASSERT_EQ(preview.kind, platform::ScriptedDialogs::Kind::Preview);
  ASSERT_FALSE(preview.pages.empty());
  const QString page = preview.pages.front().join(QStringLiteral("\n"));
  EXPECT_TRUE(page.contains(QStringLiteral("LISTADO DE PROGRAMACION DE HORARIOS"))) << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("LUIS")));
  QStringList headings;
  for (const QString& line : preview.pages.front())
    if (line.startsWith(QStringLiteral("Codigo Nombre"))) headings = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // The two words Codigo and Nombre plus 35 day numbers. Counting from 1 November, the 35th day is
  // 5 December.
  ASSERT_EQ(headings.size(), 2 + 35) << page.toStdString();
  EXPECT_EQ(headings.back(), QStringLiteral("05")); // 5 December, the 35th day
  EXPECT_EQ(page.count(QStringLiteral("D1")), 1);   // 10 December is on screen only
}

} // namespace
