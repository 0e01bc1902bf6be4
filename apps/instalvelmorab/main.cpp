// MAIN of the installer: started from the installation medium, whose folder
// it installs from.

#include "installer/install.h"
#include "installer/windows/instalador.h"
#include "platform/errorsys.h"
#include "platform/translations.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Several installers may run side by side (a person installing the
  // drivers while the first still shows its help): no single-instance lock.
  QCoreApplication::setApplicationName(QStringLiteral("instaladorvelmorabasico"));
  platform::ERRORSYS();
  platform::loadSpanishTranslations(app);
  QApplication::setWindowIcon(installer::installerIcon());

  installer::CDESTINO = installer::kDefaultDestination;
  installer::Instalador_Velmora window;
  window.openModal();
  return platform::exitCode();
}
