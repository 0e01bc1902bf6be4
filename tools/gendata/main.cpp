// gendata: fills a working folder with believable data (see gendata.h) and
// prints what it made.

#include "gendata.h"

#include "platform/settings.h"
#include "shell/operators.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

namespace {

// Slices the digits of dtos() by position: "20240304" has its day at 6, its month at 4 and its
// year at 0, and comes out as "04/03/2024".
std::string show(dbf::Date d) {
  const std::string s = d.dtos();
  return s.substr(6, 2) + "/" + s.substr(4, 2) + "/" + s.substr(0, 4);
}

// "yyyy-mm-dd" or "dd/mm/yyyy".
std::optional<dbf::Date> parseDate(const QString& text) {
  // The form with the year first is tried before the other, and an impossible day such as
  // 2024-02-30 fails both. The caller gets nothing in that case and names the option at fault
  // itself.
  QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) d = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
  if (!d.isValid()) return std::nullopt;
  return dbf::Date::fromYmd(d.year(), d.month(), d.day());
}

// Ends the process with code 2, the same code a request refused by build() gives. Because it never
// returns, callers go straight on after their check, for instance to dereference an optional date.
[[noreturn]] void usage(const std::string& why) {
  std::cerr << "gendata: " << why << "\n(gendata --help muestra las opciones)\n";
  std::exit(2);
}

// Gives the fallback when the option is absent; text that is not wholly an integer, such as "12x",
// ends the program. Ranges are not checked here: build() refuses counts outside its limits.
int number(const QCommandLineParser& parser, const QCommandLineOption& option, int fallback) {
  if (!parser.isSet(option)) return fallback;
  bool ok = false;
  const int n = parser.value(option).toInt(&ok);
  if (!ok) usage("valor no numérico para --" + option.names().first().toStdString());
  return n;
}

} // namespace

// Runs in one of two modes: with --point-clock it only redirects clock 1 of an existing folder,
// otherwise it turns the options into a Request, hands it to gendata::build and prints the
// summary. Exit code 0 means done, 2 a command line or request refused, 1 a failure while working.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("gendata"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Prepara una carpeta de trabajo con datos de prueba: empresas, grupos, horarios (diurnos, variados y "
      "nocturnos), personal, tareos, feriados y marcas con tardanzas, olvidos, permisos y marcas de control. "
      "Las marcas del periodo van a asiste o, con --clock-state, a un reloj emulado."));
  parser.addHelpOption();
  // This only feeds the help text; the parser does not enforce it, so the number of folders is
  // checked after parsing.
  parser.addPositionalArgument(QStringLiteral("carpeta"), QStringLiteral("Carpeta de trabajo a llenar."));
  const QCommandLineOption persons(QStringLiteral("persons"), QStringLiteral("Personas activas (40)."),
                                   QStringLiteral("N"));
  const QCommandLineOption inactive(QStringLiteral("inactive"),
                                    QStringLiteral("Personas cesadas (la cuarta parte de las activas)."),
                                    QStringLiteral("N"));
  const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("Primer día del periodo (el mes anterior)."),
                                QStringLiteral("aaaa-mm-dd"));
  const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("Último día del periodo."),
                              QStringLiteral("aaaa-mm-dd"));
  const QCommandLineOption history(QStringLiteral("history-days"),
                                   QStringLiteral("Días de marcas anteriores al periodo, ya en asiste (30)."),
                                   QStringLiteral("N"));
  const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Semilla (1): la misma semilla da los mismos datos."),
                                QStringLiteral("N"));
  const QCommandLineOption companies(QStringLiteral("companies"), QStringLiteral("Empresas, 1 a 5 (3)."),
                                     QStringLiteral("N"));
  const QCommandLineOption groups(QStringLiteral("groups"), QStringLiteral("Grupos, 1 a 20 (8)."), QStringLiteral("N"));
  const QCommandLineOption options(QStringLiteral("options"), QStringLiteral("Opciones, 1 a 5 (3)."),
                                   QStringLiteral("N"));
  const QCommandLineOption rosterShare(QStringLiteral("roster-share"),
                                      QStringLiteral("Parte del personal activo con tareo, 0 a 1 (0.2)."),
                                      QStringLiteral("x"));
  const QCommandLineOption clockState(QStringLiteral("clock-state"),
                                      QStringLiteral("Archivo de estado de un reloj emulado que recibe las marcas "
                                                     "de asistencia del periodo (en lugar de asiste)."),
                                      QStringLiteral("archivo"));
  const QCommandLineOption clockAddress(QStringLiteral("clock-address"),
                                        QStringLiteral("Dirección IP del reloj 1 (conexión por red)."),
                                        QStringLiteral("ip"));
  const QCommandLineOption adminPassword(QStringLiteral("admin-password"),
                                         QStringLiteral("Contraseña del operador ADMIN (si no, "
                                                        "VELMORA_ADMIN_PASSWORD o una al azar que se muestra)."),
                                         QStringLiteral("clave"));
  const QCommandLineOption scenario(QStringLiteral("scenario"),
                                    QStringLiteral("\"handful\": cinco personas fijas, semana del 4 al 10 de marzo "
                                                   "de 2024, una tardanza y una marca olvidada."),
                                    QStringLiteral("nombre"));
  const QCommandLineOption force(QStringLiteral("force"),
                                 QStringLiteral("Llenar aunque la carpeta no esté vacía: se borran sus tablas, "
                                                "índices y user020.dat."));
  const QCommandLineOption pointClock(QStringLiteral("point-clock"),
                                      QStringLiteral("Solo apunta el reloj 1 de una carpeta ya llenada (user020.dat y "
                                                     "la lista de relojes) a la dirección IP dada; no genera nada."),
                                      QStringLiteral("ip"));
  // An option left out of this list would be rejected by process() as unknown, so a new one has to
  // be added here before parsing.
  parser.addOptions({persons, inactive, from, to, history, seed, companies, groups, options, rosterShare, clockState,
                     clockAddress, adminPassword, scenario, force, pointClock});
  // Handles --help and unknown options by itself and ends the program for both, so the code below
  // sees only options declared above.
  parser.process(app);

  const QStringList args = parser.positionalArguments();
  if (args.size() != 1) usage("indique una carpeta de trabajo");
  // Made absolute so that messages show the full place whatever the current directory; the
  // normalising is purely textual and works for a folder that does not exist yet.
  const std::filesystem::path folder = std::filesystem::absolute(args.first().toStdString()).lexically_normal();

  // Handled before any Request is put together, so this mode needs no period, key or password.
  if (parser.isSet(pointClock)) {
    // Lists every declared option except --point-clock itself. An option added to the parser must
    // be added here too, or it would be silently ignored in this mode.
    for (const auto* o : {&persons, &inactive, &from, &to, &history, &seed, &companies, &groups, &options, &rosterShare,
                          &clockState, &clockAddress, &adminPassword, &scenario, &force})
      if (parser.isSet(*o)) usage("--" + o->names().first().toStdString() + " no se combina con --point-clock");
    try {
      gendata::pointClock(folder, parser.value(pointClock).toStdString());
      std::cout << "Reloj 1: por red en " << parser.value(pointClock).toStdString() << "\n";
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "gendata: " << e.what() << "\n";
      return 1;
    }
  }

  gendata::Request request;
  if (parser.isSet(scenario)) {
    if (parser.value(scenario) != QStringLiteral("handful")) usage("escenario desconocido (solo \"handful\")");
    // The options that shape the fixed scenario are refused rather than ignored. --seed,
    // --clock-state, --clock-address, --admin-password and --force stay usable and are applied
    // further down.
    for (const auto* o : {&persons, &inactive, &from, &to, &history, &companies, &groups, &options, &rosterShare})
      if (parser.isSet(*o)) usage("--" + o->names().first().toStdString() + " no se combina con --scenario");
    // Replaces the whole request, so the settings common to both scenarios have to be applied
    // after this branch.
    request = gendata::handfulRequest(folder);
  } else {
    request.folder = folder;
    request.persons = number(parser, persons, request.persons);
    // Depends on persons having been read just above: 60 active persons give 15 inactive ones by
    // default, and 3 give none, as the division drops the remainder.
    request.inactive = number(parser, inactive, request.persons / 4);
    request.historyDays = number(parser, history, request.historyDays);
    request.companies = number(parser, companies, request.companies);
    request.groups = number(parser, groups, request.groups);
    request.options = number(parser, options, request.options);
    if (parser.isSet(rosterShare)) {
      bool ok = false;
      request.rosterShare = parser.value(rosterShare).toDouble(&ok);
      if (!ok) usage("valor no numérico para --roster-share");
    }
    // By default the last whole month.
    const QDate month = QDate::currentDate().addMonths(-1);
    // Only the year and month of the shifted date are used, so the day it lands on is irrelevant:
    // run on 31 March 2024, it gives 1 to 29 February. The dates follow the day of the run, so a
    // seed alone does not fix the period.
    request.from = *dbf::Date::fromYmd(month.year(), month.month(), 1);
    request.to = *dbf::Date::fromYmd(month.year(), month.month(), month.daysInMonth());
    // Each end of the period is replaced on its own. With --from alone the end stays at the last
    // day of the previous month, and a start later than that makes a reversed period, which
    // build() refuses.
    if (parser.isSet(from)) {
      const auto d = parseDate(parser.value(from));
      if (!d) usage("fecha no válida en --from");
      request.from = *d;
    }
    if (parser.isSet(to)) {
      const auto d = parseDate(parser.value(to));
      if (!d) usage("fecha no válida en --to");
      request.to = *d;
    }
  }
  // Read as 64 bits without sign, which is why number(), limited to int, is not used here.
  if (parser.isSet(seed)) {
    bool ok = false;
    request.seed = parser.value(seed).toULongLong(&ok);
    if (!ok) usage("valor no numérico para --seed");
  }
  // Set only when given, since a path that is not empty is what sends the period's punches to the
  // clock instead of asiste.
  if (parser.isSet(clockState))
    request.clockState = std::filesystem::absolute(parser.value(clockState).toStdString()).lexically_normal();
  // Without the option the value is an empty string, which means that no network address is set
  // for slot 1.
  request.clockAddress = parser.value(clockAddress).toStdString();
  request.overwrite = parser.isSet(force);

  const platform::Settings settings;
  request.cipherKey = settings.cipherKey().toStdString();
  bool shownPassword = false;
  // The first source present wins: the option, then the settings, then a random password. Only the
  // random one is marked for printing, as the user has no other way to learn it.
  if (parser.isSet(adminPassword)) {
    request.adminPassword = parser.value(adminPassword).toStdString();
  } else if (const auto given = settings.adminPassword()) {
    request.adminPassword = given->toStdString();
  } else {
    request.adminPassword = shell::randomPassword();
    shownPassword = true;
  }
  // Catches an option or a setting that is present but empty; neither falls through to the random
  // password.
  if (request.adminPassword.empty()) usage("la contraseña de ADMIN no puede quedar vacía");

  try {
    // A steady clock keeps the elapsed time right even if the system time is changed during the
    // run.
    const auto start = std::chrono::steady_clock::now();
    const gendata::Result r = gendata::build(request);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const gendata::Summary& s = r.summary;
    // The first day with punches is worked out from the request: a period starting on 01/03/2024
    // with 30 days of history shows 31/01/2024.
    std::cout << "Carpeta de trabajo: " << request.folder.string() << "\n"
              << "Personal: " << s.activePersons << " activos, " << s.inactivePersons << " cesados; " << s.schedules
              << " horarios; " << s.holidays << " feriados; " << s.rosterRows << " filas de tareo\n"
              << "Periodo: " << show(request.from) << " al " << show(request.to) << "; marcas desde "
              << show(request.from.addDays(-request.historyDays)) << "\n"
              << "asiste: " << s.historyRows << " filas anteriores al periodo, " << s.periodRows
              << " del periodo; en total " << s.controlPunches << " marcas de control y " << s.leaveMarks
              << " permisos \"xx\"\n";
    if (!request.clockState.empty())
      std::cout << "Reloj emulado: " << request.clockState.string() << ", " << s.clockUsers << " usuarios, "
                << s.clockPunches << " marcas del periodo\n";
    std::cout << "En el periodo: " << r.late.size() << " tardanzas, " << r.forgotten.size() << " marcas olvidadas, "
              << r.leave.size() << " permisos\n";
    // Only the five fixed persons get their cases listed one by one; a random folder may hold a
    // great many, so it shows just the counts above.
    if (request.scenario == gendata::Scenario::Handful) {
      for (const auto& l : r.late)
        std::cout << "  Tardanza: " << l.code << " el " << show(l.date) << ", llegó " << l.arrival << " (entrada "
                  << l.expected << ", " << l.minutes << " min)\n";
      for (const auto& f : r.forgotten)
        std::cout << "  Marca olvidada: " << f.code << " el " << show(f.date) << ", la de las " << f.missing << "\n";
    }
    // Printed only after build() has succeeded, so a password is never shown for a folder that was
    // refused or failed.
    if (shownPassword)
      std::cout << "Operador: ADMIN   Contraseña: " << request.adminPassword << "\nAnótela: no se volverá a mostrar.\n";
    std::fprintf(stdout, "Hecho en %.1f s\n", seconds);
    return 0;
  } catch (const std::invalid_argument& e) {
    // This handler has to stand before the general one, which would otherwise take these
    // exceptions too and turn a refused request (2) into a failure (1).
    std::cerr << "gendata: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "gendata: " << e.what() << "\n";
    return 1;
  }
}
