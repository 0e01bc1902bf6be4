/*
 * Copies the shipped files into the installation and system folders and builds the texts shown to
 * the user. Each copy yields either nothing or a reason, and the reasons gather in the caller's
 * Report, so one failed file doesn't stop the ones after it; failureText later turns that Report
 * into a message. The operators table takes a longer path: it is prepared in a scratch folder,
 * given its administrator's password, and only then copied to its place.
 */
#include "installer/install.h"

#include "clocks/drivers.h"
#include "dbf/paths.h"
#include "shell/operators.h"

#include <exception>
#include <system_error>
#include <unistd.h>

namespace installer {

namespace fs = std::filesystem;

std::string CDESTINO = kDefaultDestination;

namespace {

// The file the bare name stands for in the folder: an existing one of any
// case, else the name as the program spells it.
fs::path fileIn(const fs::path& folder, const char* name) {
  // With VOPERADO.DBF already on disk, asking for voperado.dbf gives the existing path, so a copy
  // replaces that file instead of adding a second one beside it.
  return dbf::findExisting(folder / name).value_or(folder / name);
}

// Copies the shipped operators table into the folder with its first
// administrator's password set. The table is finished in a folder of its
// own beside the target and only then put in place, whole.
std::optional<std::string> placeOperators(const fs::path& from, const fs::path& target, const AdminPassword& admin,
                                          Report& report) {
  // The process id keeps two running installers out of each other's folder. Anything already under
  // this name is removed first, so the copy below starts from an empty folder.
  const fs::path scratch = target.parent_path() / (".voperado-" + std::to_string(::getpid()));
  std::error_code error;
  fs::remove_all(scratch, error);
  // Runs on each way out, including from the catch below; the error_code overload keeps a failed
  // removal from throwing there.
  const auto cleanUp = [&] { fs::remove_all(scratch, error); };
  try {
    fs::create_directory(scratch);
    fs::copy_file(from, scratch / "voperado.dbf");
    shell::Operators operators(scratch, admin.cipherKey);
    std::optional<shell::Operator> first;
    for (const auto& op : operators.list())
      if (op.type == 'A') {
        // A copy, because its code is still needed after the scratch folder is gone.
        first = op;
        break;
      }
    if (!first) {
      cleanUp();
      return std::string("la tabla no tiene administrador");
    }
    const std::string password = admin.given ? *admin.given : shell::randomPassword();
    if (const auto problem = operators.save(*first, password)) {
      cleanUp();
      return problem->text;
    }
    if (auto why = clocks::copyReplacing(scratch / "voperado.dbf", target)) {
      cleanUp();
      return why;
    }
    cleanUp();
    // Filled in only after the copy succeeded, so the report never shows a password for a table
    // that was not put in place.
    report.adminCode = first->code;
    if (!admin.given) report.generatedPassword = password;
    return std::nullopt;
  } catch (const std::exception& e) {
    cleanUp();
    return std::string(e.what());
  }
}

// Turns exceptions from the name search or the copy into a reason, which lets the callers' loops
// go on to the next file.
std::optional<std::string> copyOne(const fs::path& source, const fs::path& folder, const char* name) {
  try {
    return clocks::copyReplacing(fileIn(source, name), fileIn(folder, name));
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

} // namespace

// The comparison is exact; it works because the caller passes the lower-case spellings of
// kProgramFiles, not names read from disk.
bool keptWhenPresent(std::string_view file) { return file == "voperado.dbf" || file == "user020.dat"; }

std::string helpText() {
  static const char* const lines[] = {
      "INSTRUCCIONES PARA LA INSTALACION Y PUESTA EN FUNCIONAMIENTO DE SU SISTEMA ",
      nullptr, // the rule under the heading
      "",
      "Paso 1 Instalar en Computador Principal : ",
      "       Proceda a Marcar el Boton de Instalacion Completa.",
      "       El sistema por defecto tratara de Instalar en C:\\Asistencia\\velmoral",
      "       Si desea hacerlo en Otra Carpeta Creela y luego seleccione.",
      "       El Instalador generara, la Carpeta de Trabajo C:\\Velmora.",
      "       Y se instalaran los driver para el manejo de su equipo.",
      "",
      "",
      "Instalar en Computador Auxiliar : ",
      "       Proceda a Marcar el Boton de Instalacion Drivers",
      "       El Instalador generara, la Carpeta de Trabajo C:\\Velmora.",
  };
  std::string text;
  // The null entry becomes a rule of 75 underscores, while an empty string stays an empty line.
  for (const char* line : lines) text += (line ? std::string(line) : std::string(75, '_')) + "\r\n";
  return text;
}

std::string failureText(const Report& report) {
  std::string text = "La instalacion no se completo.";
  if (!report.filesNotCopied.empty()) {
    text += "\nArchivos no copiados:";
    for (const auto& f : report.filesNotCopied) text += "\n  " + f.what + " (" + f.reason + ")";
  }
  if (!report.foldersNotCreated.empty()) {
    text += "\nCarpetas no creadas:";
    for (const auto& f : report.foldersNotCreated) text += "\n  " + f.what + " (" + f.reason + ")";
  }
  if (report.registrationNotStarted) text += "\nNo se pudo iniciar regsvr32 para registrar Clockkeeper.dll.";
  return text;
}

bool makeFolder(const fs::path& folder, Report& report) {
  std::error_code error;
  fs::create_directories(folder, error);
  // What counts is whether the folder is there afterwards, whatever create_directories reported.
  if (fs::is_directory(folder)) return true;
  // Without an error code of its own, the report would give a success message as the reason for
  // the failure.
  if (!error) error = std::make_error_code(std::errc::not_a_directory);
  report.foldersNotCreated.push_back({folder.string(), error.message()});
  return false;
}

void copyProgramFiles(const fs::path& source, const fs::path& destination, const AdminPassword& admin, Report& report,
                      const std::function<void()>& step) {
  for (const char* name : kProgramFiles) {
    std::optional<std::string> why;
    // Tested first because an empty path joined with user020.dat is just user020.dat, which would
    // land in the current directory.
    if (destination.empty()) {
      why = "no hay carpeta de instalacion";
    } else if (keptWhenPresent(name) && [&] {
                 try {
                   return dbf::findExisting(destination / name).has_value();
                 } catch (const std::exception&) {
                   return true; // two tables answer to the name: neither is touched
                 }
               }()) {
      report.kept.emplace_back(name);
    } else if (std::string_view(name) == "voperado.dbf") {
      // fileIn runs before placeOperators is entered, so what it throws is not caught by the try
      // inside that function.
      try {
        why = placeOperators(fileIn(source, name), fileIn(destination, name), admin, report);
      } catch (const std::exception& e) {
        why = e.what();
      }
    } else {
      why = copyOne(source, destination, name);
    }
    if (why) report.filesNotCopied.push_back({name, *why});
    // An empty std::function throws when called, and the default argument is an empty one.
    if (step) step();
  }
}

void copyDriverFiles(const fs::path& source, const fs::path& systemFolder, Report& report,
                     const std::function<void()>& step) {
  for (const char* name : clocks::kDriverFiles) {
    std::optional<std::string> why = systemFolder.empty() ? std::optional<std::string>("no hay carpeta del sistema")
                                                          : copyOne(source, systemFolder, name);
    if (why) report.filesNotCopied.push_back({name, *why});
    if (step) step();
  }
}

} // namespace installer
