// velmoralite-prepare FOLDER: makes FOLDER ready to be the program's working
// folder on its first use, with the tables the installer ships: the
// operators table (one administrator, ADMIN), the clock connection
// settings and every data table, empty. Tables already there are left as
// they are.

#include "datastore/schema.h"
#include "dbf/paths.h"
#include "platform/settings.h"
#include "shell/operators.h"

#include <QCoreApplication>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& folder, const char* file) {
  return dbf::findExisting(folder / file).has_value();
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 2) {
    std::cerr << "uso: velmoralite-prepare CARPETA_DE_TRABAJO\n";
    return 2;
  }
  try {
    const fs::path folder = fs::absolute(fs::path(args[1].toStdString()));
    fs::create_directories(folder);
    const platform::Settings settings;
    const std::string key = settings.cipherKey().toStdString();

    if (!present(folder, "voperado.dbf")) {
      const std::optional<QString> given = settings.adminPassword();
      const std::string password = given ? given->toStdString() : shell::randomPassword();
      shell::createShippedOperators(folder, key, password);
      if (!given)
        std::cout << "Carpeta de trabajo preparada: " << folder.string() << "\n"
                  << "Operador: ADMIN   Contraseña: " << password << "\n"
                  << "Anótela: no se volverá a mostrar.\n";
    }
    if (!present(folder, "user020.dat")) shell::createShippedClockSettings(folder);
    datastore::registerStandardIndexes();
    datastore::createMissingTables(folder);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "velmoralite-prepare: " << e.what() << "\n";
    return 1;
  }
}
