#pragma once

#include "capture/windows/tingresysali.h"

namespace capture {

// The review of one person's control punches over a period: the attendance
// window's twin on the same work files, with the punch commands alone and a
// view that counts marks instead of hours. The personnel window opens it for
// "Marcacion".
class Tmarcaciones : public TIngresysali {
  Q_OBJECT

public:
  explicit Tmarcaciones(const organisation::AdjustmentHandOver& handOver, QWidget* owner = nullptr);
};

// What "Ajustar" of the personnel window runs for "Marcacion".
void openControlPunchWindow(QWidget* owner, const organisation::AdjustmentHandOver& handOver);

} // namespace capture
