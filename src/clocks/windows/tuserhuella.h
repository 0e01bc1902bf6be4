#pragma once

#include "clocks/windows/clocksession.h"
#include "widgets/arraygrid.h"

#include <QColor>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class QStatusBar;

namespace widgets {
class HeaderBar;
} // namespace widgets

namespace clocks {

struct ClockTemplateUser;
struct PersonTemplates;

// The fingerprint window: the staff with the templates the table holds for
// each, one clock's users with the fingers it holds for each, the copy of
// the clock's templates into the table, the transfer of persons and their
// templates to the clock, and the export of the clock's user list.
class Tuserhuella : public ClockSessionForm {
  Q_OBJECT

public:
  // Loads the person list at once; a window that found nobody to list (or
  // could not read its tables) has said so and is never shown.
  explicit Tuserhuella(QWidget* owner = nullptr);
  ~Tuserhuella() override;

  void CreateForm();
  Q_INVOKABLE void fconectare();
  // Connects the window to a slot whose settings are given.
  void ficonectar(int slot, const QString& address, bool network);
  // Marks, in both lists, the persons and clock users that know each other.
  Q_INVOKABLE void fbususersistema();
  Q_INVOKABLE void fdesconectar();
  Q_INVOKABLE void fsalir();
  // Opens the enrolment window for the current person, on the chosen slot.
  Q_INVOKABLE void fenrolar();
  Q_INVOKABLE void fcargardatos();
  // The copy of the clock's templates into the table ("Cargar Datos").
  void fjjalar();
  Q_INVOKABLE void ftransfiere();
  // The text colour of a clock row and of a person row: red for one the
  // other list does not know.
  QColor fcondicion1(const widgets::GridRow& row) const;
  QColor fcondicion2(const widgets::GridRow& row) const;
  Q_INVOKABLE void factivafiltro();
  Q_INVOKABLE void fcargarreloj();
  Q_INVOKABLE void flistado();

  // Whether the load gave persons to work with.
  bool loaded() const { return loaded_; }
  int exec() override;

  // The lists as they stand, in load order.
  const std::vector<PersonTemplates>& personList() const { return persons_; }
  const std::vector<ClockTemplateUser>& clockList() const { return clock_; }

  int nreloj = 0;
  bool lconectado = false;
  int nHuellas = 0;

  widgets::HeaderBar* oHeader1 = nullptr;
  int hEnrolar = -1;                     // the "Enrolar" item
  QGroupBox* oEquipos = nullptr;         // "Equipos "
  std::array<QRadioButton*, 5> oReloj{}; // "Reloj 1" .. "Reloj 5"
  QGroupBox* oTransferencia = nullptr;   // "Transferencia"
  QRadioButton* oHuellas = nullptr;      // "Huellas"
  QRadioButton* oUsuarios = nullptr;     // "Usuarios"
  QRadioButton* oAmbos = nullptr;        // "Ambos "
  QCheckBox* oFiltro = nullptr;          // "Activar Filtro Personal"
  QLabel* oLabel1 = nullptr;             // the connection
  QLabel* oAviso = nullptr;              // "Por Favor espere Cargando Datos de Reloj"
  QProgressBar* oMedidor = nullptr;
  QGroupBox* oGrupoPersonal = nullptr; // "Personal Registrado en el Sistema "
  widgets::ArrayGrid* apersonal = nullptr;
  QLabel* oPiePersonal = nullptr;   // the person list's footer
  QGroupBox* oGrupoReloj = nullptr; // "Personal Registrado en Reloj"
  widgets::ArrayGrid* oAreloj = nullptr;
  QLabel* oPieReloj = nullptr; // the clock list's footer
  QStatusBar* oStatusBar1 = nullptr;
  QLabel* oMensaje = nullptr; // counts and reasons beside the status text

private:
  int checkedSlot() const;
  std::vector<QWidget*> commands() const;
  void showPersons();
  void showClock();
  void repaintLists();
  // Reads the clock's users and the fingers each holds; false when the
  // list could not be read whole.
  bool readClock(int users);
  // The link went while the window worked: the window is no longer
  // connected.
  bool linkLost();

  std::vector<PersonTemplates> persons_;
  std::vector<ClockTemplateUser> clock_;
  bool loaded_ = false;
};

std::unique_ptr<widgets::TForm> makeTuserhuella(QWidget* owner);

} // namespace clocks
