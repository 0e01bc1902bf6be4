/*
 * Runs the error handler without a screen and checks what it offers, logs, returns and ends. A
 * test passes an RtError to XSERROR, throws inside runGuarded, or lets a table fail to open. The
 * handler then writes Error.log in the current folder, gives a TErrorForm to the chooser, and
 * turns the button number that comes back into Retry, Default or a thrown QuitProgram. The hooks,
 * language, exit code and quit request outlive a single test, so the fixture sets them up
 * beforehand and takes its hooks and language away afterwards.
 */
#include "dbf/areas.h"
#include "dbf/error.h"
#include "dbf/table.h"
#include "platform/errorform.h"
#include "platform/errors.h"
#include "platform/errorsys.h"
#include "platform/scripted.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// A head-less program: scripted services, the handler installed, the log
// written in a folder of the test's own, the dialog answered by `answer`.
class ErrorSysTest : public ::testing::Test {
protected:
  // The log is opened by a relative name, so the current folder must move into dir before anything
  // fails. The exit code and quit request are reset because an earlier test may have left them at
  // 1 and set, and the language is pinned because the expected labels are Spanish.
  void SetUp() override {
    QDir::setCurrent(QString::fromStdString(dir.path().string()));
    ERRORSYS();
    setQuitAction([this] { ++quits; });
    setChooser([this](const TErrorForm& f) {
      offered.push_back(f.aOptions);
      messages.push_back(f.cMessage);
      return answer;
    });
    setExitCode(0);
    clearQuitRequest();
    setErrorLanguage(QLocale::Spanish);
  }
  // The chooser and the quit action hold lambdas that capture this fixture, so they must be
  // removed before it is destroyed; a later error would otherwise call into a dead object.
  void TearDown() override {
    setChooser({});
    setQuitAction({});
    setErrorReporter({});
    dbf::setStepErrorHandler({});
    setErrorLanguage(std::nullopt);
  }

  // Decoding as Latin-1 turns one byte into one character, which lets accented labels compare
  // directly. A log that does not exist reads as empty text, so a check that something is absent
  // proves little unless the log is also known to have content.
  QString log() const {
    QFile f(QStringLiteral("Error.log"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.readAll());
  }
  bool logExists() const { return QFile::exists(QStringLiteral("Error.log")); }

  testsupport::TempDir dir;
  // Members are destroyed in reverse order, so this one goes before dir, the folder that SetUp
  // made current.
  ScopedCurrentFolder folder;
  ScriptedServices services;
  // Button number the chooser gives back, counted from 1 within the list offered for that error; 0
  // stands for a dialog closed without a choice.
  int answer = 1;
  int quits = 0;
  // Gains one entry per dialog answered by the fixture's chooser, so its size tells how many
  // dialogs an error caused. A test that installs its own chooser has to add to it itself.
  std::vector<QStringList> offered;
  QStringList messages;
};

const QStringList kAll{QStringLiteral("&Salir"), QStringLiteral("&Reintentar"), QStringLiteral("&Ignorar")};

// The two flags decide the buttons: canRetry adds "&Reintentar", canDefault adds "&Ignorar", and
// "&Salir" is offered either way.
RtError openError(bool retry, bool dflt) {
  RtError e;
  e.genCode = kOpenError;
  e.osCode = 2;
  e.subSystem = QStringLiteral("DBF");
  e.subCode = 1021;
  e.description = QStringLiteral("Error de apertura");
  e.fileName = QStringLiteral("personal.dbf");
  e.canRetry = retry;
  e.canDefault = dflt;
  return e;
}

} // namespace

TEST(ErrorTexts, MessageAndArguments) {
  setErrorLanguage(QLocale::Spanish);
  // This test runs without the fixture, so the destructor puts the language back, also when the
  // test is left early.
  struct Reset {
    ~Reset() { setErrorLanguage(std::nullopt); }
  } reset;
  RtError e;
  EXPECT_EQ(ERRORMESSAGE(e), QStringLiteral("Error ?\?\?/?\?\?"));
  e.severity = 1;
  e.operation = QStringLiteral("DIVIDIR");
  EXPECT_EQ(ERRORMESSAGE(e), QStringLiteral("Warning ?\?\?/?\?\?: DIVIDIR"));
  e = openError(false, false);
  EXPECT_EQ(ERRORMESSAGE(e), QStringLiteral("Error DBF/1021  Error de apertura: personal.dbf"));
  // The text after the colon comes from the file name; once that is empty, the operation takes its
  // place.
  e.fileName.clear();
  e.operation = QStringLiteral("USE");
  EXPECT_EQ(ERRORMESSAGE(e), QStringLiteral("Error DBF/1021  Error de apertura: USE"));

  EXPECT_EQ(ARGUMENTS(e), QString());
  // One value of each kind, to cover the type letters C, N, L, D and U. The date is written day
  // first, so 2 March 2026 becomes 02/03/2026, and an empty variant reads NIL.
  e.args = {QStringLiteral("abc"), 12.5, true, QDate(2026, 3, 2), std::monostate{}};
  EXPECT_EQ(ARGUMENTS(e), QStringLiteral(" [ 1] = Tipo: C Valor: abc [ 2] = Tipo: N Valor: 12.5 [ 3] = Tipo: L "
                                         "Valor: .T. [ 4] = Tipo: D Valor: 02/03/2026 [ 5] = Tipo: U Valor: NIL"));
}

TEST_F(ErrorSysTest, LogLayoutWithAnOpenTable) {
  dbf::Table::create(dir / "personal", {{"CODIGO", 'C', 6, 0}, {"NOMBRE", 'C', 20, 0}});
  auto t = dbf::Table::open(dir / "personal", dbf::exclusive("PER"));
  for (const char* c : {"000001", "000002", "000003"}) {
    t.append();
    t.setText("CODIGO", c);
  }
  t.createIndex(dir / "percod", "CODIGO");
  // The index on CODIGO leads the seek to the second record appended, which is why the expected
  // log says "Registro: 2" although the last append left the table on record 3.
  t.seek("000002");
  // The table opened last is taken to be at the end of the list; its number fills %1 in the
  // expected text.
  const int area = t.isOpen() ? dbf::openAreas().back().number : 0;
  answer = 2; // ignore

  // Both Trace objects are destroyed while the exception unwinds, before runGuarded can handle it,
  // yet the log must still list them, innermost first: TABLAS:LEER (42), then TPRINCIPAL:ACCION
  // (120).
  runGuarded([&] {
    Trace action("TPRINCIPAL:ACCION", 120);
    Trace routine("TABLAS:LEER", 42);
    throw dbf::Error(dbf::ErrorKind::BadFile, "/x/y/vacaciones.dbf", "Fichero dañado");
  });

  ASSERT_EQ(offered.size(), 1u);
  // An exception that reached the top of the action cannot be retried, so the list has two entries
  // and answer 2 means ignore.
  EXPECT_EQ(offered[0], (QStringList{QStringLiteral("&Salir"), QStringLiteral("&Ignorar")}));
  EXPECT_EQ(quits, 0);
  // Ignoring the error leaves the quit action uncalled, but the exit code still records that
  // something failed.
  EXPECT_EQ(exitCode(), 1);

  // The pattern below keeps the label as group 1 and replaces the rest of the line up to the
  // carriage return. The multiline option lets ^ match at the start of any line, and the plus
  // signs are escaped because the label becomes part of the expression.
  QString text = log();
  // Only the parts that change from machine to machine are masked.
  for (const char* label : {"Exe", "Version", "Biblioteca GUI", "Biblioteca C\\+\\+", "Compilador", "Sistema"})
    text.replace(QRegularExpression(QStringLiteral("(^ *%1: )[^\\r]*").arg(QLatin1String(label)),
                                    QRegularExpression::MultilineOption),
                 QStringLiteral("\\1<x>"));
  // Only the header's area number is masked; the one in the work area section is compared with the
  // real number.
  text.replace(QRegularExpression(QStringLiteral("Area actual: \\d+")), QStringLiteral("Area actual: <n>"));
  const QString golden = QStringLiteral(
      "***************************** Registro de errores *****************************\r\n"
      "\r\n"
      "             Exe: <x>\r\n"
      "         Version: <x>\r\n"
      "       User name: operador\r\n"
      "   Computer name: PUESTO1\r\n"
      "           Fecha: 02/03/2026\r\n"
      "            Hora: 08:30:00\r\n"
      "   Memoria libre: 4194304\r\n"
      "     Area actual: <n>\r\n"
      "\r\n"
      "------------------------- Informaci\u00f3n del compilador --------------------------\r\n"
      "\r\n"
      "  Biblioteca GUI: <x>\r\n"
      "  Biblioteca C++: <x>\r\n"
      "      Compilador: <x>\r\n"
      "         Sistema: <x>\r\n"
      "----------------------- Informaci\u00f3n detallada del error -----------------------\r\n"
      "\r\n"
      "      Subsistema: DBF\r\n"
      " C\u00f3digo de error: 1032\r\n"
      "          Estado: .T.\r\n"
      "     Descripci\u00f3n: Fichero da\u00f1ado\r\n"
      "       Operaci\u00f3n: \r\n"
      "      Argumentos: \r\n"
      "         Fichero: /x/y/vacaciones.dbf\r\n"
      " C\u00f3digo error SO: 0\r\n"
      "\r\n"
      "Pila de llamadas:\r\n"
      "  TABLAS:LEER (42)\r\n"
      "  TPRINCIPAL:ACCION (120)\r\n"
      "\r\n"
      "------------------ Informaci\u00f3n detallada de \u00e1reas de trabajo ------------------\r\n"
      "\r\n"
      "            Area: %1\r\n"
      "           Alias: PER\r\n"
      "        Registro: 2\r\n"
      "          Filtro: \r\n"
      "        Relaci\u00f3n: \r\n"
      "Orden del \u00edndice: 1\r\n"
      "    Clave activa: 1\r\n").arg(area);
  EXPECT_EQ(text.toStdString(), golden.toStdString());
  // Section headings are filled out on both sides to 79 columns, so a longer title must get fewer
  // dashes.
  for (const auto& line : text.split(QStringLiteral("\r\n"))) {
    if (line.startsWith(QLatin1Char('*')) || line.startsWith(QStringLiteral("---"))) {
      EXPECT_EQ(line.size(), 79) << line.toStdString();
    }
  }

  // Once closed, the table is no longer listed.
  t.close();
  // The previous log held "Alias: PER". Its absence now shows that the new error replaced the file
  // instead of adding to it, as well as that the closed table was left out. The answer is still 2,
  // so this error is ignored too.
  runGuarded([] { throw std::runtime_error("Otro fallo"); });
  EXPECT_FALSE(log().contains(QStringLiteral("Alias:")));
  EXPECT_TRUE(log().contains(QStringLiteral("Descripci\u00f3n: Otro fallo")));
}

// A live Trace marked HoldsCredentials keeps the error's arguments out of the log, while the rest
// of the record, its call stack included, is still written.
TEST_F(ErrorSysTest, NoPasswordInTheLog) {
  answer = 1;
  {
    Trace login("TLOGIN:VALIDAR", 77, Trace::HoldsCredentials);
    RtError e = openError(false, true);
    e.args = {QStringLiteral("secreto123")};
    // Here the arguments are already set when capture runs; the next block reverses that order, so
    // removing them during capture alone would not be enough.
    e.capture();
    EXPECT_THROW(XSERROR(e), QuitProgram);
  }
  // Checked first because a missing log would also pass the search for the secret.
  EXPECT_FALSE(log().isEmpty());
  EXPECT_FALSE(log().contains(QStringLiteral("secreto123")));
  EXPECT_TRUE(log().contains(QStringLiteral("  TLOGIN:VALIDAR (77)\r\n")));

  // Even arguments set after the record was taken stay out.
  {
    Trace login("TOPERADOR:GRABAR", 12, Trace::HoldsCredentials);
    RtError e = openError(false, true);
    e.capture();
    e.args = {QStringLiteral("clave-del-cifrado")};
    answer = 2;
    EXPECT_EQ(XSERROR(e), Handling::Default);
  }
  EXPECT_FALSE(log().contains(QStringLiteral("clave-del-cifrado")));
  // Elsewhere the arguments are logged as typed.
  RtError e = openError(false, true);
  e.args = {7.0};
  e.capture();
  EXPECT_EQ(XSERROR(e), Handling::Default);
  // Both credential scopes have ended, so the arguments are written again; 7.0 prints as 7,
  // without decimals.
  EXPECT_TRUE(log().contains(QStringLiteral("      Argumentos:  [ 1] = Tipo: N Valor: 7\r\n")));
}

// The answer is a position, not a fixed meaning. With all three buttons, 2 is Retry and 3 is
// Default; when canRetry is false the list shrinks to "&Salir" and "&Ignorar", and 2 becomes
// Default.
TEST_F(ErrorSysTest, OptionsAndResultsPerErrorKind) {
  answer = 2;
  EXPECT_EQ(XSERROR(openError(true, true)), Handling::Retry);
  answer = 3;
  EXPECT_EQ(XSERROR(openError(true, true)), Handling::Default);
  answer = 2;
  EXPECT_EQ(XSERROR(openError(false, true)), Handling::Default);
  EXPECT_EQ(XSERROR(openError(true, false)), Handling::Retry);
  ASSERT_EQ(offered.size(), 4u);
  EXPECT_EQ(offered[0], kAll);
  EXPECT_EQ(offered[2], (QStringList{kAll[0], kAll[2]}));
  EXPECT_EQ(offered[3], (QStringList{kAll[0], kAll[1]}));
  EXPECT_EQ(messages[0], QStringLiteral("Error DBF/1021  Error de apertura: personal.dbf"));
  EXPECT_EQ(quits, 0);
  EXPECT_FALSE(quitRequested());

  // Neither retry nor default: quitting is the only way on.
  answer = 0; // closed without a choice
  // A dialog closed without a choice counts as its first button. The handler calls the quit
  // action, sets the quit request and exit code 1, and leaves by throwing QuitProgram instead of
  // returning.
  EXPECT_THROW(XSERROR(openError(false, false)), QuitProgram);
  EXPECT_EQ(offered.back(), QStringList{kAll[0]});
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(quitRequested());
  EXPECT_EQ(exitCode(), 1);

  // A quit chosen at the top of an action ends it quietly: no second dialog.
  answer = 1;
  runGuarded([] { throw dbf::Error(dbf::ErrorKind::NotFound, "/d/falta.dbf", "No existe"); });
  EXPECT_EQ(offered.back(), (QStringList{kAll[0], kAll[2]}));
  EXPECT_EQ(quits, 2);
  // Four calls that returned, one forced quit and this one make six dialogs. A seventh would mean
  // that runGuarded had reported the QuitProgram as an error.
  EXPECT_EQ(offered.size(), 6u);
}

// These errors are settled without the dialog, the log or a changed exit code: a division by zero
// yields Zero, a failed append lock yields Default, and a table in use gives a plain notice.
TEST_F(ErrorSysTest, QuietCasesLeaveNoTrace) {
  EXPECT_DOUBLE_EQ(safeDivide(7, 0), 0.0);
  EXPECT_DOUBLE_EQ(safeDivide(7, 2), 3.5);
  RtError zero;
  zero.genCode = kDivisionByZero;
  EXPECT_EQ(XSERROR(zero), Handling::Zero);

  RtError lock;
  lock.genCode = kAppendLockError;
  lock.canDefault = true;
  // Cleared first, so that a true value afterwards can only come from XSERROR.
  dbf::setNetworkError(false);
  EXPECT_EQ(XSERROR(lock), Handling::Default);
  EXPECT_TRUE(dbf::networkError());

  // A table really held by another holder, opened from a window method.
  dbf::Table::create(dir / "personal", {{"CODIGO", 'C', 6, 0}});
  // The exclusive holder stays alive to the end of the test, which makes even the shared open
  // below fail.
  auto holder = dbf::Table::open(dir / "personal", dbf::exclusive());
  services.dialogs().expectInformation(QStringLiteral("La tabla personal est\u00e1 siendo usada por otro puesto"),
                                       QStringLiteral("Aviso "));
  runGuarded([&] { dbf::Table::open(dir / "personal", dbf::shared()); });

  EXPECT_TRUE(services.dialogs().problems().isEmpty()) << services.dialogs().problems().join('\n').toStdString();
  EXPECT_EQ(services.dialogs().pending(), 0u);
  EXPECT_TRUE(offered.empty());
  EXPECT_FALSE(logExists());
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(ErrorSysTest, DialogShownThroughTheChooser) {
  QFile old(QStringLiteral("Error.log"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("Registro anterior\r\n");
  old.close();

  // Without this flag the test could pass with a chooser that was never called, since the
  // expectations inside it would be skipped.
  bool checked = false;
  setChooser([&](const TErrorForm& f) {
    checked = true;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Velmora..... Mensaje de Error "));
    EXPECT_EQ(f.width(), 600);
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(f.oMemo1->isReadOnly());
    EXPECT_EQ(f.oMemo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The editor gives its text back with bare line feeds, so the notice's line ends are converted
    // before comparing; the old log is expected the same way below.
    EXPECT_EQ(f.oMemo1->toPlainText(), TErrorForm::notice().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(TErrorForm::notice().count(QStringLiteral("\r\n")), 4);
    EXPECT_TRUE(TErrorForm::notice().endsWith(QStringLiteral("Disculpe Los Inconvenientes .   ")));
    EXPECT_TRUE(f.oMemo2->isHidden());
    EXPECT_EQ(f.oMemo2->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(f.oMemo2->toPlainText(), QStringLiteral("Registro anterior\n"));
    EXPECT_EQ(f.cMessage, QStringLiteral("Mensaje"));
    const auto& b = f.buttons();
    // One button per choice, 75 by 25, side by side from the left; the first
    // is the default.
    const auto button = [](const QString& caption, int left, bool isDefault) {
      const auto text = [](const QPushButton& p) { return p.text().toStdString(); };
      const auto leftEdge = [](const QPushButton& p) { return p.geometry().left(); };
      const auto size = [](const QPushButton& p) { return std::pair(p.width(), p.height()); };
      const auto isTheDefault = [](const QPushButton& p) { return p.isDefault(); };
      // The named properties make a failure say which one differs, instead of only that a button
      // did not match.
      return testing::Pointee(testing::AllOf(testing::ResultOf("caption", text, caption.toStdString()),
                                             testing::ResultOf("left edge", leftEdge, left),
                                             testing::ResultOf("width and height", size, std::pair(75, 25)),
                                             testing::ResultOf("default", isTheDefault, isDefault)));
    };
    // Left edges go up by 80, the width of 75 plus a gap of 5: 5, 85, 165.
    EXPECT_THAT(
        b, testing::ElementsAre(button(kAll[0], 5, true), button(kAll[1], 85, false), button(kAll[2], 165, false)));
    // Clicking the third button sets the form's result to 3, which the chooser returns and
    // SHOWERROR passes on.
    b[2]->click(); // the dialog's own answer for that button
    return f.result();
  });
  EXPECT_EQ(SHOWERROR(QStringLiteral("Mensaje"), kAll), 3);
  EXPECT_TRUE(checked);
  // The 0 of a closed dialog becomes 1, so callers of SHOWERROR get a valid position in their
  // list.
  setChooser([](const TErrorForm&) { return 0; });
  EXPECT_EQ(SHOWERROR(QStringLiteral("Mensaje"), kAll), 1);
}

TEST_F(ErrorSysTest, ErrorInsideTheHandlerEndsTheProgram) {
  // The chooser fails while an error is being handled. Asking again could fail without end, so the
  // handler shows a plain notice and quits, even though the first error allowed retry and ignore.
  setChooser([](const TErrorForm&) -> int { throw std::runtime_error("Fallo al mostrar"); });
  services.dialogs().expectInformation(QStringLiteral("Error BASE/???  Fallo al mostrar en m\u00f3dulo ERRORSYS, l\u00ednea: "));
  EXPECT_THROW(XSERROR(openError(true, true)), QuitProgram);
  EXPECT_TRUE(services.dialogs().problems().isEmpty()) << services.dialogs().problems().join('\n').toStdString();
  EXPECT_EQ(quits, 1);
  // The next error is handled in full again.
  setChooser([](const TErrorForm&) { return 2; });
  // If the failure had left the handler in its nested state, this call would quit instead of
  // returning Retry.
  EXPECT_EQ(XSERROR(openError(true, true)), Handling::Retry);
}

TEST_F(ErrorSysTest, StackStartsAtTheHandlerWhenTheRoutineIsUnknown) {
  Trace outer("TPRINCIPAL:ACCION", 5);
  RtError e = openError(false, true);
  // No live Trace has this name, so there is no entry at which the listing could start, and it
  // begins with XSERROR itself.
  e.routine = QStringLiteral("NINGUNA");
  e.line = 1;
  answer = 2;
  XSERROR(e);
  const QString text = log();
  const auto at = text.indexOf(QStringLiteral("Pila de llamadas:\r\n"));
  ASSERT_GE(at, 0);
  // The handler's own entry has the line where it was entered, like any other.
  const auto handler = QRegularExpression(QStringLiteral("^Pila de llamadas:\r\n  XSERROR \\((\\d+)\\)\r\n"))
                           .match(text.mid(at));
  // The pattern is anchored at the heading, so XSERROR must be the very first entry. Its line
  // number moves with the handler's source, so only a positive value is required.
  ASSERT_TRUE(handler.hasMatch()) << text.toStdString();
  EXPECT_GT(handler.captured(1).toInt(), 0);
  EXPECT_TRUE(text.contains(QStringLiteral("  TPRINCIPAL:ACCION (5)\r\n")));
}

TEST_F(ErrorSysTest, RetryOpensATableThatAppearedMeanwhile) {
  const auto table = dir / "feriado.dbf";
  int asked = 0;
  setChooser([&](const TErrorForm& f) {
    ++asked;
    offered.push_back(f.aOptions);
    dbf::Table::create(table, {{"fecha", 'D', 8, 0}}); // put right while the dialog waits
    return 2;                                          // "&Reintentar"
  });
  // No runGuarded is needed: the open asks the handler itself, and Retry makes it try again within
  // the same call. One question means that the second attempt succeeded.
  auto t = dbf::Table::open(dir / "feriado");
  EXPECT_TRUE(t.isOpen());
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], kAll);
  EXPECT_TRUE(log().contains(QStringLiteral("feriado.dbf")));
}

TEST_F(ErrorSysTest, IgnoreGivesATableThatIsNotOpen) {
  answer = 3; // "&Ignorar"
  // Ignore makes open return a closed table instead of throwing, so the caller has to check isOpen
  // before using it.
  auto t = dbf::Table::open(dir / "falta");
  EXPECT_FALSE(t.isOpen());
  EXPECT_EQ(quits, 0);
  // Using it is an error of its own, caught at the top of the action.
  answer = 2; // there: quit and ignore, ignore second
  bool after = false;
  runGuarded([&] {
    t.goTop();
    after = true;
  });
  // Ignoring at the top of an action does not resume it: the statements after the failing goTop
  // are lost.
  EXPECT_FALSE(after);
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[1], (QStringList{QStringLiteral("&Salir"), QStringLiteral("&Ignorar")}));
}

TEST_F(ErrorSysTest, QuitUnwindsTheActionAndClosesItsTables) {
  dbf::Table::create(dir / "asiste", {{"hora", 'C', 8, 0}});
  answer = 1; // "&Salir"
  bool reachedTheEnd = false;
  runGuarded([&] {
    // Opened before the failing table, so it is alive when QuitProgram is thrown and its
    // destructor runs during the unwinding.
    auto held = dbf::Table::open(dir / "asiste", dbf::exclusive());
    auto missing = dbf::Table::open(dir / "falta");
    reachedTheEnd = true;
  });
  EXPECT_FALSE(reachedTheEnd);
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(quitRequested());
  EXPECT_EQ(exitCode(), 1);
  // The table the action held was closed as it unwound.
  EXPECT_NO_THROW((void)dbf::Table::open(dir / "asiste", dbf::exclusive()));
}

TEST_F(ErrorSysTest, ATableHeldElsewhereStopsTheActionWithANoticeOnly) {
  dbf::Table::create(dir / "personal", {{"codperson", 'C', 8, 0}});
  auto other = dbf::Table::open(dir / "personal", dbf::exclusive());
  services.dialogs().expectInformation(QStringLiteral("La tabla personal está siendo usada por otro puesto"),
                                       QStringLiteral("Aviso "));
  bool wrote = false;
  // Unlike a missing file, a table in use leaves no choice to go on with a closed one: the notice
  // is shown and the rest of the action is dropped.
  runGuarded([&] {
    auto t = dbf::Table::open(dir / "personal");
    wrote = true;
  });
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(logExists());
  EXPECT_TRUE(offered.empty());
  EXPECT_TRUE(services.dialogs().problems().isEmpty()) << services.dialogs().problems().join("\n").toStdString();
}

TEST_F(ErrorSysTest, OtherLanguagesGetTheEnglishLabels) {
  setErrorLanguage(QLocale::German);
  answer = 2;
  EXPECT_EQ(XSERROR(openError(true, true)), Handling::Retry);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], (QStringList{QStringLiteral("&Quit"), QStringLiteral("&Retry"), QStringLiteral("&Ignore")}));
  const QString text = log();
  for (const char* label : {" Error log file ", "            Date: ", "  Subsystem Call: ", "Trace Through:"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(label))) << label;
  EXPECT_FALSE(text.contains(QStringLiteral("Pila de llamadas")));
  // ARGUMENTS follows the same language setting as the log, so Tipo and Valor become Type and Val.
  RtError e;
  e.args = {QStringLiteral("x")};
  EXPECT_EQ(ARGUMENTS(e), QStringLiteral(" [ 1] = Type: C Val: x"));
}
