/*
 * Loads a clock log chosen from disk into the punch grid and passes the grid on to be stored. Menu
 * and header commands are bound by name to pairs of thin methods that end in fimportusb, fexportar
 * or close. fimportusb works in a fixed order: the file, the clock named by the file's name, that
 * clock's settings, the staff, then the parsing of the lines. Each early exit puts the former
 * status text back.
 */
#include "capture/windows/timportarusb.h"

#include "capture/importfiles.h"
#include "clocks/windows/slotconnection.h"
#include "datastore/datesettings.h"
#include "dbf/codepage.h"
#include "platform/workfolder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/tablestep.h"

#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>

namespace capture {

Timportarusb::Timportarusb(QWidget* owner) : ImportFrame(owner) { CreateForm(); }

void Timportarusb::CreateForm() {
  oLabel2 = new QLabel(this);
  oLabel3 = new QLabel(this);
  buildFrame(QStringLiteral("Importar desde USB"), QStringLiteral("Importacion de registros desde USB "),
             {oLabel2, oLabel3});
  oDataFile.filter = usbLogFilter();
  // Methods are bound by their names as text, so the compiler does not notice when one is renamed
  // and its string here is not.
  bind(menuImportar, "fimport");
  bind(menuProcesar, "fprocesa");
  bind(menuSalir, "fsale");
  bind(oHeader1, headerImportar, "fimportar");
  bind(oHeader1, headerSalir, "fsalir");
  bind(oHeader1, headerProcesar, "fprocess");
}

QString usbLogFilter() { return QStringLiteral("Archivos de marcaciones (*.DAT *.dat *.Dat)"); }

void Timportarusb::fimportar() {
  const widgets::MethodTrace trace;
  fimportusb();
}

void Timportarusb::fimport() {
  const widgets::MethodTrace trace;
  fimportusb();
}

void Timportarusb::fprocess() {
  const widgets::MethodTrace trace;
  fexportar();
}

void Timportarusb::fprocesa() {
  const widgets::MethodTrace trace;
  fexportar();
}

void Timportarusb::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void Timportarusb::fsale() {
  const widgets::MethodTrace trace;
  close();
}

void Timportarusb::fimportusb() {
  const widgets::MethodTrace trace;
  const QString before = oLabel1->text();
  oLabel1->setText(QStringLiteral("Importando de Archivo USB"));
  const auto chosen = chooseFile();
  if (!chosen) {
    oLabel1->setText(before);
    return;
  }
  const std::string name = QFile::decodeName(chosen->path.filename().c_str()).toStdString();
  // The clock is known from the file's name alone. The control setting of its slot then decides
  // the punch type that readUsbLog is given.
  const FileClock clock = clockOfFile(name);
  const auto slot = clocks::readSlot(clock.slot);
  if (!slot) { // the settings are held elsewhere, and the person was told
    oLabel1->setText(before);
    return;
  }
  // Set only once the slot was read, so both members speak of the same clock. They stay changed if
  // reading the staff fails below.
  nreloj = clock.slot;
  ltipomarca = slot->control;
  oMemo1->setPlainText(QString::fromStdString(dbf::cp1252::toUtf8(chosen->bytes)));
  widgets::keepPainted();

  const Busy busy(*this, {oMenu1, oHeader1});
  Persons persons;
  if (!widgets::tableStep([&] { persons = readPersons(platform::workingFolder()); }, QStringLiteral("personal"))) {
    oLabel1->setText(before);
    return;
  }
  const FileRows read = readUsbLog(chosen->bytes, name, ltipomarca, persons,
                                   [this](std::size_t line, std::size_t count) { readProgress(line, count); });
  addRows(read);
  oLabel2->setText(QStringLiteral("Total de Marcas grabadas  %1").arg(read.lines, 5));
  // Counted from the grid after addRows, whereas the recorded total above comes from the file
  // read.
  oLabel3->setText(QStringLiteral("Total de Marcas aprobadas %1").arg(oRegistro->rows().size(), 5));
  leftOut->setText(
      QStringLiteral("Lineas omitidas por fecha, hora o numero de usuario no validos: %1").arg(read.malformed));
  oLabel1->setText(QStringLiteral("Importacion finalizada"));
}

void Timportarusb::fexportar() {
  const widgets::MethodTrace trace;
  // As the weekday routine leaves them, for whatever reads dates as text after.
  datastore::setDayMonthYearWithCentury();
  datastore::dateSettings().epoch = 1950;
  StoreOptions options;
  options.equipo = StoreOptions::Equipo::FileClock;
  storeGrid(options);
}

std::unique_ptr<widgets::TForm> makeTimportarusb(QWidget* owner) { return std::make_unique<Timportarusb>(owner); }

} // namespace capture
