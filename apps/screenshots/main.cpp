// velmoralite-screenshots FOLDER: draws the program's windows off-screen and
// writes each to a PNG file in FOLDER, for reviewing layouts without a
// display. The windows run on a throw-away working folder prepared as a new
// installation is, with the shipped administrator logged in.

#include "datastore/schema.h"
#include "platform/settings.h"
#include "platform/translations.h"
#include "platform/workfolder.h"
#include "shell/operators.h"
#include "shell/session.h"
#include "shell/windows/menuvelmora.h"
#include "shell/windows/tingreso.h"
#include "velmoralite/windows.h"
#include "widgets/form.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <exception>
#include <iostream>

namespace {

bool save(QWidget& widget, const QDir& folder, const QString& name) {
  QCoreApplication::processEvents();
  const QString file = folder.filePath(name + QStringLiteral(".png"));
  if (!widget.grab().save(file)) {
    std::cerr << "no se pudo escribir " << file.toStdString() << "\n";
    return false;
  }
  std::cout << file.toStdString() << "\n";
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 2) {
    std::cerr << "uso: velmoralite-screenshots CARPETA\n";
    return 2;
  }
  QDir out(args[1]);
  if (!out.mkpath(QStringLiteral("."))) {
    std::cerr << "no se pudo crear " << args[1].toStdString() << "\n";
    return 1;
  }
  platform::loadSpanishTranslations(app);
  QApplication::setWindowIcon(shell::programIcon());

  QTemporaryDir work;
  if (!work.isValid()) {
    std::cerr << "no se pudo crear una carpeta de trabajo temporal\n";
    return 1;
  }
  bool all = true;
  try {
    const std::filesystem::path folder = work.path().toStdString();
    const std::string key = platform::Settings().cipherKey().toStdString();
    shell::createShippedOperators(folder, key, std::to_string(QRandomGenerator::system()->generate64()));
    shell::createShippedClockSettings(folder);
    platform::takeWorkingFolder(work.path());
    datastore::registerStandardIndexes();
    program::registerProgramWindows();

    {
      // The login as it first shows, before any code is typed.
      shell::session().CVERSION = shell::kVersionCaption;
      shell::Tingreso login;
      login.setCaption(QString::fromStdString(shell::session().CVERSION), QStringLiteral(" - BASICO  "));
      login.show();
      all &= save(login, out, QStringLiteral("Tingreso"));
      login.hide();
    }

    shell::Menuvelmora window([folder](QWidget*) {
      shell::session().COPERADOR = "ADMIN";
      shell::session().CDIRL = folder.string();
      shell::session().LINGRESO = true;
      return true;
    });
    window.open();
    // A fixed size, whatever the screen the platform pretends to have.
    window.showNormal();
    window.resize(1280, 800);
    all &= save(window, out, QStringLiteral("menuvelmora"));

    int n = 0;
    for (QAction* top : window.oMenu1()->actions()) {
      QMenu* menu = top->menu();
      if (!menu) continue;
      menu->adjustSize();
      all &= save(*menu, out, QStringLiteral("menuvelmora-menu%1").arg(++n));
    }

    for (const std::string& name : shell::registeredWindows()) {
      std::unique_ptr<widgets::TForm> form = shell::opener(name)(&window);
      form->setCaption(QString::fromStdString(shell::session().CVERSION), QString::fromStdString(name));
      form->show();
      all &= save(*form, out, QString::fromStdString(name));
      form->close();
    }
  } catch (const std::exception& e) {
    std::cerr << "velmoralite-screenshots: " << e.what() << "\n";
    return 1;
  }
  std::cout << "Capturas en " << QDir(out).absolutePath().toStdString() << "\n";
  return all ? 0 : 1;
}
