#pragma once

#include "clocks/windows/tcclock.h"
#include "widgets/form.h"

#include <QPointer>
#include <QString>

#include <array>
#include <cstddef>
#include <memory>

class QGroupBox;
class QLabel;
class QRadioButton;
class QStatusBar;

namespace widgets {
class ArrayGrid;
class HeaderBar;
} // namespace widgets

namespace clocks {

struct MonitoredPunch;

// The live monitor: the punches made at one network clock listed as they
// happen, with the person each code names. It stores nothing; the rows live
// in the grid until the window closes.
class TMonitoreo : public widgets::TForm {
  Q_OBJECT

public:
  explicit TMonitoreo(QWidget* owner = nullptr);
  ~TMonitoreo() override;

  void CreateForm();
  Q_INVOKABLE void fpararmonitor();
  Q_INVOKABLE void ffinger();
  // Connects the clock object over the network; a USB slot is left alone.
  // Whether the clock answered.
  bool fconectar(int slot, const QString& address, bool network);
  Q_INVOKABLE void fltarjeta();
  Q_INVOKABLE void fkey();
  Q_INVOKABLE void fmonitorear();
  Q_INVOKABLE void fsalir();
  // A punch of a clock that sends ids as numbers; the grid then shows it.
  Q_INVOKABLE void f1transaccion(clocks::TCCLOCK* sender, qint64 nEnrollNumber, int nIsInValid, int nAttState,
                                 int nVerifyMethod, int nYear, int nMonth, int nDay, int nHour, int nMinute,
                                 int nSecond);
  // A punch of a clock that sends ids as text; the grid stays where it is.
  Q_INVOKABLE void f1transaccion1(clocks::TCCLOCK* sender, const QString& cEnrollNumber, int nIsInValid, int nAttState,
                                  int nVerifyMethod, int nYear, int nMonth, int nDay, int nHour, int nMinute,
                                  int nSecond, int nWorkCode);
  // Variants of the two above that no start binds: f2transaccion lists the
  // code as f1transaccion does, the other three in (at least) five digits.
  Q_INVOKABLE void f2transaccion(clocks::TCCLOCK* sender, qint64 nEnrollNumber, int nIsInValid, int nAttState,
                                 int nVerifyMethod, int nYear, int nMonth, int nDay, int nHour, int nMinute,
                                 int nSecond);
  Q_INVOKABLE void f2transaccion1(clocks::TCCLOCK* sender, const QString& cEnrollNumber, int nIsInValid, int nAttState,
                                  int nVerifyMethod, int nYear, int nMonth, int nDay, int nHour, int nMinute,
                                  int nSecond, int nWorkCode);
  Q_INVOKABLE void f3transaccion(clocks::TCCLOCK* sender, qint64 nEnrollNumber, int nIsInValid, int nAttState,
                                 int nVerifyMethod, int nYear, int nMonth, int nDay, int nHour, int nMinute,
                                 int nSecond);
  Q_INVOKABLE void f3transaccion1(clocks::TCCLOCK* sender, const QString& cEnrollNumber, int nIsInValid, int nAttState,
                                  int nVerifyMethod, int nYear, int nMonth, int nDay, int nHour, int nMinute,
                                  int nSecond, int nWorkCode);
  Q_INVOKABLE void finiciar();

  // Waits of the clock calls (tests shorten them).
  void setClockTimeouts(int connectMs, int callMs);

  int nReloj = 0;
  bool lConectado = false;

  widgets::HeaderBar* oHeader1 = nullptr;
  QGroupBox* oEquipos = nullptr;        // the slot's option buttons
  std::array<QRadioButton*, 5> oSlot{}; // oreloj1, oReloj2 .. oReloj5
  QLabel* oLabel1 = nullptr;
  widgets::ArrayGrid* aMonitor = nullptr;
  QStatusBar* oStatusBar1 = nullptr;
  QLabel* oMensaje = nullptr; // what became of the link, beside the status text
  QPointer<TCCLOCK> oClock;

protected:
  void done(int result) override;

private:
  // Looks the punch's person up and lists it; `toLast` moves the grid to
  // its last row.
  void addPunch(const MonitoredPunch& punch, std::size_t codeWidth, bool toLast);
  // The clock's link went while the window watched it: no more punches
  // come, so the window no longer shows itself watching and says so.
  void linkLost();

  int connectMs_ = 0;
  int callMs_ = 0;
};

std::unique_ptr<widgets::TForm> makeTMonitoreo(QWidget* owner);

} // namespace clocks
