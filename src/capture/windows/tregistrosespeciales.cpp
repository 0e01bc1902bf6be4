/*
 * Gives the empty form its title and its size of 442 by 270.
 */
#include "capture/windows/tregistrosespeciales.h"

namespace capture {

TRegistrosespeciales::TRegistrosespeciales(QWidget* owner) : widgets::TForm(owner) { CreateForm(); }

void TRegistrosespeciales::CreateForm() {
  setWindowTitle(QStringLiteral("Registros Especiales"));
  resize(442, 270);
}

} // namespace capture
