/*
 * Imports a csv export into the shared import frame and hands the grid on for storing. The menu
 * and the header bar each have their own entry methods, but both lead to fimportmonitor for
 * reading and to fexportar for storing. Reading goes from the chosen file's bytes, matched against
 * the personnel list, to a FileRows result that is added to the grid only when the whole read
 * succeeded. Storing is the frame's storeGrid with this window's options.
 */
#include "capture/windows/timportar.h"

#include "capture/importfiles.h"
#include "dbf/codepage.h"
#include "dbf/paths.h"
#include "dbf/table.h"
#include "platform/workfolder.h"
#include "widgets/headerbar.h"
#include "widgets/tablestep.h"

#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>

namespace capture {

Timportar::Timportar(QWidget* owner) : ImportFrame(owner) { CreateForm(); }

void Timportar::CreateForm() {
  // Must come before the binds: the frame's actions start as null and its header indexes as -1
  // until the frame is laid out.
  buildFrame(QStringLiteral("Importar desde Monitor Report"),
             QStringLiteral(
                 "Importacion de registros a Partir del  Monitor de Reportes del QX7 finger Print - En Formato csv"),
             {});
  oDataFile.filter = QStringLiteral("Archivos CSV (*.csv *.CSV)");
  // Commands are bound by method name as text, so renaming a method means changing its string here
  // too.
  bind(menuImportar, "fimport");
  bind(menuProcesar, "fprocesa");
  bind(menuSalir, "fsale");
  bind(oHeader1, headerImportar, "fimportar");
  bind(oHeader1, headerSalir, "fsalir");
  bind(oHeader1, headerProcesar, "fprocess");
}

void Timportar::fimportar() {
  const widgets::MethodTrace trace;
  fimportmonitor();
}

void Timportar::fimport() {
  const widgets::MethodTrace trace;
  fimportmonitor();
}

void Timportar::fprocess() {
  const widgets::MethodTrace trace;
  fexportar();
}

void Timportar::fprocesa() {
  const widgets::MethodTrace trace;
  fexportar();
}

void Timportar::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void Timportar::fsale() {
  const widgets::MethodTrace trace;
  close();
}

void Timportar::fimportmonitor() {
  const widgets::MethodTrace trace;
  // The stage label is put back to this text on each early exit, so a cancelled or failed import
  // does not look as if it were still running.
  const QString before = oLabel1->text();
  oLabel1->setText(QStringLiteral("Importando de Archivo CSV"));
  const auto chosen = chooseFile();
  if (!chosen) {
    oLabel1->setText(before);
    return;
  }
  // The memo gets the text converted from code page 1252 to UTF-8, so accents show properly; the
  // reader below works on the original bytes.
  oMemo1->setPlainText(QString::fromStdString(dbf::cp1252::toUtf8(chosen->bytes)));
  widgets::keepPainted();

  const Busy busy(*this, {oMenu1, oHeader1});
  const auto work = platform::workingFolder();
  Persons persons;
  // The personnel list is needed before the first line is read, because the reader checks each
  // line's code against the person of its DNI.
  if (!widgets::tableStep([&] { persons = readPersons(work); }, QStringLiteral("personal"))) {
    oLabel1->setText(before);
    return;
  }
  FileRows read;
  const bool done = widgets::tableStep(
      [&] {
        // The table is created only when missing, so an existing one keeps its records.
        if (!dbf::findExisting(work / "rjregistro.dbf"))
          dbf::Table::create(work / "rjregistro.dbf", {{"fecha", 'D', 8, 0},
                                                       {"hora", 'C', 8, 0},
                                                       {"reloj", 'C', 2, 0},
                                                       {"codigo", 'C', 5, 0},
                                                       {"dni", 'C', 8, 0}});
        dbf::Table registro = dbf::Table::open(work / "rjregistro.dbf", dbf::exclusive("rjregistro"));
        // dtos writes a date as yyyymmdd, so the text key sorts by code, then day, then time: code
        // 00012 on 5 March 2024 at 08:15:00 gives 000122024030508:15:00.
        registro.createIndex(work / "irjhdata.ntx", "codigo+dtos(fecha)+hora");
        read = readMonitorExport(chosen->bytes, persons, [this](std::size_t line, std::size_t count) {
          const int shown = oProgBar->value();
          readProgress(line, count);
          if (oProgBar->value() == shown && line != 1) return;
          // The memo shows the line being read (its heading is the first).
          QTextCursor at(oMemo1->document()->findBlockByNumber(static_cast<int>(line)));
          at.select(QTextCursor::LineUnderCursor);
          oMemo1->setTextCursor(at);
        });
        registro.close();
      },
      QStringLiteral("rjregistro"));
  if (!done) {
    oLabel1->setText(before);
    return;
  }
  // Reached only after a complete read; a failure above adds no rows to the grid.
  addRows(read);
  leftOut->setText(QStringLiteral("Lineas omitidas por fecha, hora o campos no validos: %1; por un codigo que no es el "
                                  "de la persona del DNI: %2")
                       .arg(read.malformed)
                       .arg(read.otherCode));
  oLabel1->setText(QStringLiteral("Importacion finalizada"));
}

// Sets only what differs for this window's rows; sorting, storing and the closing message are left
// to storeGrid.
void Timportar::fexportar() {
  const widgets::MethodTrace trace;
  StoreOptions options;
  options.dayFirstDates = true;
  options.equipo = StoreOptions::Equipo::Blank;
  storeGrid(options);
}

std::unique_ptr<widgets::TForm> makeTimportar(QWidget* owner) { return std::make_unique<Timportar>(owner); }

} // namespace capture
