// velmoralite-prepare [--ventana] FOLDER: makes FOLDER ready to be the
// program's working folder on its first use, with the tables the installer
// ships: the operators table (one administrator, ADMIN), the clock
// connection settings and every data table, empty; and the picture the
// personnel windows show for a person without a photo, "imagen\logito.jpg".
// Files already there are left as they are. The administrator's password
// made then is printed; with --ventana (the launcher started from the
// desktop, where nobody reads the output) it is also shown in a window.

#include "datastore/schema.h"
#include "dbf/paths.h"
#include "platform/settings.h"
#include "shell/operators.h"
#include "shell/windows/firstpassword.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& folder, const char* file) { return dbf::findExisting(folder / file).has_value(); }

// Our own picture for a person without a photo: a grey head and shoulders
// on a pale ground, in the proportions of a badge photo.
bool writeNoPhotoPicture(const fs::path& file) {
  QImage picture(240, 300, QImage::Format_RGB32);
  picture.fill(QColor(236, 239, 242));
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(150, 158, 168));
    painter.drawEllipse(QRectF(75, 50, 90, 100));
    painter.drawEllipse(QRectF(30, 170, 180, 190));
  }
  QImageWriter writer(QString::fromStdString(file.string()), "jpg");
  writer.setQuality(90);
  return writer.write(picture);
}

// Whether a window can be shown at all: a display to show it on.
bool screenAvailable() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char** argv) {
  bool window = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--ventana") window = true;
  window = window && screenAvailable();
  std::unique_ptr<QCoreApplication> app =
      window ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  QStringList args = QCoreApplication::arguments();
  args.removeAll(QStringLiteral("--ventana"));
  if (args.size() != 2) {
    std::cerr << "uso: velmoralite-prepare [--ventana] CARPETA_DE_TRABAJO\n";
    return 2;
  }
  try {
    const fs::path folder = fs::absolute(fs::path(args[1].toStdString()));
    fs::create_directories(folder);
    const platform::Settings settings;
    const std::string key = settings.cipherKey().toStdString();

    std::string shown; // what is shown in a window once the folder is ready
    if (!present(folder, "voperado.dbf")) {
      const std::optional<QString> given = settings.adminPassword();
      const std::string password = given ? given->toStdString() : shell::randomPassword();
      shell::createShippedOperators(folder, key, password);
      if (!given) {
        const std::string said = "Carpeta de trabajo preparada: " + folder.string() + "\n" +
                                 "Operador: ADMIN   Contraseña: " + password + "\n" +
                                 "Anótela: no se volverá a mostrar.\n";
        std::cout << said << std::flush;
        shown = said;
      }
    }
    if (!present(folder, "user020.dat")) shell::createShippedClockSettings(folder);
    datastore::registerStandardIndexes();
    datastore::createMissingTables(folder);

    const auto images = dbf::findExisting(folder / "imagen");
    const fs::path imageFolder = images ? *images : folder / "imagen";
    fs::create_directories(imageFolder);
    if (!present(imageFolder, "logito.jpg") && !writeNoPhotoPicture(imageFolder / "logito.jpg")) {
      std::cerr << "velmoralite-prepare: no se pudo escribir " << (imageFolder / "logito.jpg").string() << "\n";
      return 1;
    }
    if (window && !shown.empty()) shell::firstPasswordNotice(QString::fromStdString(shown))->exec();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "velmoralite-prepare: " << e.what() << "\n";
    return 1;
  }
}
