#pragma once

#include "widgets/form.h"

#include <QPointer>

#include <array>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

namespace widgets {
class TEdit;
}

namespace clocks {

class TCCLOCK;

// The clock time window: a clock's date and time beside this computer's,
// read again every second once "Ver " connected, and the clock set to this
// computer's date and time on request.
class TSincRelojPc : public widgets::TForm {
  Q_OBJECT

public:
  explicit TSincRelojPc(QWidget* owner = nullptr);
  ~TSincRelojPc() override;

  void CreateForm();
  Q_INVOKABLE void fverhora();
  Q_INVOKABLE void fmuestra();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fsincroniza();
  Q_INVOKABLE void fset();
  Q_INVOKABLE void fsalidita();

  // Waits of the clock calls (tests shorten them).
  void setClockTimeouts(int connectMs, int callMs);

  bool lConectado = false;
  int nreloj = 0;

  QTimer* oTimer = nullptr;
  QGroupBox* oEquipos = nullptr;        // "Equipos "
  std::array<QRadioButton*, 5> oSlot{}; // "Reloj 1" .. "Reloj 5"
  QGroupBox* oEquipo = nullptr;         // "Equipo"
  widgets::TEdit* oSerie = nullptr;
  widgets::TEdit* oFechareloj = nullptr;
  widgets::TEdit* oHorareloj = nullptr;
  QGroupBox* oComputador = nullptr; // "Computador "
  widgets::TEdit* oFechapc = nullptr;
  widgets::TEdit* oHorapc = nullptr;
  QPushButton* oVer = nullptr;
  QPushButton* oSincronizar = nullptr;
  QPushButton* oSalir = nullptr;
  QLabel* oMensaje = nullptr; // why the clock is no longer shown
  QPointer<TCCLOCK> oClock;

protected:
  void done(int result) override;

private:
  // The clock's time and this computer's into their fields; false when the
  // clock did not give its time.
  bool showTimes();
  // The clock no longer answers: the window stops reading it.
  void lose();
  void connectTimer();

  int connectMs_ = 0;
  int callMs_ = 0;
};

std::unique_ptr<widgets::TForm> makeTSincRelojPc(QWidget* owner);

} // namespace clocks
