#pragma once

class QApplication;

namespace platform {

// Installs Qt's own Spanish translations, so that standard buttons and
// dialogs read "Sí", "No", "Aceptar", "Cancelar", and makes Spanish the
// default locale where Qt formats numbers and dates. The translators are
// children of `app`. False when the translations are not installed on this
// machine (the buttons then stay in English).
bool loadSpanishTranslations(QApplication& app);

} // namespace platform
