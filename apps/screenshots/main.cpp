// velmoralite-screenshots FOLDER: draws the program's windows off-screen and
// writes each to a PNG file in FOLDER, for reviewing layouts without a
// display. The windows run on a throw-away working folder prepared as a new
// installation is, with the shipped administrator logged in.

#include "datastore/schema.h"
#include "dbf/table.h"
#include "schedules/schedule.h"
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

#include <array>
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

// A few schedules and persons, so that lists show rows.
void addSampleData(const std::filesystem::path& folder) {
  {
    dbf::Table t = dbf::Table::open(folder / "horario.dbf", dbf::exclusive());
    schedules::Schedule day;
    day.code = "D1";
    day.general = {"08:00", "13:00", "14:00", "17:00"};
    day.tolerance = "08:10";
    day.cutOff = "05:00";
    day.rest = "DO_SA_";
    day.week.fill(day.general);
    day.hours = schedules::weekHours(day.week, schedules::restDaysOf(day.rest));
    t.append();
    schedules::writeSchedule(t, day, true);
    schedules::Schedule night = day;
    night.code = "N2";
    night.type = 'V';
    night.general = {"22:00", "02:00", "03:00", "06:00"};
    night.cutOff = "12:00";
    night.rest = "DO_";
    night.week.fill(night.general);
    night.week[5] = {"22:00", "00:00", "00:00", "02:00"};
    night.hours = schedules::weekHours(night.week, schedules::restDaysOf(night.rest));
    t.append();
    schedules::writeSchedule(t, night, true);
  }
  dbf::Table p = dbf::Table::open(folder / "personal.dbf", dbf::exclusive());
  const std::array<std::array<const char*, 4>, 3> people = {{{"00000101", "GARCIA LOPEZ, ANA", "40123456", "D1"},
                                                            {"00000102", "QUISPE MAMANI, LUIS", "41234567", "N2"},
                                                            {"00000103", "TORRES ÑAHUI, ROSA", "42345678", "D1"}}};
  for (const auto& [code, name, dni, schedule] : people) {
    p.append();
    p.setText("CODPERSON", code);
    p.setText("NOMPERSON", name);
    p.setText("DNIPERSON", dni);
    p.setText("HORARIO", schedule);
    p.setText("GPEMPRESA", "00001");
    p.setText("GPGRUPO", "00001");
  }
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
    datastore::createMissingTables(folder);
    addSampleData(folder);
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
