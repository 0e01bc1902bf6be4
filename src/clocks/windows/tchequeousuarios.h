#pragma once

#include "clocks/usercheck.h"
#include "clocks/windows/clocksession.h"
#include "widgets/arraygrid.h"

#include <QColor>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QGroupBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class QStatusBar;

namespace widgets {
class HeaderBar;
} // namespace widgets

namespace clocks {

// The users check: the users one clock holds beside the personnel file, who
// is known on each side, the clock users the file does not know, their
// printout, and the deletion of chosen users from the clock.
class TChequeousuarios : public ClockSessionForm {
  Q_OBJECT

public:
  explicit TChequeousuarios(QWidget* owner = nullptr);
  ~TChequeousuarios() override;

  void CreateForm();
  Q_INVOKABLE void fconecta();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fcompara();
  Q_INVOKABLE void flistado();
  Q_INVOKABLE void felimina();
  Q_INVOKABLE void fsalida();
  // The text colour of a clock row and of a system row: red for a side the
  // other does not know.
  QColor fcondicion1(const widgets::GridRow& row) const;
  QColor fcondicion2(const widgets::GridRow& row) const;

  // The lists as they stand, in load order.
  const std::vector<ClockRow>& clockList() const { return clock_; }
  const std::vector<SystemRow>& systemList() const { return system_; }

  bool lConectado = false;
  int nReloj = 0;
  bool ltipo = false;
  bool lred = false;
  QString ctip;

  widgets::HeaderBar* oHeader1 = nullptr;
  QGroupBox* oEquipos = nullptr;        // "Equipos"
  std::array<QRadioButton*, 5> oSlot{}; // "Reloj 1" .. "Reloj 5"
  QLabel* oConex = nullptr;
  QProgressBar* ometerelimina = nullptr;
  QGroupBox* oGrupoReloj = nullptr; // "Usuarios Reloj"
  widgets::ArrayGrid* oReloj = nullptr;
  QLabel* oRelojPie = nullptr;        // the clock list's footer
  QGroupBox* oGrupoSistema = nullptr; // "Usuarios Sistema"
  widgets::ArrayGrid* oSistema = nullptr;
  QStatusBar* oStatusBar1 = nullptr;
  QLabel* oMensaje = nullptr; // counts and reasons beside the status text

protected:
  void done(int result) override;

private:
  // The clock's users through the connected clock object, or nothing when
  // the clock would not give them.
  std::optional<std::vector<ClockUser>> readUsers();
  // Fills the clock list again from the clock, the footer's count with it;
  // false when the users could not be read (the list is then empty).
  bool loadClock();
  // Deletes the user from the clock; whether the clock said it was done.
  bool deleteUser(const ClockUser& user);
  void showClock();
  void showSystem();
  int checkedSlot() const;

  std::vector<SystemRow> persons_; // the file's rows as "Conectar" read them
  std::vector<SystemRow> system_;
  std::vector<ClockRow> clock_;
  // The clock list's selected rows (loaded rows) in the order picked.
  std::vector<int> picked_;
};

std::unique_ptr<widgets::TForm> makeTChequeousuarios(QWidget* owner);

} // namespace clocks
