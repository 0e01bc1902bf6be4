/*
 * Installs the clock drivers from the main window's panel: asks, finds the source and the system
 * folder, copies the files, then starts the registration tool. Each step runs only when the one
 * before it succeeded, and a failure ends in a message that carries its reason. The panel, bar and
 * label belong to the main window, so every way out has to leave them hidden.
 */
#include "clocks/windows/driverinstall.h"

#include "clocks/drivers.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/workfolder.h"
#include "shell/windows/menuvelmora.h"
#include "widgets/form.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

namespace clocks {

namespace {

const QString kAviso = QStringLiteral("Aviso ");

// The registration tool: the one beside the program when there is one,
// else the one the search path finds.
QString registrationTool() {
  // A folder or a file without execute permission under this name does not count; the bare name is
  // returned then.
  const QFileInfo beside(QCoreApplication::applicationDirPath() + QStringLiteral("/regsvr32"));
  if (beside.isFile() && beside.isExecutable()) return beside.absoluteFilePath();
  return QStringLiteral("regsvr32");
}

// The driver files installed with the program, found from where the program
// runs, so that an installed tree may be moved whole.
std::filesystem::path installedDrivers() {
#ifdef VELMORA_INSTALLED_DRIVERS
  // A relative setting is taken from the program's folder; an absolute one replaces that folder,
  // as operator/ works.
  return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / VELMORA_INSTALLED_DRIVERS;
#else
  return {};
#endif
}

} // namespace

void fregistrardriver(shell::Menuvelmora& window) {
  QGroupBox* panel = window.oPanta();
  QProgressBar* bar = window.oProgressBar1();
  QLabel* label = window.oLabel1();
  // Bar and label are hidden before the question, so a "no" has only the panel to hide.
  bar->hide();
  label->hide();
  panel->show();
  if (!platform::dialogs().question(&window, QStringLiteral(" Confirme para efectuar "),
                                    QStringLiteral("Desea Instalar los Drivers del Equipo en Este Computador?"))) {
    panel->hide();
    return;
  }
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->show();
  label->show();
  // Called before each message, so that the panel is gone while a dialog waits for the user.
  const auto done = [&] {
    bar->hide();
    label->hide();
    panel->hide();
  };

  const std::filesystem::path source = driverSource(platform::workingFolder(), installedDrivers());
  QString why;
  const platform::PathMap paths(platform::Settings().cRoot().toStdString());
  const auto target = paths.ensureFolder(QStringLiteral("C:\\Windows\\System32"), &why);
  if (!target) {
    done();
    platform::dialogs().information(&window, kAviso,
                                    QStringLiteral("No se instalaron los drivers: no se puede usar la carpeta del "
                                                   "sistema (%1)")
                                        .arg(why));
    return;
  }
  const auto failure = copyDrivers(source, *target, [&](int k) {
    // One step of k is ten percent: k = 3 shows 30. The painting is done here because the event
    // loop does not run again until the copying ends.
    bar->setValue(k * 100 / 10);
    widgets::keepPainted();
  });
  if (failure) {
    done();
    // The reason is decoded as local 8-bit text, the file name as UTF-8.
    platform::dialogs().information(
        &window, kAviso,
        QStringLiteral("No se instalaron los drivers: no se pudo copiar %1 de %2 (%3)")
            .arg(QString::fromStdString(failure->file), platform::displayPath(source),
                 QString::fromLocal8Bit(failure->reason.c_str())));
    return;
  }
  const QString folder = QString::fromStdString(platform::workingFolder().string());
  // The result says only whether the tool started; how the registration itself went is not known
  // here.
  const bool started =
      platform::system().startDetached(registrationTool(), {QString::fromLatin1(kComponentFile)}, folder);
  done();
  if (!started)
    platform::dialogs().information(&window, kAviso,
                                    QStringLiteral("Los drivers se copiaron, pero no se pudo iniciar regsvr32 para "
                                                   "registrar %1")
                                        .arg(QString::fromLatin1(kComponentFile)));
}

} // namespace clocks
