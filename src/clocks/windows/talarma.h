#pragma once

#include "widgets/form.h"

#include <QPointer>

#include <array>
#include <memory>

class QGroupBox;
class QLabel;
class QRadioButton;
class QStatusBar;
class QTimer;

namespace widgets {
class HeaderBar;
} // namespace widgets

namespace clocks {

class TCCLOCK;

// The clock bell: one clock plays its voice message 13 at once and then
// every six seconds, for one minute or until it is stopped.
class TAlarma : public widgets::TForm {
  Q_OBJECT

public:
  explicit TAlarma(QWidget* owner = nullptr);
  ~TAlarma() override;

  void CreateForm();
  Q_INVOKABLE void factiva();
  Q_INVOKABLE void fdesactiva();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void ftimbre();
  Q_INVOKABLE void fversion();
  Q_INVOKABLE void fcerrar();
  Q_INVOKABLE void finicia();

  // Waits of the clock calls (tests shorten them).
  void setClockTimeouts(int connectMs, int callMs);

  bool lconectado = false;
  int nVeces = 0;
  int nReloj = 0;

  widgets::HeaderBar* oHeader1 = nullptr;
  QGroupBox* oEquipos = nullptr;        // "Equipos"
  std::array<QRadioButton*, 5> oSlot{}; // oReloj1 .. oReloj5
  QGroupBox* oGroupBox1 = nullptr;      // "GroupBox1"
  QRadioButton* oRadio1 = nullptr;      // "Permanente"
  QRadioButton* oRadio3 = nullptr;      // "1 Minuto"
  QTimer* oTimer1 = nullptr;
  QLabel* oTimbre = nullptr;
  QStatusBar* oStatusBar1 = nullptr;
  QLabel* oMensaje = nullptr; // why the bell stopped or missed a play
  QPointer<TCCLOCK> oClock;

protected:
  void done(int result) override;

private:
  // One play of the message; a clock that no longer answers stops the bell.
  void play();

  int connectMs_ = 0;
  int callMs_ = 0;
};

std::unique_ptr<widgets::TForm> makeTAlarma(QWidget* owner);

} // namespace clocks
