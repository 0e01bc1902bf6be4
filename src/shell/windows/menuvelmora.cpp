/*
 * Runs the main window from a table of named methods, each with a kind and, where it opens a
 * window, a permission test. Menu entries and header buttons hold just a method name; a click goes
 * through call, which traces it, to run, which acts on its kind. Windows come from factories
 * looked up by class name in a program-wide registry. The constructor fills the table, loads
 * parameters and lays out the window; open then runs the login, which builds the menus once
 * accepted. Factories must be registered before that, as entries are enabled or greyed only then.
 */
#include "shell/windows/menuvelmora.h"

#include "platform/errors.h"
#include "platform/errorsys.h"

#include "platform/services.h"
#include "platform/settings.h"
#include "platform/workfolder.h"
#include "shell/operators.h"
#include "shell/session.h"
#include "shell/windows/glyphs.h"
#include "widgets/form.h"
#include "widgets/headerbar.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <source_location>
#include <stdexcept>

namespace shell {

// ---------------------------------------------------------------------------
// Window registry

namespace {

// A static inside the function is built on first use, so a registration made during static
// initialisation finds the map ready. The transparent comparison lets a string_view be looked up
// without building a string.
std::map<std::string, WindowFactory, std::less<>>& windowFactories() {
  static std::map<std::string, WindowFactory, std::less<>> factories;
  return factories;
}

DriverInstallation& driverInstallation() {
  static DriverInstallation install;
  return install;
}

} // namespace

void registerWindow(std::string_view className, WindowFactory factory) {
  // An empty factory is refused here, so a name found in the registry can be relied on to have
  // something to call.
  if (!factory) throw std::invalid_argument("a window without a factory: " + std::string(className));
  // Registering a name again replaces its earlier factory.
  windowFactories().insert_or_assign(std::string(className), std::move(factory));
}

void unregisterWindow(std::string_view className) {
  auto& factories = windowFactories();
  // An unknown name is ignored.
  if (const auto found = factories.find(className); found != factories.end()) factories.erase(found);
}

// Returns a copy, so the factory a caller holds stays usable if the registration is replaced or
// removed meanwhile. An empty one means that the name is not registered; canAct and openWindow
// both test for that.
WindowFactory opener(std::string_view className) {
  const auto& factories = windowFactories();
  const auto found = factories.find(className);
  return found == factories.end() ? WindowFactory{} : found->second;
}

// The map keeps its keys sorted, so the names come out in byte order and not in order of
// registration.
std::vector<std::string> registeredWindows() {
  std::vector<std::string> names;
  for (const auto& [name, factory] : windowFactories()) names.push_back(name);
  return names;
}

// Replaces whatever was set before; an empty function makes hasDriverInstallation false again, and
// the driver entry is then greyed when the menus are built.
void setDriverInstallation(DriverInstallation install) { driverInstallation() = std::move(install); }

bool hasDriverInstallation() { return static_cast<bool>(driverInstallation()); }

// Asks `holds` number by number in list order and stops as soon as the answer is settled: with All
// over {4, 10}, an operator without 4 is refused before 10 is asked. An empty list passes under
// All and fails under Any.
bool passes(const PermissionTest& test, const std::function<bool(int)>& holds) {
  switch (test.join) {
  case PermissionTest::Join::None: return true;
  case PermissionTest::Join::All:
    return std::all_of(test.numbers.begin(), test.numbers.end(), holds);
  case PermissionTest::Join::Any:
    return std::any_of(test.numbers.begin(), test.numbers.end(), holds);
  }
  // A join value outside the enumeration refuses instead of letting the operator in.
  return false;
}

// ---------------------------------------------------------------------------
// Background and version

namespace {

// The window's background: a calm gradient with a large clock, faint.
class Backdrop : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(226, 234, 244));
    sky.setColorAt(1, QColor(168, 188, 214));
    p.fillRect(rect(), sky);
    // The clock takes half the shorter side: in an area of 1000 by 800 it is 400 wide, starts at
    // (300, 200), and each glyph unit covers 25 pixels. Below 16 pixels it is left out and only
    // the gradient remains.
    const double side = std::min(width(), height()) * 0.5;
    if (side < 16) return;
    p.setRenderHint(QPainter::Antialiasing);
    // Set after the gradient has been filled, so only the clock is faint.
    p.setOpacity(0.18);
    p.translate(width() / 2.0 - side / 2, height() / 2.0 - side / 2);
    p.scale(side / 16.0, side / 16.0);
    drawGlyph(p, Glyph::Clock);
  }
};

} // namespace

void takeProgramVersion() {
  QCoreApplication::setApplicationVersion(
      QString::fromLatin1(kProgramVersion.data(), static_cast<qsizetype>(kProgramVersion.size())));
}


// ---------------------------------------------------------------------------
// The methods

struct Menuvelmora::Method {
  // Decides which branch of run carries the method out; the fields marked for Open or Call stay
  // empty for the other kinds.
  enum class Kind { Layout, Creation, Initialisation, Menus, Open, Call, Close, Driver };
  std::string name;
  Kind kind;
  // Read by run for Open alone. A Call row leaves it empty and is subject to the test of its
  // target.
  PermissionTest test{};
  std::string window{};   // Open: the class opened
  const char* caption{};  // Open: its caption after the version caption
  std::string target{};   // Call: the method called
  int line = 0;           // where it is declared, as the error log lists it
};

namespace {

// A menu entry or header button: its caption, picture and method; a menu
// entry without a caption is a separator line.
struct Entry {
  // Null marks a separator, and fmenu then skips the remaining fields.
  const char* caption;
  // Must match a name in the method table exactly, upper and lower case included; otherwise fmenu
  // throws while it builds the menus.
  const char* method;
  Glyph glyph;
  // May be null. A menu entry shows it in the status bar, a header button as its tool tip.
  const char* hint;
};
// The glyph is only a filler, as a separator is never given a picture.
constexpr Entry kSeparator{nullptr, nullptr, Glyph::Person, nullptr};

struct Menu {
  const char* caption;
  std::vector<Entry> entries;
};

const std::vector<Menu>& menus() {
  static const std::vector<Menu> tree{
      {"Archivos",
       {{"Personal", "fpersonall1", Glyph::Person, "Mantenimiento Archivo de Personal"},
        {"Registrar Tarjetas ", "fregistrartarjetas", Glyph::Card, nullptr},
        kSeparator,
        {"Empresas", "fempresa", Glyph::Building, nullptr},
        {"Horarios", "fHorarios1", Glyph::Clock, nullptr},
        {"Grupos", "fgrupos1", Glyph::Group, nullptr},
        {"Opciones", "fopciones", Glyph::Options, nullptr},
        {"Configuracion General", "fConGeneral1", Glyph::Gear, nullptr},
        {"Operadores", "fOperadores1", Glyph::Key, nullptr},
        {"Feriados", "fferiados", Glyph::Calendar, nullptr},
        kSeparator,
        {"Reorganizacion  de Archivos", "fIndexArchivos1", Glyph::Database, nullptr},
        kSeparator,
        {"Asignacion Horarios", "fasignahorario", Glyph::Assign, nullptr},
        kSeparator,
        {"Tareos Programacion", "fprocesatarea", Glyph::Play, nullptr},
        kSeparator,
        {"Proceso Especial", "fprocesoespecial", Glyph::Play, nullptr},
        kSeparator,
        {"Procesar Tareo Programado", "fprocesotareo", Glyph::Play, nullptr},
        kSeparator,
        {"Dispositivos", "frelojes", Glyph::Device, nullptr}}},
      {"Sincronismos Reloj ",
       {{"Verificar Usuarios Reloj", "fchequearusuarios", Glyph::CheckUser, nullptr},
        {"Sincronizar Reloj Pc", "fsincrelojpc1", Glyph::Sync, nullptr},
        {"Registro de Huellas", "fregistrarhuellas", Glyph::Fingerprint, nullptr},
        {"Trasladar Datos al Sistema", "fTrasladarDatosSistem1", Glyph::Transfer, nullptr}}},
      {"Reportes",
       {{"Reporte de Marcas de Asistencia", "fListIngreso1", Glyph::Report, nullptr},
        {"Listado de Tardanzas", "flistTardanza1", Glyph::Report, nullptr},
        {"Reporte de Asistencia con Marcas  Incompletas", "flistMarcErroneas1", Glyph::Report, nullptr},
        {"Resumen Condensado por Mes", "flisthorasextra", Glyph::Report, nullptr},
        {"Reporte Semanal de Asistencia", "flistsemanal1", Glyph::Report, nullptr},
        {"Reporte de Incidencias", "fincidencias", Glyph::Report, nullptr},
        {"Reporte de Marcaciones de Control", "flistadomarcaciones", Glyph::Report, nullptr},
        kSeparator,
        {"Preparar Periodo de Control", "fprocperiodo", Glyph::Period, nullptr},
        kSeparator,
        {"Monitoreo de Fotografias", "fprocmonitoreo", Glyph::Camera, nullptr}}},
      {"Herramientas",
       {{"Revisar la Data", "factualizardatos", Glyph::Magnifier, nullptr},
        kSeparator,
        {"Instalar y Registrar Driver Dispositivo  ", "fregistrardriver", Glyph::Chip, nullptr}}},
  };
  return tree;
}

// Sits on the menu bar itself as a plain action, with no list beneath it.
constexpr const char* kFinalMenu = "Finalizar";
constexpr const char* kFinalMethod = "ffinal";

const std::vector<Entry>& headerButtons() {
  static const std::vector<Entry> buttons{
      {"Personal", "fpersonal", Glyph::Person, "Ingreso y mantenimiento de Personal"},
      {"Monitoreo", "fmonitoreo", Glyph::Monitor, nullptr},
      {"Configurar", "fconfigurareloj", Glyph::Gear, nullptr},
      {"Descarga USB", "fcargausb", Glyph::Usb, nullptr},
      {"Descargar", "fdescargar", Glyph::Transfer, nullptr},
      {"Faltas", "ffaltas", Glyph::Absence, nullptr},
      {"Alarma", "falarma", Glyph::Bell, nullptr},
      {"Finalizar", "Fsalir", Glyph::Exit, nullptr},
  };
  return buttons;
}

constexpr const char* kHeaderTip = "Ingreso y mantenimiento de Personal";

} // namespace

// Must run before the first call, which looks its method up here. Names are matched exactly, so a
// row renamed here has to be renamed in the menus, the header buttons and the calls by name as
// well.
void Menuvelmora::declareMethods() {
  using Kind = Method::Kind;
  using Join = PermissionTest::Join;
  const auto none = [] { return PermissionTest{}; };
  // Number 10 asks for an administrator, the others for single permission flags: {4, 10} therefore
  // means an administrator who also holds flag 4.
  const auto all = [](std::vector<int> numbers) { return PermissionTest{Join::All, std::move(numbers)}; };
  const auto anyOf = [](std::vector<int> numbers) { return PermissionTest{Join::Any, std::move(numbers)}; };
  // Each method's own row below is its place in the source.
  using Where = std::source_location;
  const auto at = [](const Where& where) { return static_cast<int>(where.line()); };
  // A default argument is evaluated where the function is called, so `where` gives the position of
  // the row and not of this lambda. Passing it on to `at` keeps that position; calling current()
  // inside the body would give every row the same line.
  const auto opens = [at](const char* name, PermissionTest test, const char* window, const char* caption,
                          Where where = Where::current()) {
    return Method{name, Kind::Open, std::move(test), window, caption, {}, at(where)};
  };
  // The target must be another row and must not lead back to this one, since canAct and call both
  // follow it without a limit.
  const auto calls = [at](const char* name, const char* target, Where where = Where::current()) {
    return Method{name, Kind::Call, {}, {}, nullptr, target, at(where)};
  };
  const auto does = [at](const char* name, Kind kind, Where where = Where::current()) {
    return Method{name, kind, {}, {}, nullptr, {}, at(where)};
  };

  // The order of the rows is the order methodNames returns. method hands out references into this
  // table, so it must not change while a method is running.
  methods_ = {
      does("CreateForm", Kind::Layout),
      opens("fempresa", all({4, 10}), "Tempresa", " - Mantenimiento Empresas"),
      opens("fpersonall1", all({4}), "TPERSONAL", " - Mantenimiento personal"),
      opens("fHorarios1", all({3}), "THorario", " - Mantenimiento Horarios"),
      opens("fgrupos1", all({4, 10}), "TGrupos", " - Mantenimiento Grupos"),
      opens("fConGeneral1", all({9, 10}), "TConGeneral", " - Configuracion General"),
      opens("fOperadores1", all({2}), "TOperadores", " - Mantenimiento Operadores"),
      opens("fIndexArchivos1", anyOf({7, 10, 6, 4}), "TIndexArchivos", " - Reorganizacion Archivos"),
      opens("fchequearusuarios", all({9, 10}), "TChequeousuarios", " - Usuario en Reloj"),
      opens("fsincrelojpc1", all({9, 10}), "TSincRelojPc", " - Sincronizar Reloj a la Pc"),
      opens("fregistrarhuellas", all({2}), "Tuserhuella",
            " - Mantenimiento y Registro de Huellas y Usuarios en Equipo"),
      calls("fTrasladarDatosSistem1", "fdescargar"),
      opens("fListIngreso1", all({8}), "TListIngreso", " - Listado de Ingreso"),
      opens("flistMarcErroneas1", all({8}), "TListMarcErroneas", " - Listado Marcas Erroneas"),
      opens("flistTardanza1", all({8}), "TListTardanza", " - Listado de Tardanzas"),
      opens("flisthorasextra", all({8}), "TListHorasEx", " - Listado de Horas Extra"),
      opens("flistsemanal1", all({8}), "TListSemanal", " - Listado Semanal"),
      opens("fprocperiodo", all({6}), "TProcPeriodo", " - Procesar Periodo"),
      does("fcargaparam", Kind::Creation),
      opens("fopciones", all({4, 10}), "TOpciones", " - Mantenimiento Opciones "),
      does("ffinal", Kind::Close),
      does("finguser", Kind::Initialisation),
      opens("fferiados", none(), "TFeriados", " - Feriados Aplicables  "),
      opens("tardanzasdia", none(), "TFeriados", " - Revision de Tardanzas por Dia  "),
      opens("factualizardatos", all({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "factualizardatos",
            " - Revision y Actualizacion de los Archivos de Datos "),
      does("FMENU", Kind::Menus),
      opens("fprocesotareo", all({8}), "Tprocesotareos", " - Proceso Especial de Marcacion Empleados con Tareos "),
      opens("fpersonal", all({4}), "TPERSONAL", " - Mantenimiento personal"),
      opens("fregistrartarjetas", all({2}), "tRegistrousuarios",
            " - Mantenimiento y Registro de Tarjetas y Usuarios en Equipo"),
      opens("fincidencias", all({8}), "TListIncidencias", " - Listado De Incidencias Registradas"),
      opens("flistadomarcaciones", all({8}), "TListmarcas", " - Listado De Marcaciones de Control"),
      opens("fprocesoespecial", all({8}), "Tprocesoespecial",
            " - Proceso Especial de Marcacion Empleados de Confianza "),
      opens("fprocesatarea", all({8}), "Ttareos", " - Proceso Especial de Generacion de Horarios Especiales "),
      opens("frelojes", none(), "Trelojes", " - Mantenimiento de la Tabla de Relojes "),
      does("Fsalir", Kind::Close),
      opens("fdescargar", none(), "Timportarreloji", " - Descargar Registros del Reloj"),
      opens("fcargausb", all({1}), "Timportarusb", " - Importacion desde archivo USB"),
      calls("fconfigurareloj", "fConGeneral1"),
      opens("falarma", none(), "TAlarma", " - Activar Sonido de Alarma Reloj"),
      opens("fmonitoreo", none(), "TMonitoreo", " - Monitoreo de Marcaciones en Linea  "),
      opens("ffaltas", all({1}), "Tfaltas", " - Resumen rápido de Faltas"),
      opens("fasignahorario", none(), "tAjhorario", " - Proceso Especial de Ajuste de Horarios "),
      does("fregistrardriver", Kind::Driver),
      opens("fprocmonitoreo", all({1}), "fmonitorfotos", " - Monitoreo de fotografias "),
  };
}

// ---------------------------------------------------------------------------
// The window

Menuvelmora::Menuvelmora(Login login, QWidget* parent)
    : QMainWindow(parent), login_(std::move(login)),
      cipherKey_(platform::Settings().cipherKey().toStdString()) {
  // Checked at once, so that an empty login fails here and not later in finguser.
  if (!login_) throw std::invalid_argument("the main window needs a login");
  // Operator and folder are read at each test, not now, because the login that sets the operator
  // comes after construction. The lambda holds `this`, so it must not outlive the window.
  holds_ = [this](int permission) {
    return FAPROBAR(permission, session().COPERADOR, platform::workingFolder(), cipherKey_);
  };
  declareMethods();
  // Both steps need the table filled just above. Neither waits for the login, and finguser relies
  // on the status label that CreateForm makes.
  call("fcargaparam");
  call("CreateForm");
}

// Defined here because destroying the table needs the full definition of Method, which the class
// only declares.
Menuvelmora::~Menuvelmora() = default;

// Replaces the test against the operators table for every window opened from now on. An empty
// function is refused, since calling it would throw at the first test.
void Menuvelmora::setPermissionTest(std::function<bool(int)> holds) {
  if (!holds) throw std::invalid_argument("an empty permission test");
  holds_ = std::move(holds);
}

std::vector<std::string> Menuvelmora::methodNames() const {
  std::vector<std::string> names;
  for (const auto& m : methods_) names.push_back(m.name);
  return names;
}

bool Menuvelmora::hasMethod(std::string_view name) const {
  return std::any_of(methods_.begin(), methods_.end(), [name](const Method& m) { return m.name == name; });
}

// Throws for an unknown name instead of returning a null, so callers use the reference unchecked;
// hasMethod is the way to ask first.
const Menuvelmora::Method& Menuvelmora::method(std::string_view name) const {
  const auto found =
      std::find_if(methods_.begin(), methods_.end(), [name](const Method& m) { return m.name == name; });
  if (found == methods_.end()) throw std::out_of_range("no method " + std::string(name));
  return *found;
}

// The single way into a method, for clicks as for the window's own steps, so that each run is
// traced. "fempresa" is traced as "MENUVELMORA:FEMPRESA"; a Call row adds a second trace for its
// target.
void Menuvelmora::call(std::string_view name) {
  std::string routine = "MENUVELMORA:";
  // The cast matters because toupper is undefined for negative values, which a plain char may
  // hold.
  for (char c : name) routine += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Looked up before the trace starts, so an unknown name throws without leaving a trace of its
  // own.
  const Method& m = method(name);
  // `routine` is declared earlier and so destroyed later: the characters passed here last as long
  // as the trace.
  const platform::Trace trace(routine.c_str(), m.line);
  run(m);
}

QString Menuvelmora::statusText() const { return statusLabel_ ? statusLabel_->text() : QString(); }

// Tells whether the program has what the method needs, not whether the operator may use it. An
// entry can therefore be enabled and still answer with the refusal in run.
bool Menuvelmora::canAct(const Method& m) const {
  using Kind = Method::Kind;
  switch (m.kind) {
  case Kind::Open: return static_cast<bool>(opener(m.window));
  case Kind::Call: return canAct(method(m.target));
  case Kind::Driver: return hasDriverInstallation();
  default: return true;
  }
}

void Menuvelmora::run(const Method& m) {
  using Kind = Method::Kind;
  switch (m.kind) {
  case Kind::Layout: createForm(); return;
  case Kind::Creation: fcargaparam(); return;
  case Kind::Initialisation: finguser(); return;
  case Kind::Menus: fmenu(); return;
  case Kind::Close: close(); return;
  // Goes through call and not straight to run, so the target is traced under its own name and its
  // own permission test applies.
  case Kind::Call: call(m.target); return;
  case Kind::Driver: {
    // Works on a copy, so replacing the installation while it runs does not destroy the function
    // being executed.
    const auto install = driverInstallation();
    if (!install) throw std::logic_error("the driver installation is not part of the program yet");
    install(*this);
    return;
  }
  case Kind::Open:
    // Tested at each opening and before the window is made, so a refused operator causes no window
    // to be built.
    if (!passes(m.test, holds_)) {
      platform::dialogs().information(this, QStringLiteral("Aviso "), QStringLiteral("Acceso No Autorizado "));
      return;
    }
    openWindow(m.window, m.caption);
    return;
  }
}

void Menuvelmora::openWindow(const std::string& className, const char* caption) {
  const WindowFactory make = opener(className);
  if (!make) throw std::logic_error("the window " + className + " is not part of the program yet");
  // Owned here until the window closes, even though it is made with this window passed to the
  // factory.
  std::unique_ptr<widgets::TForm> window = make(this);
  if (!window) throw std::logic_error("the factory of " + className + " made no window");
  // CVERSION was set by fcargaparam during construction; the second part comes from the method's
  // row and is UTF-8, as in "Resumen rápido de Faltas".
  window->setCaption(QString::fromStdString(session().CVERSION), QString::fromUtf8(caption));
  // A window that deletes itself on closing must not be deleted twice.
  const QPointer<widgets::TForm> alive(window.get());
  window->openModal();
  // QPointer turns null when its object is destroyed. In that case release gives up the stale
  // pointer without deleting; otherwise the unique_ptr deletes the window on return.
  if (!alive) static_cast<void>(window.release());
}

void Menuvelmora::fcargaparam() {
  Session& s = session();
  s.CVERSION = kVersionCaption;
  // Reads slot 1. When the table has no such record, the session gets no network and an empty
  // address in place of its starting values, true and a single blank.
  if (const auto slot = readClockSlot(platform::workingFolder(), 1)) {
    s.LET = slot->network;
    s.CIP = slot->address;
  } else {
    s.LET = false;
    s.CIP.clear();
  }
}

void Menuvelmora::createForm() {
  // oPanta_ is null until the layout has been made, so it serves as the mark that this has run.
  // The widgets have Qt parents, which delete them; the members only point to them.
  if (oPanta_) return; // laid out once, at creation
  setWindowTitle(QStringLiteral("Velmora - Sistema de Asistencia"));
  // Adds the flag to the present state and shows nothing yet; open shows the window after the
  // login.
  setWindowState(windowState() | Qt::WindowMaximized);

  oMenu1_ = new QMenuBar(this);
  oMenu1_->setObjectName(QStringLiteral("oMenu1"));
  setMenuBar(oMenu1_);

  oStatusBar1_ = new QStatusBar(this);
  oStatusBar1_->setObjectName(QStringLiteral("oStatusBar1"));
  statusLabel_ = new QLabel(QStringLiteral("Software de Control de Asistencia "), oStatusBar1_);
  // The stretch of 1 gives the label all the free width. Status tips of menu entries cover it for
  // a while, but not the permanent label added next.
  oStatusBar1_->addWidget(statusLabel_, 1);
  oStatusBar1_->addPermanentWidget(new QLabel(QStringLiteral("Velmora Lite"), oStatusBar1_));
  setStatusBar(oStatusBar1_);

  auto* backdrop = new Backdrop(this);
  auto* column = new QVBoxLayout(backdrop);
  column->setContentsMargins(0, 0, 0, 0);

  auto* headerFrame = new QFrame(backdrop);
  headerFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  // Without a background of its own the frame would let the gradient show through.
  headerFrame->setAutoFillBackground(true);
  auto* headerRow = new QVBoxLayout(headerFrame);
  headerRow->setContentsMargins(1, 1, 1, 1);
  oHeader1_ = new widgets::HeaderBar(headerFrame);
  oHeader1_->setObjectName(QStringLiteral("oHeader1"));
  oHeader1_->setToolTip(QString::fromUtf8(kHeaderTip));
  headerRow->addWidget(oHeader1_);
  column->addWidget(headerFrame);

  oPanta_ = new QGroupBox(QStringLiteral("Carga de drivers Dispositivos "), backdrop);
  oPanta_->setObjectName(QStringLiteral("oPanta"));
  auto* panel = new QVBoxLayout(oPanta_);
  oProgressBar1_ = new QProgressBar(oPanta_);
  oProgressBar1_->setObjectName(QStringLiteral("oProgressBar1"));
  oLabel1_ = new QLabel(QStringLiteral("Registrando drivers"), oPanta_);
  oLabel1_->setObjectName(QStringLiteral("oLabel1"));
  panel->addWidget(oProgressBar1_);
  panel->addWidget(oLabel1_);
  oPanta_->setMinimumWidth(360);
  // Hidden from the start; the equal stretches above and below keep the panel halfway down the
  // space under the header whenever it is shown.
  oPanta_->hide();
  column->addStretch(1);
  column->addWidget(oPanta_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  setCentralWidget(backdrop);
}

void Menuvelmora::finguser() {
  // The result is kept in accepted_ because open reads it after this method has returned.
  accepted_ = login_(this);
  if (!accepted_) {
    platform::dialogs().information(this, QStringLiteral("Velmora "),
                                    QStringLiteral("Lo sentimos no puede ingresar"));
    // Returns before the menus are built, so a refused login leaves the bar empty and open reports
    // false.
    close();
    return;
  }
  // A dialog of the login may have moved the current folder.
  platform::restoreCurrentFolder();
  statusLabel_->setText(QStringLiteral("Software de Control de Asistencia "));
  call("FMENU");
}

void Menuvelmora::fmenu() {
  if (menusBuilt_) return; // the menus stay as built after the login
  // Set before the building starts, so a second FMENU cannot add the same menus and buttons again.
  menusBuilt_ = true;
  for (const Menu& menu : menus()) {
    QMenu* drop = oMenu1_->addMenu(QString::fromUtf8(menu.caption));
    for (const Entry& entry : menu.entries) {
      if (!entry.caption) {
        drop->addSeparator();
        continue;
      }
      QAction* action = drop->addAction(glyphIcon(entry.glyph), QString::fromUtf8(entry.caption));
      if (entry.hint) action->setStatusTip(QString::fromUtf8(entry.hint));
      // Decided once, here: a window registered later stays greyed although call could open it by
      // then.
      action->setEnabled(canAct(method(entry.method)));
      // The action keeps a copy of the name and looks the method up at each click. The call goes
      // through runGuarded because it can throw, and Qt does not support exceptions leaving a
      // slot.
      connect(action, &QAction::triggered, this,
              [this, name = std::string(entry.method)] { platform::runGuarded([&] { call(name); }); });
    }
  }
  QAction* finish = oMenu1_->addAction(QString::fromUtf8(kFinalMenu));
  connect(finish, &QAction::triggered, this, [this] { platform::runGuarded([&] { call(kFinalMethod); }); });

  for (const Entry& button : headerButtons()) {
    // The number returned identifies the button in the two calls below.
    const int item = oHeader1_->addItem(glyphIcon(button.glyph), QString::fromUtf8(button.caption),
                                        [this, name = std::string(button.method)] {
                                          platform::runGuarded([&] { call(name); });
                                        });
    if (button.hint) oHeader1_->setItemToolTip(item, QString::fromUtf8(button.hint));
    oHeader1_->setItemEnabled(item, canAct(method(button.method)));
  }
}

bool Menuvelmora::open() {
  // The login runs while the main window is still unseen; when it is accepted, the menus are
  // complete before the window first appears.
  call("finguser");
  if (!accepted_) return false;
  showMaximized();
  return true;
}

} // namespace shell
