/*
 * Runs the roster window and its MySQL access against a real scratch MariaDB server that the whole
 * suite shares. Before each test the fixture points the environment settings at that server,
 * empties the roster table and refills the schedules. A test sets the person, schedule and period
 * and shows the window, which reads stored rosters or offers to build a new cycle. Connection and
 * query errors go to a chooser that records the message and returns a scripted answer, so failures
 * can be followed without an operator.
 */
#include "schedules/windows/mysqldata.h"
#include "schedules/windows/rosterpreview.h"

#include "platform/errorform.h"
#include "platform/errorsys.h"
#include "support/mariadb.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"

#include <QFile>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using schedules::MySqlData;
using schedules::Tareos;

namespace {

QByteArray b(const std::string& s) { return QByteArray::fromStdString(s); }

// Turns a whole row into display text, including the cells that lie beyond the grid's headings.
QStringList texts(const widgets::GridRow& row) {
  QStringList out;
  for (const QVariant& v : row) out << widgets::gridText(v);
  return out;
}

QString readAll(const fs::path& file) {
  QFile f(QString::fromStdString(file.string()));
  // A file that cannot be opened gives an empty text. Tests that look for something in the log
  // therefore fail when no log was written.
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Two schedules whose every column differs, so that a column read from the
// wrong place shows.
const char* const kSchedules =
    "INSERT INTO horario VALUES "
    "('01','08:00','12:00','13:00','17:00','18:00','20:00','00:10','Oficina','N','SA_DO_','01:00',48.00,"
    "'','','','','','','','00:15','A','00:05'),"
    "('02','06:00','14:00','','','','14:30','00:07','Planta','T','LU_','00:30',40.00,"
    "'','','','','','','','00:20','A','00:12');";

} // namespace

// The server lives as long as the suite, while the work folder, the recorded errors and the
// answers are new for each test.
class RosterPreview : public testsupport::ScriptedTest {
protected:
  static void SetUpTestSuite() {
    try {
      // Started once for all tests of the suite. An exception is kept as text, because the failure
      // is to be reported by each test and not here.
      server = std::make_unique<testsupport::ScratchMariaDb>();
    } catch (const std::exception& e) {
      startFailure = e.what();
    }
  }
  // Stops the server with the suite. Left to static destruction, it would go down at an undefined
  // point of the program's end.
  static void TearDownTestSuite() { server.reset(); }

  void SetUp() override {
    // A server that did not start fails every test rather than skipping it.
    ASSERT_TRUE(server) << startFailure;
    // Done for each test, since some of them replace the server, the password or the library with
    // values that do not work.
    connectThrough(server->address(), *server);
    work.env().set("VELMORA_MYSQL_LIBRARY", VELMORA_LIBMYSQL);
    // Brings the shared server back to a known state: no rosters and exactly two schedules. Rows
    // left by an earlier test would otherwise change whether a new cycle is offered.
    server->sql(std::string("DELETE FROM tareos; DELETE FROM horario; ") + kSchedules);
    platform::setChooser([this](const platform::TErrorForm& f) {
      errors.push_back(f.cMessage);
      // Takes the first answer off the list: exchange() stores the tail and returns the old list,
      // whose first item is used. With {2, 3} the calls give 2, then 3, and after that the default
      // 3, so an unscripted error is ignored and not retried forever.
      return answers.empty() ? 3 : std::exchange(answers, std::vector<int>(answers.begin() + 1, answers.end()))[0];
    });
    // Counts the requests to quit instead of ending the test program.
    platform::setQuitAction([this] { ++quits; });
    // The request is kept outside the fixture, so one left by an earlier test has to be cleared.
    platform::clearQuitRequest();
    platform::setErrorLanguage(QLocale::Spanish);
  }
  void TearDown() override {
    // The chooser and the quit action hold a pointer to this fixture, so they must be removed
    // before it is destroyed.
    platform::setChooser({});
    platform::setQuitAction({});
    platform::setErrorLanguage(std::nullopt);
    ScriptedTest::TearDown();
  }

  // Sets the complete group of connection values, so a second call also undoes single values
  // changed in between.
  void connectThrough(const std::string& serverName, const testsupport::ScratchMariaDb& db) {
    work.env()
        .set("VELMORA_MYSQL_SERVER", b(serverName))
        .set("VELMORA_MYSQL_PORT", b(db.port()))
        .set("VELMORA_MYSQL_SOCKET", b(db.socket()))
        .set("VELMORA_MYSQL_USER", b(db.user()))
        .set("VELMORA_MYSQL_PASSWORD", b(db.password()))
        .set("VELMORA_MYSQL_DATABASE", "VELMORA201");
  }

  // The window for person 00000001 on a schedule and a period, shown.
  std::unique_ptr<Tareos> open(const char* schedule, QDate first, QDate last, const char* person = "00000001") {
    auto w = std::make_unique<Tareos>();
    // The fields must be filled before show(), because showing the window is what reads the
    // rosters for this person and period.
    w->cCodperson = person;
    w->cHorario = schedule;
    w->dfechai = first;
    w->dfechaf = last;
    w->show();
    return w;
  }

  static inline std::unique_ptr<testsupport::ScratchMariaDb> server;
  // Empty unless the server failed to start; each test then prints it from SetUp().
  static inline std::string startFailure;
  testsupport::WorkFolder work;
  // The messages passed to the chooser, in order. A retry that fails again adds another entry.
  std::vector<QString> errors;
  std::vector<int> answers; // 1 quit, 2 retry, 3 ignore
  int quits = 0;
};

TEST_F(RosterPreview, TheWindowHasItsCaptionsHeadingsAndOnlyTheFifthPanelActs) {
  // Never shown, so the connection checked at the end was made by the constructor alone.
  const Tareos w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Preparar Tareo"));
  EXPECT_EQ(w.oStatusBar->currentMessage(), QStringLiteral("StatusBar1"));
  ASSERT_EQ(w.oHeader1->count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w.oHeader1->caption(i), QStringLiteral("Panel%1").arg(i + 1));
  EXPECT_EQ(w.oGrabar->text(), QStringLiteral("Grabar"));
  EXPECT_EQ(w.aTareos->headings(), (QStringList{"Dia ", "Fecha ", "Horario", "Ingreso ", "Salida ", "Ingreso ",
                                                "Salida", "Ingreso", "Salida", "Tolerancia", "Observacion"}));
  EXPECT_EQ(w.aHorario->headings(), (QStringList{"Cod", "Ingreso", "Salida", "Descanso", "Tolerancia"}));
  EXPECT_TRUE(w.oSQLData->connected());
  EXPECT_TRUE(errors.empty());
}

TEST_F(RosterPreview, ANewCycleOfTenDaysHasElevenRowsFromTheSchedule) {
  scripted.dialogs().answerQuestion(true, QStringLiteral("Desea Programar un Nuevo Ciclo de Tareos"));
  // Monday 2 March to Wednesday 11 March 2026.
  const auto w = open("01", QDate(2026, 3, 2), QDate(2026, 3, 11));
  ASSERT_EQ(scripted.dialogs().shown().size(), 1u);
  EXPECT_EQ(scripted.dialogs().shown()[0].title, QStringLiteral("Confirme"));
  const auto& rows = w->aTareos->rows();
  // The ten days from 2 to 11 March and the day after them, 12 March.
  ASSERT_EQ(rows.size(), 11u);
  const QStringList days{"LUN", "MAR", "MIE", "JUE", "VIE", "SAB", "DOM", "LUN", "MAR", "MIE", "JUE"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const QDate day = QDate(2026, 3, 2).addDays(static_cast<qint64>(i));
    EXPECT_EQ(rows[i][Tareos::Dia].toString(), days[static_cast<qsizetype>(i)]);
    EXPECT_EQ(rows[i][Tareos::Fecha].toDate(), day);
    // Schedule 01 has "SA_DO_" as its rest days, so 7 and 8 March read "Descanso" and the others a
    // single blank.
    const bool rest = day.dayOfWeek() >= 6;
    // From the schedule code on, a row has eleven cells: the code, six times, the tolerance, the
    // remark, an empty cell for a stored roster's number, and the person.
    EXPECT_EQ(texts(rows[i]).mid(Tareos::Horario),
              (QStringList{"01", "08:00", "12:00", "13:00", "17:00", "18:00", "20:00", "00:10", rest ? "Descanso" : " ",
                           "", "00000001"}));
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(RosterPreview, NoNewCycleWhenTheOperatorSaysNo) {
  scripted.dialogs().answerQuestion(false, QStringLiteral("Desea Programar un Nuevo Ciclo de Tareos"));
  const auto w = open("01", QDate(2026, 3, 2), QDate(2026, 3, 11));
  // Nothing is built without consent, so the roster grid stays empty.
  EXPECT_TRUE(w->aTareos->rows().empty());
  EXPECT_EQ(w->aHorario->rows().size(), 2u) << "the schedules are listed all the same";
}

TEST_F(RosterPreview, ALongPeriodIsCutAtThirtyTwoDays) {
  scripted.dialogs().answerQuestion(true);
  const auto w = open("02", QDate(2026, 1, 1), QDate(2026, 2, 9));
  const auto& rows = w->aTareos->rows();
  // 1 January to 9 February is 40 days. The cut leaves 32 rows, and 1 January + 31 days is 1
  // February, a Sunday.
  ASSERT_EQ(rows.size(), 32u);
  EXPECT_EQ(rows.back()[Tareos::Fecha].toDate(), QDate(2026, 2, 1));
  EXPECT_EQ(rows.back()[Tareos::Dia].toString(), QStringLiteral("DOM"));
  // Schedule 02 rests on Mondays only; 5 January 2026 is one.
  EXPECT_EQ(rows[4][Tareos::Observacion].toString(), QStringLiteral("Descanso"));
  // Row 3 is Sunday 4 January. It is a working day here, so the rest days come from the schedule
  // and not from the weekend.
  EXPECT_EQ(rows[3][Tareos::Observacion].toString(), QStringLiteral(" "));
}

TEST_F(RosterPreview, AnUnknownScheduleGivesBlankCodeAndTimes) {
  scripted.dialogs().answerQuestion(true);
  const auto w = open("99", QDate(2026, 3, 2), QDate(2026, 3, 4));
  const auto& rows = w->aTareos->rows();
  // Three days and the one after them. A code that is not found does not prevent the cycle.
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& row : rows)
    EXPECT_EQ(texts(row).mid(Tareos::Horario), (QStringList{"  ", "     ", "     ", "     ", "     ", "     ", "     ",
                                                            "     ", "     ", "", "00000001"}));
  // The weekday comes from the date, so it is filled in even without a schedule.
  EXPECT_EQ(rows[0][Tareos::Dia].toString(), QStringLiteral("LUN"));
}

TEST_F(RosterPreview, StoredRostersAreShownUnchangedWithoutAQuestion) {
  // Only 501 and 502 qualify. 503 is two days past the end, 504 a day before the start, and 505
  // belongs to someone else. 501 is the later date but goes in first, so the expected order cannot
  // be that of insertion.
  server->sql("INSERT INTO tareos VALUES "
              "('00000001','2026-03-12','02','07:00','15:00','','','','','00:03','Turno extra',501),"
              "('00000001','2026-03-03','01','08:00','12:00','13:00','17:00','','','00:10','',502),"
              "('00000001','2026-03-13','01','08:00','12:00','','','','','00:10','fuera',503),"
              "('00000001','2026-03-01','01','08:00','12:00','','','','','00:10','antes',504),"
              "('00000002','2026-03-05','01','08:00','12:00','','','','','00:10','otra persona',505);");
  const auto w = open("01", QDate(2026, 3, 2), QDate(2026, 3, 11));
  const auto& rows = w->aTareos->rows();
  ASSERT_EQ(rows.size(), 2u) << "the period and the day after it, in date order";
  // Stored rows have no weekday text. The roster's own number, 502, stands in the cell that is
  // empty in a new cycle.
  EXPECT_EQ(texts(rows[0]), (QStringList{"", "03/03/2026", "01", "08:00", "12:00", "13:00", "17:00", "", "", "00:10",
                                         "", "502", "00000001"}));
  EXPECT_EQ(texts(rows[1]), (QStringList{"", "12/03/2026", "02", "07:00", "15:00", "", "", "", "", "00:03",
                                         "Turno extra", "501", "00000001"}));
  // Finding stored rosters is enough to leave the question out. None was scripted for this test.
  EXPECT_TRUE(scripted.dialogs().shown().empty());
}

TEST_F(RosterPreview, TheScheduleGridShowsFiveColumnsAndKeepsSeven) {
  scripted.dialogs().answerQuestion(false);
  const auto w = open("01", QDate(2026, 3, 2), QDate(2026, 3, 11));
  const auto& rows = w->aHorario->rows();
  ASSERT_EQ(rows.size(), 2u);
  // The first five cells are the shown ones; their exit is the schedule's last, 20:00, and their
  // tolerance is 00:05. The times in between and the two other tolerances, 00:10 and 00:15, follow
  // without headings.
  EXPECT_EQ(texts(rows[0]).mid(0, 11), (QStringList{"01", "08:00", "20:00", "SA_DO_", "00:05", "12:00", "13:00",
                                                    "17:00", "18:00", "00:10", "00:15"}));
  // Schedule 02 has a single shift, so the middle times are empty, yet 14:30 still ends up as the
  // exit and 14:00 in the first kept cell.
  EXPECT_EQ(texts(rows[1]).mid(0, 11),
            (QStringList{"02", "06:00", "14:30", "LU_", "00:12", "14:00", "", "", "", "00:07", "00:20"}));
  ASSERT_EQ(rows[1].size(), 12);
  EXPECT_DOUBLE_EQ(rows[0][11].toDouble(), 48.0);
  EXPECT_DOUBLE_EQ(rows[1][11].toDouble(), 40.0);
}

TEST_F(RosterPreview, ADoubleClickOnACodePutsThatScheduleOnTheCurrentDay) {
  scripted.dialogs().answerQuestion(true);
  // Saturday 7 March is a rest day of schedule 01.
  const auto w = open("01", QDate(2026, 3, 2), QDate(2026, 3, 11));
  // Row 5 is 2 March + 5 days, the Saturday. The current row decides which day receives the
  // schedule.
  w->aTareos->setCurrentIndex(w->aTareos->model()->index(5, 3));
  const auto click = [&](int column) {
    const QModelIndex cell = w->aHorario->model()->index(1, column);
    w->aHorario->setCurrentIndex(cell);
    // The first click of a double click is a click of its own.
    QTest::mouseClick(w->aHorario->viewport(), Qt::LeftButton, {}, w->aHorario->visualRect(cell).center());
    QTest::mouseDClick(w->aHorario->viewport(), Qt::LeftButton, {}, w->aHorario->visualRect(cell).center());
  };
  // A copy, so that it does not change along with the grid.
  const widgets::GridRow before = w->aTareos->row(5);

  click(1); // not a code
  EXPECT_EQ(w->aTareos->row(5), before);

  click(0);
  // Code, times and tolerance are replaced. The 00:20 is one of the schedule's kept cells, not the
  // 00:12 shown in its grid. The weekday, date and "Descanso" stay, although schedule 02 rests on
  // Mondays.
  EXPECT_EQ(texts(w->aTareos->row(5)), (QStringList{"SAB", "07/03/2026", "02", "06:00", "14:00", "", "", "", "14:30",
                                                    "00:20", "Descanso", "", "00000001"}));
  EXPECT_EQ(texts(w->aTareos->row(4)).mid(2, 1), QStringList{"01"}) << "other days stay";
}

TEST_F(RosterPreview, APersonalCodeHoldingSqlFindsNothing) {
  // One roster inside the period. If the code were pasted into the statement, its OR would be true
  // for this row and bring it up.
  server->sql("INSERT INTO tareos VALUES ('00000001','2026-03-03','01','08:00','12:00','','','','','00:10','',1);");
  // With no roster found the window asks about a new cycle, so an answer has to be ready.
  scripted.dialogs().answerQuestion(false);
  const auto w = open("01", QDate(2026, 3, 2), QDate(2026, 3, 11), "0' OR '1'='1");
  EXPECT_TRUE(w->aTareos->rows().empty());

  MySqlData data;
  EXPECT_TRUE(
      data.select(QStringLiteral("SELECT codigo FROM tareos WHERE codigo = ?"), {QStringLiteral("x' OR 1=1 -- ")})
          .empty());
  // The same statement with a real code finds the row, so the empty result above does not come
  // from a query that cannot work.
  EXPECT_EQ(
      data.select(QStringLiteral("SELECT codigo FROM tareos WHERE codigo = ?"), {QStringLiteral("00000001")}).size(),
      1u);
}

TEST_F(RosterPreview, ConnectsThroughTheSocketAndThroughThePort) {
  server->sql("INSERT INTO tareos VALUES ('00000001','2026-03-03','01','08:00','12:00','','','','','00:10','',1);");
  struct Case {
    std::string server;
    bool socket;
  };
  // The MySQL client takes "localhost" to mean the local socket, while an address makes it connect
  // through the port.
  for (const Case& c : {Case{"localhost", true}, Case{server->address(), false}}) {
    SCOPED_TRACE(c.server);
    // Restores the port and the socket, so what the previous pass spoiled does not carry over.
    connectThrough(c.server, *server);
    // Each way alone: the other is given something that leads nowhere.
    if (c.socket)
      work.env().set("VELMORA_MYSQL_PORT", "1");
    else
      work.env().set("VELMORA_MYSQL_SOCKET", b((work.root() / "ninguno.sock").string()));
    MySqlData data;
    EXPECT_TRUE(data.connected());
    EXPECT_EQ(data.select(QStringLiteral("SELECT fecha FROM tareos"), {}).size(), 1u);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(RosterPreview, AWrongPasswordIsReportedWithoutThePassword) {
  // Contains the real password, so the searches below would find either one if the text sent to
  // the server were written out.
  const std::string wrong = "Errada-" + server->password();
  work.env().set("VELMORA_MYSQL_PASSWORD", b(wrong));
  // No question is scripted. The roster grid is empty because of the failure, which must not be
  // taken for a person without rosters.
  const auto w = open("01", QDate(2026, 3, 2), QDate(2026, 3, 11));
  EXPECT_FALSE(w->oSQLData->connected());
  ASSERT_GE(errors.size(), 1u);
  const QString log = readAll(work / "Error.log");
  // The server's own reason has to reach the log, or an operator could not tell a refused login
  // from a server that is down.
  EXPECT_TRUE(log.contains(QStringLiteral("Access denied"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QString::fromStdString(wrong))) << log.toStdString();
  EXPECT_FALSE(log.contains(QString::fromStdString(server->password())));
  for (const QString& shown : errors) EXPECT_FALSE(shown.contains(QString::fromStdString(wrong)));
  EXPECT_TRUE(w->aTareos->rows().empty());
  EXPECT_TRUE(scripted.dialogs().shown().empty()) << "no new cycle is offered after a failure";
  // The default answer is to ignore the error, and ignoring must not end the program.
  EXPECT_EQ(quits, 0);
}

TEST_F(RosterPreview, AStoppedServerIsReportedWithoutThePassword) {
  // A server of its own is started and stopped, so the one shared by the suite keeps running for
  // the other tests.
  const testsupport::ScratchMariaDb stopped;
  stopped.stopServer();
  connectThrough(stopped.address(), stopped);
  const auto w = open("01", QDate(2026, 3, 2), QDate(2026, 3, 11));
  EXPECT_FALSE(w->oSQLData->connected());
  // The connection, then each of the three reads.
  EXPECT_EQ(errors.size(), 4u);
  const QString log = readAll(work / "Error.log");
  // This text comes from the client library, as there is no server left to answer.
  EXPECT_TRUE(log.contains(QStringLiteral("Can't connect"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QString::fromStdString(stopped.password())));
  for (const QString& shown : errors) EXPECT_FALSE(shown.contains(QString::fromStdString(stopped.password())));
  EXPECT_TRUE(w->aTareos->rows().empty());
  EXPECT_TRUE(w->aHorario->rows().empty());
  EXPECT_TRUE(scripted.dialogs().shown().empty());
}

TEST_F(RosterPreview, AMissingLibraryIsReportedAndARetryLoadsItOnceInPlace) {
  const fs::path library = work.root() / "programa" / "libmysql.dll";
  work.env().set("VELMORA_MYSQL_LIBRARY", b(library.string()));
  // Replaces the fixture's chooser. At the first error it puts the library in place and answers 2,
  // so the retry finds the file. A further error would get 3 and end the attempts.
  platform::setChooser([&](const platform::TErrorForm& f) {
    errors.push_back(f.cMessage);
    fs::create_directories(library.parent_path());
    fs::copy_file(VELMORA_LIBMYSQL, library, fs::copy_options::overwrite_existing);
    return errors.size() == 1 ? 2 : 3;
  });
  MySqlData data;
  // Exactly one error: the retry succeeded within the constructor, without another question.
  ASSERT_EQ(errors.size(), 1u) << errors.back().toStdString();
  EXPECT_TRUE(errors[0].contains(QStringLiteral("libmysql.dll"))) << errors[0].toStdString();
  EXPECT_TRUE(data.connected());
  EXPECT_EQ(data.select(QStringLiteral("SELECT codhorario FROM horario ORDER BY codhorario"), {}).size(), 2u);
}

TEST_F(RosterPreview, AQueryThatFailsIsOfferedAgainAndIgnoredGivesNoRows) {
  MySqlData data;
  // Retry first, then ignore. The query is run twice, and both runs fail because the table does
  // not exist.
  answers = {2, 3};
  bool failed = false;
  EXPECT_TRUE(data.select(QStringLiteral("SELECT * FROM noexiste WHERE x = ?"), {1}, &failed).empty());
  EXPECT_TRUE(failed);
  ASSERT_EQ(errors.size(), 2u) << "asked, retried, asked again";
  EXPECT_TRUE(errors[1].contains(QStringLiteral("noexiste"))) << errors[1].toStdString();
  // failed is still true from the query before, so the check after this line shows that a success
  // resets it.
  EXPECT_EQ(data.select(QStringLiteral("SELECT * FROM horario"), {}, &failed).size(), 2u);
  EXPECT_FALSE(failed);
}

TEST_F(RosterPreview, TheFifthPanelClosesTheWindow) {
  // The period has no stored rosters, so showing the window raises the question.
  scripted.dialogs().answerQuestion(false);
  const auto w = open("01", QDate(2026, 3, 2), QDate(2026, 3, 11));
  ASSERT_TRUE(w->isVisible());
  testsupport::press(w->oHeader1, "Panel5");
  EXPECT_FALSE(w->isVisible());
}

TEST_F(RosterPreview, TheOpenerHandsOverThePersonThePeriodAndTheCaption) {
  // A stored roster inside the period, so the window lists it without asking.
  server->sql("INSERT INTO tareos VALUES ('00000007','2026-02-03','02','06:00','14:00','','','','','00:07','',9);");
  const QString caption =
      QStringLiteral("Programacion de Tareo de PEREZ, ANA en el Periodo desde : 01/02/2026 al 28/02/2026");
  const auto w =
      schedules::makeTareos(nullptr, "00000007", "00001", QDate(2026, 2, 1), QDate(2026, 2, 28), "02", caption);
  EXPECT_EQ(w->windowTitle(), caption);
  EXPECT_EQ(w->cEmpresa, "00001");
  // The opener only fills in the fields and the title; the rows are read here.
  w->show();
  ASSERT_EQ(w->aTareos->rows().size(), 1u);
  EXPECT_EQ(w->aTareos->rows()[0][Tareos::Person].toString(), QStringLiteral("00000007"));
}
