/*
 * Drives the attendance program's main window the way a user would, through menu actions, header
 * buttons and methods called by name, and compares the outcome with a table of expectations kept
 * here. The MainWindowTest fixture writes clock settings and an operators table into a work
 * folder, and a callback in place of the login fills the shared session when the window opens.
 * Recording windows registered under the class names note how they were opened, while refusals
 * arrive as scripted dialogs. The tests register windows before they log in, because an entry is
 * enabled or disabled according to what is registered. The session, the window registry and the
 * driver hook are shared by the whole process, so the fixture resets them after each test.
 */
#include "shell/windows/menuvelmora.h"

#include "dbf/error.h"
#include "dbf/table.h"
#include "platform/errorform.h"
#include "platform/errors.h"
#include "platform/errorsys.h"
#include "platform/settings.h"
#include "shell/operators.h"
#include "shell/session.h"
#include "support/scripted_test.h"
#include "support/tempdir.h"
#include "support/work_folder.h"
#include "widgets/form.h"
#include "widgets/headerbar.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// ---------------------------------------------------------------------------
// What every entry of the main window does, written out here on its own so
// that the window's tables are checked against it.

enum class Join { None, All, Any };

// One row of the expectations. The captions are compared character for character with what the
// window shows, so doubled and trailing blanks in them count.
struct Expected {
  QString menu;    // empty: a header-bar button
  QString caption; // the entry's or button's caption
  // Says how the numbers combine: None asks nothing and opens, All needs every number to hold, Any
  // needs one of them.
  Join join;
  // The order matters here, since EachEntryAsksItsPermissionsInItsOrder compares it with the
  // sequence in which the window asks.
  std::vector<int> numbers;
  std::string window; // empty: the driver installation
  QString windowCaption;
};

// Names an entry in failure messages and also serves as the key of the enabled sets further down.
// A menu caption ending in a blank therefore gives two blanks before the slash, as in menu
// Sincronismos Reloj  / "Trasladar Datos al Sistema".
std::string where(const Expected& e) {
  return (e.menu.isEmpty() ? std::string("header ") : "menu " + e.menu.toStdString() + " / ") + "\"" +
         e.caption.toStdString() + "\"";
}

// The table is built on the first call and shared afterwards. One window class may stand in
// several rows: TPERSONAL, TConGeneral and Timportarreloji each serve a menu entry and a header
// button. Finalizar has no row because it opens nothing; the tests look at it separately. The
// first row must stay the personnel entry, which one test fetches with front().
const std::vector<Expected>& entries() {
  static const std::vector<Expected> all{
      {"Archivos", "Personal", Join::All, {4}, "TPERSONAL", " - Mantenimiento personal"},
      {"Archivos", "Registrar Tarjetas ", Join::All, {2}, "tRegistrousuarios",
       " - Mantenimiento y Registro de Tarjetas y Usuarios en Equipo"},
      {"Archivos", "Empresas", Join::All, {4, 10}, "Tempresa", " - Mantenimiento Empresas"},
      {"Archivos", "Horarios", Join::All, {3}, "THorario", " - Mantenimiento Horarios"},
      {"Archivos", "Grupos", Join::All, {4, 10}, "TGrupos", " - Mantenimiento Grupos"},
      {"Archivos", "Opciones", Join::All, {4, 10}, "TOpciones", " - Mantenimiento Opciones "},
      {"Archivos", "Configuracion General", Join::All, {9, 10}, "TConGeneral", " - Configuracion General"},
      {"Archivos", "Operadores", Join::All, {2}, "TOperadores", " - Mantenimiento Operadores"},
      {"Archivos", "Feriados", Join::None, {}, "TFeriados", " - Feriados Aplicables  "},
      {"Archivos", "Reorganizacion  de Archivos", Join::Any, {7, 10, 6, 4}, "TIndexArchivos",
       " - Reorganizacion Archivos"},
      {"Archivos", "Asignacion Horarios", Join::None, {}, "tAjhorario", " - Proceso Especial de Ajuste de Horarios "},
      {"Archivos", "Tareos Programacion", Join::All, {8}, "Ttareos",
       " - Proceso Especial de Generacion de Horarios Especiales "},
      {"Archivos", "Proceso Especial", Join::All, {8}, "Tprocesoespecial",
       " - Proceso Especial de Marcacion Empleados de Confianza "},
      {"Archivos", "Procesar Tareo Programado", Join::All, {8}, "Tprocesotareos",
       " - Proceso Especial de Marcacion Empleados con Tareos "},
      {"Archivos", "Dispositivos", Join::None, {}, "Trelojes", " - Mantenimiento de la Tabla de Relojes "},
      {"Sincronismos Reloj ", "Verificar Usuarios Reloj", Join::All, {9, 10}, "TChequeousuarios",
       " - Usuario en Reloj"},
      {"Sincronismos Reloj ", "Sincronizar Reloj Pc", Join::All, {9, 10}, "TSincRelojPc",
       " - Sincronizar Reloj a la Pc"},
      {"Sincronismos Reloj ", "Registro de Huellas", Join::All, {2}, "Tuserhuella",
       " - Mantenimiento y Registro de Huellas y Usuarios en Equipo"},
      {"Sincronismos Reloj ", "Trasladar Datos al Sistema", Join::None, {}, "Timportarreloji",
       " - Descargar Registros del Reloj"},
      {"Reportes", "Reporte de Marcas de Asistencia", Join::All, {8}, "TListIngreso", " - Listado de Ingreso"},
      {"Reportes", "Listado de Tardanzas", Join::All, {8}, "TListTardanza", " - Listado de Tardanzas"},
      {"Reportes", "Reporte de Asistencia con Marcas  Incompletas", Join::All, {8}, "TListMarcErroneas",
       " - Listado Marcas Erroneas"},
      {"Reportes", "Resumen Condensado por Mes", Join::All, {8}, "TListHorasEx", " - Listado de Horas Extra"},
      {"Reportes", "Reporte Semanal de Asistencia", Join::All, {8}, "TListSemanal", " - Listado Semanal"},
      {"Reportes", "Reporte de Incidencias", Join::All, {8}, "TListIncidencias",
       " - Listado De Incidencias Registradas"},
      {"Reportes", "Reporte de Marcaciones de Control", Join::All, {8}, "TListmarcas",
       " - Listado De Marcaciones de Control"},
      {"Reportes", "Preparar Periodo de Control", Join::All, {6}, "TProcPeriodo", " - Procesar Periodo"},
      {"Reportes", "Monitoreo de Fotografias", Join::All, {1}, "fmonitorfotos", " - Monitoreo de fotografias "},
      {"Herramientas", "Revisar la Data", Join::All, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "factualizardatos",
       " - Revision y Actualizacion de los Archivos de Datos "},
      {"Herramientas", "Instalar y Registrar Driver Dispositivo  ", Join::None, {}, "", ""},
      {"", "Personal", Join::All, {4}, "TPERSONAL", " - Mantenimiento personal"},
      {"", "Monitoreo", Join::None, {}, "TMonitoreo", " - Monitoreo de Marcaciones en Linea  "},
      {"", "Configurar", Join::All, {9, 10}, "TConGeneral", " - Configuracion General"},
      {"", "Descarga USB", Join::All, {1}, "Timportarusb", " - Importacion desde archivo USB"},
      {"", "Descargar", Join::None, {}, "Timportarreloji", " - Descargar Registros del Reloj"},
      {"", "Faltas", Join::All, {1}, "Tfaltas", u8(" - Resumen rápido de Faltas")},
      {"", "Alarma", Join::None, {}, "TAlarma", " - Activar Sonido de Alarma Reloj"},
  };
  return all;
}

// The set folds repeated classes into one, so each is registered once. The driver row has an empty
// window name and is left out, as it goes through its own hook.
std::set<std::string> windowClasses() {
  std::set<std::string> classes;
  for (const auto& e : entries())
    if (!e.window.empty()) classes.insert(e.window);
  return classes;
}

// Works out the outcome from the table alone, without asking the window's own logic. With just
// number 4 held, {4, 10} under All is refused while {7, 10, 6, 4} under Any opens.
bool expectedToOpen(const Expected& e, const std::function<bool(int)>& holds) {
  switch (e.join) {
  case Join::None: return true;
  case Join::All: return std::all_of(e.numbers.begin(), e.numbers.end(), holds);
  case Join::Any: return std::any_of(e.numbers.begin(), e.numbers.end(), holds);
  }
  // The switch covers the three enumerators, so this is reached only by a value outside them.
  return false;
}

// ---------------------------------------------------------------------------
// Stand-ins for the windows of later work: each records how it was opened
// and closes as soon as it is on the screen.

struct Opened {
  std::string window;
  // Taken when the window is shown, so it is the caption as the main window left it and not one
  // from construction.
  QString caption;
  // Kept for comparing addresses with the main window that was expected to be the parent.
  QWidget* owner = nullptr;
  bool modal = false;
};

// Stands in for a real window class. It writes to a log owned by the fixture, which therefore has
// to outlive it, and counts its living instances so that a test can tell whether the window was
// destroyed after closing.
class RecordingWindow final : public widgets::TForm {
public:
  RecordingWindow(std::string name, QWidget* owner, std::vector<Opened>& log)
      : widgets::TForm(owner), name_(std::move(name)), log_(log) {
    ++alive;
  }
  ~RecordingWindow() override { --alive; }
  // A copy would be destroyed without having been counted in, which would put alive out of step.
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  // Shared by all instances and back at zero whenever no recording window exists.
  static inline int alive = 0;

protected:
  // Logging happens here and not in the constructor, so a window that is created but not shown
  // leaves no entry in the log.
  void showEvent(QShowEvent* event) override {
    widgets::TForm::showEvent(event);
    log_.push_back({name_, windowTitle(), parentWidget(), windowModality() == Qt::ApplicationModal});
    // Queued so that the dialog closes from the event loop once the showing is over. Rejecting it
    // directly would hide it in the middle of its own show event.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
  }

private:
  std::string name_;
  std::vector<Opened>& log_;
};

// Counts how often a widget was shown and closed.
class ShowWatch final : public QObject {
public:
  int shows = 0;
  int closes = 0;

protected:
  // Returning false passes the event on to the watched widget, so watching does not alter how it
  // is shown or closed.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    if (event->type() == QEvent::Close) ++closes;
    return false;
  }
};

// Sets or removes an environment variable for the lifetime of the object and then puts the earlier
// state back. Passing nullopt means the variable is absent meanwhile.
class EnvVar {
public:
  EnvVar(const char* name, const std::optional<QByteArray>& value) : name_(name) {
    // An unset variable leaves old_ empty, while one set to empty text is stored. The destructor
    // needs that difference to choose between restoring and removing.
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      qputenv(name_, *old_);
    else
      qunsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

private:
  // Just the pointer is kept, so the name must outlive the object; a string literal does.
  const char* name_;
  std::optional<QByteArray> old_;
};

// The trailing blank belongs to the text the program shows and is compared along with the rest.
const QString kRefusedText = QStringLiteral("Acceso No Autorizado ");
const QString kRefusedTitle = QStringLiteral("Aviso ");

// Common ground of the main window tests: it prepares the files, opens a logged-in window, finds
// and chooses entries, and checks what came of a choice.
class MainWindowTest : public testsupport::ScriptedTest {
protected:
  void SetUp() override {
    shell::createShippedClockSettings(work_);
    // The operators table has to be written with the same key that the program will read it with,
    // so the key is taken from the settings, with the environment variable already removed by
    // cipherKey_.
    key_ = platform::Settings().cipherKey().toStdString();
    shell::createShippedOperators(work_, key_, "clave-admin");
    // Starts from a fresh session, since values left by an earlier login would otherwise show
    // through.
    shell::session() = shell::Session{};
    quitOnLastWindow_ = QApplication::quitOnLastWindowClosed();
    // The tests close main windows while others are still to come.
    QApplication::setQuitOnLastWindowClosed(false);
  }

  void TearDown() override {
    // The registered factories and the driver hook capture this fixture and write into its
    // vectors. They must be gone before the fixture is destroyed, or a later test could call into
    // a dead object.
    for (const std::string& name : shell::registeredWindows()) shell::unregisterWindow(name);
    shell::setDriverInstallation({});
    QApplication::setQuitOnLastWindowClosed(quitOnLastWindow_);
    shell::session() = shell::Session{};
    ScriptedTest::TearDown();
  }

  // Writes an operator with the given flags into the table. An ASSERT leaves just this helper and
  // not the calling test, though the test is still marked as failed.
  void addOperator(const std::string& code, char type, const std::set<int>& flags) {
    shell::Operator op;
    op.code = code;
    op.name = "OPERADOR " + code;
    op.type = type;
    // Flags are numbered from 1 and stored from index 0, so flag 4 goes to permissions[3]. at()
    // throws for a number outside the array. Number 10 is not passed here: it follows from the
    // type being 'A'.
    for (int n : flags) op.permissions.at(static_cast<std::size_t>(n - 1)) = true;
    // save() reports a problem when it fails and nothing when it succeeds, hence the check for a
    // false value.
    const auto problem = shell::Operators(work_, key_).save(op, "clave-" + code);
    ASSERT_FALSE(problem) << problem->text;
  }

  // Makes every entry of the table usable: a recording factory for each class, and a driver hook
  // that notes which window called it. Call it before loggedIn(), since the entries' enabled state
  // is looked at right after the login.
  void registerAllWindows() {
    for (const std::string& name : windowClasses())
      shell::registerWindow(name, [this, name](QWidget* owner) {
        return std::make_unique<RecordingWindow>(name, owner, opened_);
      });
    shell::setDriverInstallation([this](shell::Menuvelmora& window) { driverRuns_.push_back(&window); });
  }

  // A main window whose login accepts `code`; it is open, menus built.
  std::unique_ptr<shell::Menuvelmora> loggedIn(const std::string& code) {
    // The callback plays the part of the login dialog: it names the operator, marks the entry as
    // granted and reports success. It does not check that the code is in the table, which lets
    // NADIE log in and then fail the permission tests.
    auto window = std::make_unique<shell::Menuvelmora>([code, this](QWidget*) {
      shell::session().COPERADOR = code;
      shell::session().CDIRL = work_.string();
      shell::session().LINGRESO = true;
      return true;
    });
    // EXPECT and not ASSERT, because an ASSERT may not return from a function that has a result.
    EXPECT_TRUE(window->open());
    return window;
  }

  // Finds an entry by its exact captions and gives null when there is none, so callers check
  // before using it. Top-level items without a menu, such as Finalizar, are passed over.
  static QAction* menuEntry(const shell::Menuvelmora& window, const QString& menu, const QString& caption) {
    for (QAction* top : window.oMenu1()->actions()) {
      if (top->text() != menu || !top->menu()) continue;
      for (QAction* action : top->menu()->actions())
        if (action->text() == caption) return action;
    }
    return nullptr;
  }

  static QToolButton* headerButton(const shell::Menuvelmora& window, const QString& caption) {
    // indexOf() gives a negative number for an unknown caption, which is turned into null to match
    // menuEntry().
    const int item = window.oHeader1()->indexOf(caption);
    return item < 0 ? nullptr : window.oHeader1()->button(item);
  }

  // Chooses the entry as a person does: the menu action or the button.
  static ::testing::AssertionResult choose(const shell::Menuvelmora& window, const Expected& e) {
    if (e.menu.isEmpty()) {
      QToolButton* button = headerButton(window, e.caption);
      if (!button) return ::testing::AssertionFailure() << "no " << where(e);
      // Qt ignores click() on a disabled button, and likewise trigger() on a disabled action.
      // Success from this function therefore says that the entry exists, not that anything opened.
      button->click();
    } else {
      QAction* action = menuEntry(window, e.menu, e.caption);
      if (!action) return ::testing::AssertionFailure() << "no " << where(e);
      action->trigger();
    }
    return ::testing::AssertionSuccess();
  }

  // Chooses the entry and checks that it opened its window, captioned,
  // modally over the main window, gone again once closed; or was refused.
  void chooseExpecting(const shell::Menuvelmora& window, const Expected& e, bool opens) {
    SCOPED_TRACE(where(e) + (opens ? " opens" : " is refused"));
    // The counts are taken beforehand and the checks look at the difference, so the helper can run
    // for many entries in one test while the logs keep growing.
    const std::size_t openedBefore = opened_.size();
    const std::size_t shownBefore = scripted.dialogs().shown().size();
    const std::size_t driverBefore = driverRuns_.size();
    // The refusal has to be announced to the scripted dialogs before the choice, since the message
    // appears while the choice is still running.
    if (!opens) scripted.dialogs().expectInformation(kRefusedText, kRefusedTitle);
    ASSERT_TRUE(choose(window, e));
    // Holds for both outcomes. An opened window is modal and has closed and been destroyed by the
    // time the choice returns; a refused one was not created at all.
    EXPECT_EQ(RecordingWindow::alive, 0) << "the window is gone once closed";
    if (!opens) {
      // A refusal must leave both logs untouched and add exactly one message.
      EXPECT_EQ(opened_.size(), openedBefore);
      EXPECT_EQ(driverRuns_.size(), driverBefore);
      ASSERT_EQ(scripted.dialogs().shown().size(), shownBefore + 1);
      EXPECT_EQ(scripted.dialogs().shown().back().text, kRefusedText);
      EXPECT_EQ(scripted.dialogs().shown().back().title, kRefusedTitle);
      return;
    }
    EXPECT_EQ(scripted.dialogs().shown().size(), shownBefore) << "no message on the way";
    // The driver row has no window class: it must add one run of the hook, made with this main
    // window, and leave the window log alone.
    if (e.window.empty()) {
      ASSERT_EQ(driverRuns_.size(), driverBefore + 1);
      EXPECT_EQ(driverRuns_.back(), &window);
      EXPECT_EQ(opened_.size(), openedBefore);
      return;
    }
    ASSERT_EQ(opened_.size(), openedBefore + 1);
    const Opened& o = opened_.back();
    EXPECT_EQ(o.window, e.window);
    EXPECT_EQ(o.caption, u8("Velmora 2.0.0.19 ") + e.windowCaption);
    EXPECT_EQ(o.owner, &window);
    EXPECT_TRUE(o.modal);
  }

  // Must stay declared before work_, whose initializer asks it for the path; members are
  // initialized in the order of their declaration.
  testsupport::WorkFolder place_{"trabajo"};
  fs::path work_ = place_.path();
  std::string key_;
  // Filled by the recording windows through a reference, in the order in which they were shown.
  std::vector<Opened> opened_;
  std::vector<shell::Menuvelmora*> driverRuns_;

private:
  // Keeps the variable out of the environment for the whole test, so that a value on the
  // developer's machine cannot change the key.
  EnvVar cipherKey_{"VELMORA_CIPHER_KEY", std::nullopt};
  bool quitOnLastWindow_ = true;
};

// ---------------------------------------------------------------------------
// The permission test of every entry, against operators of the operators
// table with chosen flags.

struct Profile {
  // Also becomes the suffix of the generated test's name, so it has to be unique and made of
  // letters, digits or underscores.
  const char* code;
  char type; // 'A' administrator, 'O' operator, 0 not in the table
  // Numbers from 1 to 9. Number 10 is derived from the type and is not listed here.
  std::set<int> flags;
};

// GoogleTest finds this by argument-dependent lookup and prints the code in its messages in place
// of the raw bytes of the structure.
void PrintTo(const Profile& p, std::ostream* os) { *os << p.code; }

class PermissionMatrix : public MainWindowTest, public ::testing::WithParamInterface<Profile> {};

TEST_P(PermissionMatrix, EveryEntryOpensItsWindowOnlyWhenItsTestPasses) {
  const Profile& profile = GetParam();
  // ADMIN is already in the table that SetUp wrote, and type 0 means that the code is deliberately
  // left out of it.
  if (profile.type != 0 && std::string(profile.code) != "ADMIN") addOperator(profile.code, profile.type, profile.flags);
  registerAllWindows();
  auto window = loggedIn(profile.code);
  const auto holds = [&profile](int n) {
    if (profile.type == 0) return false;
    return n == 10 ? profile.type == 'A' : profile.flags.count(n) != 0;
  };
  // One window serves the whole table, so this also shows that neither an opened nor a refused
  // entry disturbs the ones after it.
  for (const Expected& e : entries()) chooseExpecting(*window, e, expectedToOpen(e, holds));
  EXPECT_TRUE(window->isVisible()) << "the main window stays as it was";
}

// The complete set of stored flags. Even an operator holding all of them fails number 10 unless
// the type is 'A'.
const std::set<int> kAllNine{1, 2, 3, 4, 5, 6, 7, 8, 9};

INSTANTIATE_TEST_SUITE_P(Operators, PermissionMatrix,
                         ::testing::Values(Profile{"ADMIN", 'A', kAllNine},   // the shipped administrator
                                           Profile{"PERS4", 'O', {4}},        // personnel, not administrator
                                           Profile{"JEFE", 'A', {}},          // administrator without flags
                                           Profile{"SOLO6", 'O', {6}},        // period processing only
                                           Profile{"SOLO7", 'O', {7}},        // personnel complete only
                                           Profile{"TODO9", 'O', kAllNine},   // every flag, not administrator
                                           Profile{"SIN9", 'A', {1, 2, 3, 4, 5, 6, 7, 8}},
                                           Profile{"MIXTO", 'O', {1, 2, 3, 8}},
                                           Profile{"NADIE", 0, {}}),          // not in the table
                         [](const auto& param) { return std::string(param.param.code); });

// The cases the program is known by, each against the operators table.
TEST_F(MainWindowTest, KnownCasesOfThePermissionTest) {
  addOperator("PERS4", 'O', {4});
  addOperator("SOLO6", 'O', {6});
  addOperator("SOLO7", 'O', {7});
  addOperator("JEFE", 'A', {});
  // Makes nine administrators, each lacking one flag: FALTA3, for example, holds 1, 2 and 4 to 9.
  for (int missing = 1; missing <= 9; ++missing) {
    std::set<int> flags = kAllNine;
    flags.erase(missing);
    addOperator("FALTA" + std::to_string(missing), 'A', flags);
  }
  registerAllWindows();
  // The two captions must match a row exactly, doubled blanks included, because the iterator is
  // dereferenced straight away.
  const auto find = [](const QString& menu, const QString& caption) {
    const auto it = std::find_if(entries().begin(), entries().end(),
                                 [&](const Expected& e) { return e.menu == menu && e.caption == caption; });
    return *it;
  };
  const Expected personal = find("Archivos", "Personal");
  const Expected personalButton = find("", "Personal");
  const Expected reorganise = find("Archivos", "Reorganizacion  de Archivos");
  const Expected review = find("Herramientas", "Revisar la Data");

  struct Case {
    std::string code;
    std::vector<std::pair<Expected, bool>> choices;
  };
  // SOLO6 and SOLO7 reach the reorganisation through a single number of {7, 10, 6, 4}, and PERS4
  // through the last one. JEFE reaches it through 10, yet fails the data review at number 1. ADMIN
  // holds the nine flags and the type, so all ten numbers of the review pass.
  std::vector<Case> cases{
      {"PERS4",
       {{personal, true},
        {personalButton, true},
        {find("Archivos", "Empresas"), false},
        {find("Archivos", "Grupos"), false},
        {find("Archivos", "Opciones"), false},
        {reorganise, true}}},
      {"SOLO6", {{reorganise, true}, {personal, false}}},
      {"SOLO7", {{reorganise, true}}},
      {"JEFE", {{reorganise, true}, {review, false}, {find("", "Configurar"), false}}},
      {"ADMIN", {{review, true}}},
  };
  // The review needs every number, so any one missing flag refuses it. The reorganisation still
  // opens for each of them, even for FALTA7, because number 10 passes.
  for (int missing = 1; missing <= 9; ++missing)
    cases.push_back({"FALTA" + std::to_string(missing), {{review, false}, {reorganise, true}}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A new window for each operator, since the login callback is what puts the code into the
    // session.
    auto window = loggedIn(c.code);
    for (const auto& [entry, opens] : c.choices) chooseExpecting(*window, entry, opens);
  }
}

// A change of an operator's flags counts at the next choice, without a new
// login.
TEST_F(MainWindowTest, ThePermissionTestReadsTheTableAtEveryChoice) {
  addOperator("CAMBIA", 'O', {});
  registerAllWindows();
  auto window = loggedIn("CAMBIA");
  // The first row is the personnel entry of the Archivos menu, which asks for number 4 alone.
  const Expected personal = entries().front();
  chooseExpecting(*window, personal, false);

  // The row is changed behind the open window's back through a separate table object. If the
  // window had kept the permissions from its login, the second choice would still be refused.
  shell::Operators table(work_, key_);
  auto op = table.find("CAMBIA");
  ASSERT_TRUE(op);
  // Index 3 is flag 4, the one the chosen entry asks for.
  op->permissions[3] = true;
  ASSERT_FALSE(table.save(*op, ""));
  chooseExpecting(*window, personal, true);
}

// The numbers each entry asks for, and in what order: "and" asks the next
// only while the earlier passed, "any of" stops at the first that passes.
TEST_F(MainWindowTest, EachEntryAsksItsPermissionsInItsOrder) {
  registerAllWindows();
  auto window = loggedIn("ADMIN");
  std::vector<int> asked;
  bool answer = true;
  // Replaces the lookup in the operators table with one that notes every number asked and gives
  // the same answer to all of them.
  window->setPermissionTest([&](int n) {
    asked.push_back(n);
    return answer;
  });
  for (const Expected& e : entries()) {
    SCOPED_TRACE(where(e));
    // The sequence expected when the first answer already settles the matter. front() may not be
    // called on an empty vector, so entries without numbers get an empty list.
    const std::vector<int> first = e.numbers.empty() ? std::vector<int>{} : std::vector<int>{e.numbers.front()};
    for (const bool passing : {true, false}) {
      answer = passing;
      asked.clear();
      const bool opens = e.join == Join::None || passing;
      chooseExpecting(*window, e, opens);
      // All reads the full list when the answers pass, and Any when they fail; the other two
      // combinations stop after one question. Empresas asks 4, 10 when passing and 4 when failing,
      // while the reorganisation asks 7 when passing and 7, 10, 6, 4 when failing.
      if (e.join == Join::None)
        EXPECT_TRUE(asked.empty());
      else if ((e.join == Join::All) == passing)
        EXPECT_EQ(asked, e.numbers);
      else
        EXPECT_EQ(asked, first);
    }
  }
}

// Tries the evaluation by itself, without a window, and with mixed answers, which the uniform
// answers of the previous test cannot give. With 10 and 4 held, {7, 10, 6, 4} under Any asks 7,
// then 10, and stops there with a pass.
TEST(PermissionExpression, AndAsksOnWhilePassingAnyStopsAtTheFirstPass) {
  using J = shell::PermissionTest::Join;
  struct Case {
    J join;
    std::vector<int> numbers;
    // The numbers that answer yes; the rest answer no.
    std::set<int> held;
    // The exact sequence of questions expected, which shows where the evaluation stops. A list cut
    // short and a full list can both end in a refusal, as the two failing {4, 10} cases do.
    std::vector<int> asked;
    bool result;
  };
  // The test's parts stand flat in each case: GCC 12 at -O3 takes the vector
  // of a nested aggregate in an initializer list for uninitialized.
  const std::vector<Case> cases{
      {J::None, {}, {}, {}, true},
      {J::All, {4, 10}, {4, 10}, {4, 10}, true},
      {J::All, {4, 10}, {10}, {4}, false},
      {J::All, {4, 10}, {4}, {4, 10}, false},
      {J::Any, {7, 10, 6, 4}, {}, {7, 10, 6, 4}, false},
      {J::Any, {7, 10, 6, 4}, {10, 4}, {7, 10}, true},
      {J::Any, {7, 10, 6, 4}, {4}, {7, 10, 6, 4}, true},
      {J::All, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}, false},
  };
  for (const Case& c : cases) {
    std::vector<int> asked;
    // The callback records before it answers, so the number that ends the evaluation is in the
    // list as well.
    const bool result = shell::passes(shell::PermissionTest{c.join, c.numbers}, [&](int n) {
      asked.push_back(n);
      return c.held.count(n) != 0;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(asked, c.asked);
  }
}

// ---------------------------------------------------------------------------
// The windows of later work

TEST_F(MainWindowTest, EntriesWhoseWindowDoesNotExistYetStayVisibleButDisabled) {
  // No window and no driver hook is registered here, so every row of the table has to come out
  // disabled.
  auto window = loggedIn("ADMIN");
  for (const Expected& e : entries()) {
    SCOPED_TRACE(where(e));
    if (e.menu.isEmpty()) {
      QToolButton* button = headerButton(*window, e.caption);
      ASSERT_TRUE(button);
      EXPECT_FALSE(button->isEnabled());
      // isHidden() asks whether the button itself was hidden, so the result does not depend on its
      // parents being on the screen.
      EXPECT_FALSE(button->isHidden());
    } else {
      QAction* action = menuEntry(*window, e.menu, e.caption);
      ASSERT_TRUE(action);
      EXPECT_FALSE(action->isEnabled());
      EXPECT_TRUE(action->isVisible());
    }
    // Choosing a disabled entry finds it and then has no effect; the checks after the loop confirm
    // that nothing was opened.
    ASSERT_TRUE(choose(*window, e));
  }
  EXPECT_TRUE(window->isVisible()) << "nothing happened";
  EXPECT_TRUE(opened_.empty());
  // Finalizar closes the main window and needs no other, so it must stay usable in both places,
  // even with nothing registered.
  EXPECT_TRUE(window->oMenu1()->actions().back()->isEnabled()) << "Finalizar";
  EXPECT_TRUE(window->oHeader1()->isItemEnabled(window->oHeader1()->indexOf("Finalizar")));
  // Reached by name, an entry without its window says so instead of pretending.
  EXPECT_THROW(window->call("fferiados"), std::logic_error);
  // The driver entry follows the same rule through its hook, which is empty here.
  EXPECT_THROW(window->call("fregistrardriver"), std::logic_error);
}

TEST_F(MainWindowTest, AnEntryIsEnabledOnceTheWindowItOpensIsRegistered) {
  struct Case {
    std::vector<std::string> registered;
    std::set<std::string> enabled; // where(), every other entry disabled
  };
  // One class can enable two entries: TPERSONAL serves both the menu entry and the button. The
  // last case registers two classes to show that they are enabled independently.
  const std::vector<Case> cases{
      {{"TPERSONAL"}, {"menu Archivos / \"Personal\"", "header \"Personal\""}},
      {{"Timportarreloji"},
       {"menu Sincronismos Reloj  / \"Trasladar Datos al Sistema\"", "header \"Descargar\""}},
      {{"TConGeneral"}, {"menu Archivos / \"Configuracion General\"", "header \"Configurar\""}},
      {{"TOperadores", "TFeriados"}, {"menu Archivos / \"Operadores\"", "menu Archivos / \"Feriados\""}},
  };
  for (const Case& c : cases) {
    for (const std::string& name : c.registered)
      shell::registerWindow(name, [this, name](QWidget* owner) {
        return std::make_unique<RecordingWindow>(name, owner, opened_);
      });
    // Each case opens its own window after registering, so the menus are built with exactly these
    // classes known.
    auto window = loggedIn("ADMIN");
    for (const Expected& e : entries()) {
      const bool enabled = e.menu.isEmpty() ? headerButton(*window, e.caption)->isEnabled()
                                            : menuEntry(*window, e.menu, e.caption)->isEnabled();
      EXPECT_EQ(enabled, c.enabled.count(where(e)) != 0) << where(e);
    }
    // Empties the registry again, or the entries of this case would still be enabled in the next
    // one.
    for (const std::string& name : c.registered) shell::unregisterWindow(name);
  }
}

TEST_F(MainWindowTest, TheDriverInstallationRunsInsideTheMainWindowWhenEntered) {
  shell::setDriverInstallation([this](shell::Menuvelmora& window) {
    // Checked inside the hook to fix the moment: the group box for the driver progress is still
    // hidden when the installation begins.
    EXPECT_TRUE(window.oPanta()->isHidden());
    driverRuns_.push_back(&window);
  });
  // NADIE is not in the operators table, so any permission asked on the way would refuse the
  // entry.
  auto window = loggedIn("NADIE"); // no permission is asked
  QAction* install = menuEntry(*window, "Herramientas", "Instalar y Registrar Driver Dispositivo  ");
  ASSERT_TRUE(install);
  EXPECT_TRUE(install->isEnabled());
  install->trigger();
  ASSERT_EQ(driverRuns_.size(), 1u);
  EXPECT_EQ(driverRuns_.front(), window.get());
}

TEST_F(MainWindowTest, LateArrivalsOpenWithTheirOwnCaptionAndNoTest) {
  registerAllWindows();
  auto window = loggedIn("NADIE");
  // Any question counts as a failure, and the answer false would keep the window from opening as
  // well.
  window->setPermissionTest([](int n) -> bool {
    ADD_FAILURE() << "asked for permission " << n;
    return false;
  });
  // Called by name. It opens the same window class as the Feriados entry, told apart by its
  // caption alone.
  window->call("tardanzasdia");
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_.back().window, "TFeriados");
  EXPECT_EQ(opened_.back().caption, "Velmora 2.0.0.19  - Revision de Tardanzas por Dia  ");
}

// ---------------------------------------------------------------------------
// The menus, the header bar, the layout

TEST_F(MainWindowTest, TheMenuBarHoldsEveryMenuAndEntryInOrder) {
  registerAllWindows();
  auto window = loggedIn("ADMIN");
  // The expected order of the menus and their entries, with "-" standing for a separator.
  const std::vector<std::pair<QString, QStringList>> tree{
      {"Archivos",
       {"Personal", "Registrar Tarjetas ", "-", "Empresas", "Horarios", "Grupos", "Opciones",
        "Configuracion General", "Operadores", "Feriados", "-", "Reorganizacion  de Archivos", "-",
        "Asignacion Horarios", "-", "Tareos Programacion", "-", "Proceso Especial", "-",
        "Procesar Tareo Programado", "-", "Dispositivos"}},
      {"Sincronismos Reloj ",
       {"Verificar Usuarios Reloj", "Sincronizar Reloj Pc", "Registro de Huellas", "Trasladar Datos al Sistema"}},
      {"Reportes",
       {"Reporte de Marcas de Asistencia", "Listado de Tardanzas", "Reporte de Asistencia con Marcas  Incompletas",
        "Resumen Condensado por Mes", "Reporte Semanal de Asistencia", "Reporte de Incidencias",
        "Reporte de Marcaciones de Control", "-", "Preparar Periodo de Control", "-", "Monitoreo de Fotografias"}},
      {"Herramientas", {"Revisar la Data", "-", "Instalar y Registrar Driver Dispositivo  "}},
  };
  // Building the menus again (they are built once) changes nothing.
  window->call("FMENU");

  const QList<QAction*> top = window->oMenu1()->actions();
  // Four menus and, after them, the plain Finalizar item make five.
  ASSERT_EQ(top.size(), static_cast<qsizetype>(tree.size() + 1));
  for (std::size_t m = 0; m < tree.size(); ++m) {
    const auto& [caption, expected] = tree[m];
    QAction* menuAction = top.at(static_cast<qsizetype>(m));
    EXPECT_EQ(menuAction->text(), caption);
    ASSERT_TRUE(menuAction->menu()) << caption.toStdString();
    QStringList shown;
    for (QAction* a : menuAction->menu()->actions()) {
      // Separators are turned into the same "-" as in the expected tree, so that their positions
      // are compared too. They carry no picture or tip and skip the checks that follow.
      shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
      if (a->isSeparator()) continue;
      EXPECT_FALSE(a->menu()) << "no sub-menus";
      const QList<QSize> sizes = a->icon().availableSizes();
      EXPECT_TRUE(sizes.contains(QSize(16, 16))) << "picture of " << a->text().toStdString();
      // One entry has a text for the status bar; for the others it must be empty and not merely
      // different.
      EXPECT_EQ(a->statusTip(), a->text() == "Personal" ? u8("Mantenimiento Archivo de Personal") : QString())
          << a->text().toStdString();
    }
    EXPECT_EQ(shown, expected) << caption.toStdString();
  }
  QAction* finish = top.back();
  EXPECT_EQ(finish->text(), "Finalizar");
  EXPECT_FALSE(finish->menu()) << "a top-level item without entries";
}

TEST_F(MainWindowTest, TheHeaderBarHoldsItsEightButtons) {
  registerAllWindows();
  auto window = loggedIn("ADMIN");
  const widgets::HeaderBar* bar = window->oHeader1();
  // Seven of these stand in the expectation table as rows without a menu; Finalizar is the eighth.
  const QStringList captions{"Personal", "Monitoreo", "Configurar", "Descarga USB",
                             "Descargar", "Faltas",    "Alarma",     "Finalizar"};
  ASSERT_EQ(bar->count(), captions.size());
  EXPECT_EQ(bar->toolTip(), "Ingreso y mantenimiento de Personal");
  for (int i = 0; i < bar->count(); ++i) {
    SCOPED_TRACE(captions.at(i).toStdString());
    EXPECT_EQ(bar->caption(i), captions.at(i));
    // The first button repeats the tip of the bar as a whole, and the others have none of their
    // own.
    EXPECT_EQ(bar->itemToolTip(i), i == 0 ? u8("Ingreso y mantenimiento de Personal") : QString());
    EXPECT_TRUE(bar->button(i)->icon().availableSizes().contains(QSize(28, 28)));
    EXPECT_EQ(bar->trigger(i), widgets::HeaderBar::Trigger::Click);
    // Reached by Tab, never by a click, which would take the focus from a field.
    EXPECT_EQ(bar->button(i)->focusPolicy(), Qt::TabFocus);
  }
}

TEST_F(MainWindowTest, TheWindowIsLaidOutAtCreationAndShownOnlyAfterTheLogin) {
  // Starts as true so that a login that is not run, or finds the window on the screen, fails the
  // check after open().
  bool visibleDuringLogin = true;
  QWidget* loginOwner = nullptr;
  shell::Menuvelmora window([&](QWidget* owner) {
    loginOwner = owner;
    visibleDuringLogin = owner->isVisible();
    shell::session().COPERADOR = "ADMIN";
    shell::session().LINGRESO = true;
    return true;
  });
  // From here to open() the checks concern what the constructor alone has done: title, layout and
  // status text are there, while menus and buttons are not.
  EXPECT_EQ(window.windowTitle(), "Velmora - Sistema de Asistencia");
  // The state is requested while the window is still hidden; isMaximized() is checked again once
  // it is shown.
  EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(window.oPanta()->title(), "Carga de drivers Dispositivos ");
  EXPECT_TRUE(window.oPanta()->isHidden());
  EXPECT_EQ(window.oProgressBar1()->parentWidget(), window.oPanta());
  EXPECT_EQ(window.oLabel1()->parentWidget(), window.oPanta());
  EXPECT_EQ(window.oLabel1()->text(), "Registrando drivers");
  EXPECT_EQ(window.statusBar(), window.oStatusBar1());
  EXPECT_EQ(window.menuBar(), window.oMenu1());
  EXPECT_EQ(window.statusText(), "Software de Control de Asistencia ");
  // The labels are collected from any depth of the status bar and searched for one text, so
  // further panels do not disturb the check.
  QStringList panels;
  for (const QLabel* label : window.oStatusBar1()->findChildren<QLabel*>()) panels << label->text();
  EXPECT_TRUE(panels.contains("Velmora Lite"));
  EXPECT_TRUE(window.oMenu1()->actions().isEmpty()) << "the menus come after the login";
  EXPECT_EQ(window.oHeader1()->count(), 0);
  EXPECT_FALSE(window.isVisible());

  ASSERT_TRUE(window.open());
  EXPECT_EQ(loginOwner, &window);
  EXPECT_FALSE(visibleDuringLogin);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.isMaximized());
  EXPECT_TRUE(window.oPanta()->isHidden());
  // Four menus and Finalizar; the bar has the seven entries of the table and Finalizar. They are
  // built although no window is registered.
  EXPECT_EQ(window.oMenu1()->actions().size(), 5);
  EXPECT_EQ(window.oHeader1()->count(), 8);
  EXPECT_EQ(window.statusText(), "Software de Control de Asistencia ");
}

TEST_F(MainWindowTest, TheWindowHasItsFortyFourMethodsByName) {
  // Compared as a sequence with methodNames(), so both the order and the odd spellings, such as
  // fpersonall1 with two l's, are part of what is checked.
  const std::vector<std::string> names{
      "CreateForm",       "fempresa",         "fpersonall1",       "fHorarios1",          "fgrupos1",
      "fConGeneral1",     "fOperadores1",     "fIndexArchivos1",   "fchequearusuarios",   "fsincrelojpc1",
      "fregistrarhuellas", "fTrasladarDatosSistem1", "fListIngreso1", "flistMarcErroneas1", "flistTardanza1",
      "flisthorasextra",  "flistsemanal1",    "fprocperiodo",      "fcargaparam",         "fopciones",
      "ffinal",           "finguser",         "fferiados",         "tardanzasdia",        "factualizardatos",
      "FMENU",            "fprocesotareo",    "fpersonal",         "fregistrartarjetas",  "fincidencias",
      "flistadomarcaciones", "fprocesoespecial", "fprocesatarea",  "frelojes",            "Fsalir",
      "fdescargar",       "fcargausb",        "fconfigurareloj",   "falarma",             "fmonitoreo",
      "ffaltas",          "fasignahorario",   "fregistrardriver",  "fprocmonitoreo"};
  ASSERT_EQ(names.size(), 44u);
  // open() is not called: the methods are known by name as soon as the window is constructed.
  shell::Menuvelmora window([](QWidget*) { return false; });
  EXPECT_EQ(window.methodNames(), names);
  for (const std::string& name : names) EXPECT_TRUE(window.hasMethod(name)) << name;
  EXPECT_FALSE(window.hasMethod("fpersonal1"));
  // An unknown name throws std::out_of_range, which derives from the std::logic_error expected
  // elsewhere for a known method whose window is not registered. This check is therefore the
  // narrower one.
  EXPECT_THROW(window.call("fpersonal1"), std::out_of_range);
}

// ---------------------------------------------------------------------------
// Login and end

TEST_F(MainWindowTest, ARefusedLoginClosesTheWindowWithoutEverShowingIt) {
  // Announced before open(), because the message is shown while open() is still running.
  scripted.dialogs().expectInformation("Lo sentimos no puede ingresar", "Velmora ");
  QWidget* loginOwner = nullptr;
  shell::Menuvelmora window([&](QWidget* owner) {
    loginOwner = owner;
    shell::session().LINGRESO = false;
    return false;
  });
  // Counts events as they arrive, so even a brief appearance that isVisible() would miss
  // afterwards is noticed.
  ShowWatch watch;
  window.installEventFilter(&watch);

  EXPECT_FALSE(window.open());
  EXPECT_EQ(loginOwner, &window);
  EXPECT_EQ(watch.shows, 0);
  // The window receives its close event although it was not shown, so closing runs its normal
  // course on a refused login too.
  EXPECT_EQ(watch.closes, 1);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.oMenu1()->actions().isEmpty()) << "no menus for nobody";
  EXPECT_EQ(window.oHeader1()->count(), 0);
  ASSERT_EQ(scripted.dialogs().shown().size(), 1u);
  EXPECT_EQ(scripted.dialogs().shown().front().text, "Lo sentimos no puede ingresar");
  EXPECT_EQ(scripted.dialogs().shown().front().title, "Velmora ");
}

TEST_F(MainWindowTest, AnAcceptedLoginMakesTheWorkingFolderCurrentAgain) {
  // Declared before the window, so the folder is removed after the window is gone.
  const testsupport::TempDir elsewhere;
  shell::Menuvelmora window([&](QWidget*) {
    // As a file dialog of the login would leave it.
    fs::current_path(elsewhere.path());
    shell::session().COPERADOR = "ADMIN";
    shell::session().LINGRESO = true;
    return true;
  });
  ASSERT_TRUE(window.open());
  // Both paths are resolved first, since a symbolic link in the path of a temporary folder would
  // make equal folders look different.
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(work_));
}

TEST_F(MainWindowTest, FinalizarClosesTheMainWindowWithoutAQuestion) {
  registerAllWindows();
  // The two ways to end the program: the last item of the menu bar and the button of the same
  // caption.
  const std::vector<std::function<void(shell::Menuvelmora&)>> ways{
      [](shell::Menuvelmora& w) { w.oMenu1()->actions().back()->trigger(); },
      [](shell::Menuvelmora& w) { w.oHeader1()->button(w.oHeader1()->indexOf("Finalizar"))->click(); },
  };
  for (const auto& finish : ways) {
    // An operator without any permission, to show that closing asks for none. Each way needs a new
    // window because the previous one is closed.
    auto window = loggedIn("NADIE");
    ShowWatch watch;
    window->installEventFilter(&watch);
    finish(*window);
    EXPECT_EQ(watch.closes, 1);
    EXPECT_FALSE(window->isVisible());
    // The watcher is declared after the window and so destroyed before it; it is taken off while
    // both still exist.
    window->removeEventFilter(&watch);
  }
  // No dialog was shown by either way, so no confirmation was asked.
  EXPECT_TRUE(scripted.dialogs().shown().empty());
  EXPECT_TRUE(opened_.empty());
}

// ---------------------------------------------------------------------------
// Creation: the version caption and clock slot 1

TEST_F(MainWindowTest, CreationReadsClockSlotOne) {
  struct Case {
    const char* name;
    // Edits the freshly written table before the window is constructed.
    std::function<void(dbf::Table&)> change; // on the shipped table
    bool let;
    std::string cip;
  };
  // LET becomes true when slot 1 has "e" in I5, and CIP takes the I6 of slot 1 without its leading
  // blank. The last case gives slot 2 an "e" and an address of its own: LET stays false and CIP
  // still comes from slot 1, so other slots have no say. Without any record, the results are false
  // and empty.
  const std::vector<Case> cases{
      {"shipped: five slots over USB", [](dbf::Table&) {}, false, ""},
      {"empty table", [](dbf::Table& t) { t.zap(); }, false, ""},
      {"slot 1 on the network",
       [](dbf::Table& t) {
         t.go(1);
         t.setText("I5", "e");
         t.setText("I6", " 192.168.1.201");
       },
       true, "192.168.1.201"},
      {"only slot 2 on the network",
       [](dbf::Table& t) {
         t.go(1);
         t.setText("I6", "10.0.0.7");
         t.go(2);
         t.setText("I5", "e");
         t.setText("I6", "10.0.0.9");
       },
       false, "10.0.0.7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes the shipped table anew for each case, so that one case's changes do not reach the
    // next.
    shell::createShippedClockSettings(work_);
    {
      // Opened for exclusive use and closed within this block, so the file is free again when the
      // window's constructor reads it.
      auto table = dbf::Table::open(work_ / "user020.dat", dbf::exclusive());
      c.change(table);
      table.close();
    }
    // The fresh values differ from what most cases expect, which proves that the constructor
    // assigns them and does not merely leave them alone.
    shell::session() = shell::Session{}; // LET true, CIP one blank
    // Constructing the window is enough; neither open() nor a login takes part.
    shell::Menuvelmora window([](QWidget*) { return false; });
    EXPECT_EQ(shell::session().CVERSION, "Velmora 2.0.0.19 ");
    EXPECT_EQ(shell::session().LET, c.let);
    EXPECT_EQ(shell::session().CIP, c.cip);
  }
}

// ---------------------------------------------------------------------------
// An error under an entry, as the program's start sets the handling up

// The handler installed as at start-up, each error answered with its last
// option; all of it undone again.
class StartUpErrorHandling {
public:
  // The application version is saved in the initializer, before takeProgramVersion() can change
  // it. The error texts are set to Spanish because the log is later searched for a Spanish
  // heading.
  StartUpErrorHandling() : version_(QCoreApplication::applicationVersion()) {
    shell::takeProgramVersion();
    platform::ERRORSYS();
    platform::clearQuitRequest();
    platform::setErrorLanguage(QLocale::Spanish);
    // Answers without a dialog. Options count from 1, so with three options the result 3 is the
    // last one.
    platform::setChooser([](const platform::TErrorForm& f) { return static_cast<int>(f.aOptions.size()); });
  }
  // These settings belong to the whole process, and tests that run later expect to find none of
  // them in force.
  ~StartUpErrorHandling() {
    platform::setChooser({});
    platform::setErrorReporter({});
    dbf::setStepErrorHandler({});
    platform::setExitCode(0);
    platform::setErrorLanguage(std::nullopt);
    QCoreApplication::setApplicationVersion(version_);
  }
  StartUpErrorHandling(const StartUpErrorHandling&) = delete;
  StartUpErrorHandling& operator=(const StartUpErrorHandling&) = delete;

private:
  QString version_;
};

struct LoggedCall {
  QString routine;
  int line;
};

// The call stack Error.log lists, innermost first.
std::vector<LoggedCall> loggedStack(const QString& log) {
  // Reads the lines between the heading of the call stack and the next empty line.
  std::vector<LoggedCall> calls;
  const auto from = log.indexOf(QStringLiteral("Pila de llamadas:\r\n"));
  // A log without the heading gives an empty list, which the caller's check of the size then
  // reports.
  if (from < 0) return calls;
  // Takes two blanks, a routine name without blanks and a line number in brackets: "
  // MENUVELMORA:FDESCARGAR (120)" gives the name and 120.
  static const QRegularExpression call(QStringLiteral("^  (\\S+) \\((-?\\d+)\\)$"));
  // mid(1) drops the heading itself, which is the first piece after the split.
  for (const QString& line : log.mid(from).split(QStringLiteral("\r\n")).mid(1)) {
    if (line.isEmpty()) break;
    const auto m = call.match(line);
    // A line of another shape is kept whole with -1 and not skipped, so it still counts towards
    // the size and fails the test for positive line numbers.
    calls.push_back(m.hasMatch() ? LoggedCall{m.captured(1), m.captured(2).toInt()} : LoggedCall{line, -1});
  }
  return calls;
}

TEST_F(MainWindowTest, AnErrorUnderAnEntryIsLoggedWithTheVersionAndWhereEachMethodIs) {
  // Declared ahead of the window, so the handlers stay installed until the window has been
  // destroyed.
  const StartUpErrorHandling handling;
  registerAllWindows();
  // Registered after the recording factory of the same class, so that the entry meets this one,
  // which throws while the window is being created.
  shell::registerWindow("Timportarreloji", [](QWidget*) -> std::unique_ptr<widgets::TForm> {
    throw std::runtime_error("La ventana no se pudo crear");
  });
  auto window = loggedIn("NADIE");
  // This entry runs the download's method, which opens the failing window.
  QAction* entry = menuEntry(*window, "Sincronismos Reloj ", "Trasladar Datos al Sistema");
  ASSERT_TRUE(entry);
  // The exception is dealt with by the installed handler and its chosen option, so control comes
  // back here and the log can be read.
  entry->trigger();

  // The log is looked for in the work folder and read as Latin-1, one byte for each character.
  QFile file(QString::fromStdString((work_ / "Error.log").string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString log = QString::fromLatin1(file.readAll());
  EXPECT_TRUE(log.contains(QStringLiteral("La ventana no se pudo crear"))) << log.toStdString();

  // The version is the one the captions show after the program's name.
  const auto version = QRegularExpression(QStringLiteral("^         Version: ([^\\r]*)\\r$"),
                                          QRegularExpression::MultilineOption)
                           .match(log);
  ASSERT_TRUE(version.hasMatch()) << log.toStdString();
  EXPECT_FALSE(version.captured(1).isEmpty());
  EXPECT_EQ("Velmora " + version.captured(1).toStdString() + " ", shell::session().CVERSION);

  // Each method is listed with a line of its own.
  const auto calls = loggedStack(log);
  // Two methods are on the stack: the one behind the menu entry and the download method it calls,
  // which comes first as the innermost.
  ASSERT_EQ(calls.size(), 2u) << log.toStdString();
  EXPECT_EQ(calls[0].routine, u8("MENUVELMORA:FDESCARGAR"));
  EXPECT_EQ(calls[1].routine, u8("MENUVELMORA:FTRASLADARDATOSSISTEM1"));
  EXPECT_THAT(calls, testing::Each(testing::Field("line", &LoggedCall::line, testing::Gt(0)))) << log.toStdString();
  // Two different numbers show that each method reports its own position and not one that they
  // share.
  EXPECT_NE(calls[0].line, calls[1].line);
}

} // namespace
