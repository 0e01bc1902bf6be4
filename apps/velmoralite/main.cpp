// MAIN: the program's start.

#include "datastore/datesettings.h"
#include "datastore/schema.h"
#include "platform/errorsys.h"
#include "platform/instance.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/translations.h"
#include "platform/workfolder.h"
#include "shell/session.h"
#include "shell/windows/glyphs.h"
#include "shell/windows/login.h"
#include "shell/windows/menuvelmora.h"
#include "velmoralite/windows.h"
#include "widgets/programstyle.h"

#include <QApplication>

#include <exception>

namespace {

const QString kTitle = QStringLiteral("velmoralite");

} // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(kTitle);
  shell::takeProgramVersion();

  // Decided before anything is put on the screen: a second start leaves the
  // running program alone and ends without a word.
  const platform::Settings settings;
  platform::SingleInstance instance(settings.lockFolder(), kTitle);
  const bool sole = instance.tryAcquire();
  if (!sole && instance.problem().isEmpty()) return 0;

  QApplication app(argc, argv);
  // The error handler is in place before anything else can fail.
  platform::ERRORSYS();
  platform::loadSpanishTranslations(app);
  QApplication::setWindowIcon(shell::programIcon());
  widgets::useProgramStyle();
  // Ties the windows to the installed launcher, whose icon and name the
  // desktop then shows for them.
  QGuiApplication::setDesktopFileName(kTitle);

  try {
    // The lock could not be made at all: no other instance is known to run,
    // so the program goes on, but says why it could not make sure.
    if (!sole) platform::dialogs().information(nullptr, kTitle, instance.problem());
    platform::warnOfExposedPassword(settings);

    datastore::setDayMonthYearWithCentury();
    shell::session() = shell::Session{};
    platform::takeWorkingFolder(settings.workFolder());
    datastore::registerStandardIndexes();
    program::registerProgramWindows();

    shell::Menuvelmora window(shell::openLogin);
    if (!window.open()) return platform::exitCode();
    const int code = QApplication::exec();
    // Quitting from the error dialog ends the loop; the windows and their
    // tables close as this scope unwinds.
    return platform::quitRequested() || code == 0 ? platform::exitCode() : code;
  } catch (const std::exception& e) {
    platform::dialogs().information(nullptr, kTitle, QString::fromUtf8(e.what()));
    return 1;
  }
}
