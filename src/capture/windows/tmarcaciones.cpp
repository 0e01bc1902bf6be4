/*
 * Binds the base window to control punches; the window is a local object, gone once openModal()
 * returns.
 */
#include "capture/windows/tmarcaciones.h"

namespace capture {

Tmarcaciones::Tmarcaciones(const organisation::AdjustmentHandOver& handOver, QWidget* owner)
    : TIngresysali(handOver, owner, Kind::Control) {}

void openControlPunchWindow(QWidget* owner, const organisation::AdjustmentHandOver& handOver) {
  Tmarcaciones window(handOver, owner);
  window.openModal();
}

} // namespace capture
