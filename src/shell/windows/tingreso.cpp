/*
 * Runs the login dialog: it checks a code and then a password against the operators table and
 * leaves the outcome in the shared session. The constructor builds the widgets and resets the
 * session; from then on the checks made on leaving each field drive the work, fvalidaop setting
 * lokuser and accepted_, fvalclave setting lokclav and checked_. FAPROBAR turns those flags into
 * LINGRESO and COPERADOR, and each method here that closes the window calls it first. openLogin
 * reads its answer from the session once the modal window has returned.
 */
#include "shell/windows/tingreso.h"

#include "shell/operators.h"
#include "shell/session.h"
#include "shell/windows/login.h"

#include "dbf/error.h"
#include "platform/picture.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/workfolder.h"
#include "widgets/maskededit.h"
#include "widgets/tedit.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <optional>
#include <system_error>

namespace shell {

namespace {

// One limit serves both counters. nveceso grows by one for a registered code and by two for an
// unregistered one, so two unknown codes (2, then 4) use it up; nvecesc grows by one for each
// wrong password.
constexpr int kAttempts = 4;
constexpr qsizetype kShownName = 23;

// Gives an empty string when the current folder can't be read, which makeCurrent takes as nothing
// to go back to.
std::string currentFolder() {
  std::error_code ec;
  const auto folder = std::filesystem::current_path(ec);
  return ec ? std::string() : folder.string();
}

// A folder that can't be entered leaves the current one as it is: the error goes into ec instead
// of being thrown.
void makeCurrent(const std::string& folder) {
  std::error_code ec;
  if (!folder.empty()) std::filesystem::current_path(folder, ec);
}

QLabel* valueLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

} // namespace

// 42 is the character code of "*". The call replaces whatever style sheet the field had, so other
// styling for it must go into the same string.
void starEcho(QLineEdit* field) {
  field->setEchoMode(QLineEdit::Password);
  field->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

void showTableProblem(QWidget* parent, const dbf::Error& error) {
  const QString where = QString::fromStdString(error.path());
  const QString text = error.kind() == dbf::ErrorKind::InUse
                           ? QStringLiteral("La tabla de operadores está en uso en otro puesto: %1 ").arg(where)
                           : QStringLiteral("No se pudo usar la tabla de operadores: %1 ")
                                 .arg(QString::fromStdString(error.what()));
  platform::dialogs().information(parent, QStringLiteral("Aviso "), text);
}

// CreateForm must come first, because fleedatos writes into the labels and the list row it makes.
Tingreso::Tingreso(QWidget* owner) : widgets::TForm(owner), key_(platform::Settings().cipherKey().toStdString()) {
  CreateForm();
  fleedatos();
}

void Tingreso::CreateForm() {
  auto* layout = new QVBoxLayout(this);

  oSistema = new QGroupBox(QStringLiteral("DATOS DEL SISTEMA"), this);
  auto* facts = new QFormLayout(oSistema);
  oSistemaOperativo = valueLabel(oSistema);
  oSistemaOperativo->setText(QStringLiteral("Windows"));
  oEstacion = valueLabel(oSistema);
  oEspacio = valueLabel(oSistema);
  oMemoria = valueLabel(oSistema);
  facts->addRow(QStringLiteral("Sistema Operativo"), oSistemaOperativo);
  facts->addRow(QStringLiteral("Estacion de Trabajo"), oEstacion);
  facts->addRow(QStringLiteral("Espacio Disponible"), oEspacio);
  facts->addRow(QStringLiteral("Memoria Disponible"), oMemoria);
  layout->addWidget(oSistema);

  oUsuario = new QGroupBox(QStringLiteral("Usuario "), this);
  auto* user = new QVBoxLayout(oUsuario);
  oNombre = new QLabel(oUsuario);
  user->addWidget(oNombre);
  layout->addWidget(oUsuario);

  auto* fields = new QFormLayout;
  oLogin = new widgets::MaskedEdit(QStringLiteral("!!!!!!!!!!!!!"), this);
  oClave = new widgets::TEdit(this);
  starEcho(oClave);
  fields->addRow(QStringLiteral("Codigo de Usuario"), oLogin);
  fields->addRow(QStringLiteral("Contraseña de Usuario"), oClave);
  layout->addLayout(fields);

  oVersion = new QGroupBox(QStringLiteral("Informacion de la Version"), this);
  auto* version = new QHBoxLayout(oVersion);
  oLista = new QListWidget(oVersion);
  // showVersion writes to item 0 without checking that it exists, so this empty row has to be
  // here.
  oLista->addItem(QString());
  oLista->setEnabled(false);
  oLista->setFocusPolicy(Qt::NoFocus);
  // Its group's title is the version, which says nothing of what the list is.
  oLista->setAccessibleName(QStringLiteral("Informacion de la Version"));
  oLista->setMaximumHeight(oLista->fontMetrics().height() * 2);
  oIngresar = new QPushButton(QStringLiteral("Ingresar"), oVersion);
  version->addWidget(oLista, 1);
  version->addWidget(oIngresar);
  layout->addWidget(oVersion);

  setTabOrder(oLogin, oClave);
  setTabOrder(oClave, oIngresar);
  oLogin->setFocus();

  // Checks and actions are given by method name, so renaming one of these methods means changing
  // its string here too; the compiler won't notice a mismatch.
  setLeaveCheck(oLogin, "fvalidaop");
  setLeaveCheck(oClave, "fvalclave");
  bind(oIngresar, "fingresar");
  oClave->installEventFilter(this);
}

bool Tingreso::eventFilter(QObject* watched, QEvent* event) {
  // The field's check has run on this key before it arrives here (a refused
  // one drops it); a wrong password moves on to "Ingresar" as before.
  if (watched == oClave && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // fvalclave lets the focus go even after a wrong password, so lok is what tells whether the
    // login may go ahead. Returning true ends the key's handling here.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && lok) {
      callGuarded("fingresar");
      return true;
    }
  }
  return widgets::TForm::eventFilter(watched, event);
}

// Each check of the code withdraws a login already granted; only FAPROBAR can give it back.
bool Tingreso::fvalidaop() {
  const widgets::MethodTrace trace;
  Session& s = session();
  s.LINGRESO = false;
  s.CDIRL = currentFolder();
  showVersion(QStringLiteral("CONTROL DE ASISTENCIA "));
  fillSystem();

  const std::string code = oLogin->text().toStdString();
  std::optional<Operator> found;
  try {
    found = Operators(platform::workingFolder(), key_).find(code);
  } catch (const dbf::Error& error) {
    // Not the person's mistake: no attempt is counted, and the code may be
    // tried again once the table can be read.
    showTableProblem(this, error);
    lok = false;
    return false;
  }

  ++nveceso;
  if (found) {
    lokuser = true;
    accepted_ = code;
    oNombre->setText(QString::fromStdString(found->name).left(kShownName));
    // Leaving the field again with the same code keeps the password already accepted for it; a
    // different code needs its own.
    if (!sameCode(checked_, code)) lokclav = false;
  } else {
    lokuser = false;
    lokclav = false;
    accepted_.clear();
    oNombre->clear();
    platform::dialogs().information(this, QStringLiteral("Error"), QStringLiteral("Operador No Registrado "));
    ++nveceso;
  }
  // FAPROBAR still grants the login here if the password for this same code was accepted earlier.
  if (nveceso >= kAttempts) {
    FAPROBAR();
    close();
  }
  lok = lokuser;
  return lokuser;
}

void Tingreso::fleedatos() {
  Session& s = session();
  s.CDIRL = currentFolder();
  // Each opening of the window gives its own answer, whatever an earlier
  // login in this run decided.
  s.LINGRESO = false;
  nveceso = 0;
  nvecesc = 0;
  const QString version = QString::fromStdString(s.CVERSION);
  setWindowTitle(version);
  showVersion(version);
  fillSystem();
}

// Returns true in every case, so the result is in lok. Without an accepted code the table isn't
// read and the attempt counts as a wrong password.
bool Tingreso::fvalclave() {
  const widgets::MethodTrace trace;
  bool right = false;
  if (lokuser) {
    try {
      right = Operators(platform::workingFolder(), key_).checkPassword(accepted_, oClave->text().toStdString());
    } catch (const dbf::Error& error) {
      showTableProblem(this, error);
      lok = false;
      return true;
    }
  }
  if (right) {
    lokclav = true;
    checked_ = accepted_;
    FAPROBAR();
  } else {
    ++nvecesc;
    platform::dialogs().information(this, QStringLiteral("Error"), QStringLiteral("Clave Incorrecta "));
  }
  if (nvecesc >= kAttempts) {
    FAPROBAR();
    close();
  }
  lok = right;
  return true;
}

void Tingreso::fingresar() {
  const widgets::MethodTrace trace;
  makeCurrent(session().CDIRL);
  FAPROBAR();
  close();
}

void Tingreso::FAPROBAR() {
  Session& s = session();
  // The operator is the one whose password was checked; a code typed over
  // it afterwards and never checked does not take its place.
  const std::string code = oLogin->text().toStdString();
  if (lokuser && lokclav && sameCode(checked_, code)) {
    s.COPERADOR = code;
    s.LINGRESO = true;
  } else {
    s.LINGRESO = false;
  }
}

void Tingreso::fillSystem() {
  const platform::SystemFacts facts = platform::system().facts();
  oSistemaOperativo->setText(facts.osName);
  oEstacion->setText(facts.computerName);
  // Counted in millions of bytes, not in units of 1,048,576: 250,000,000,000 free bytes become
  // 250,000.
  const double megabytes = static_cast<double>(facts.freeDiskBytes) / 1e6;
  oEspacio->setText(platform::formatPicture(megabytes, u"9,999,999,999.999") + QStringLiteral("M Bytes"));
  const double kilobytes = static_cast<double>(facts.freeMemoryBytes / 1024);
  oMemoria->setText(platform::formatPicture(kilobytes, u"999,999,999,999,999") + QStringLiteral(" Bytes"));
}

void Tingreso::showVersion(const QString& text) {
  oVersion->setTitle(text);
  oLista->item(0)->setText(text);
}

// An empty first code matches nothing, so while checked_ is still empty FAPROBAR can't grant the
// login. The codes are compared through codeKey, not as typed.
bool Tingreso::sameCode(const std::string& a, const std::string& b) const {
  return !a.empty() && codeKey(a, key_) == codeKey(b, key_);
}

// The constructor has set LINGRESO to false, so a window dismissed before any password was
// accepted answers false.
bool openLogin(QWidget* owner) {
  Tingreso window(owner);
  window.setCaption(QString::fromStdString(session().CVERSION), QStringLiteral(" - BASICO  "));
  window.openModal();
  return session().LINGRESO;
}

} // namespace shell
