/*
 * Downloads the punches of one chosen clock into a grid and stores the grid's rows in the
 * attendance table. Importing runs from fimpor, which picks the slot, to fimportreloj, which
 * connects, reads the log and, if asked, saves a copy and erases the clock. Processing runs
 * through fexportar, which sorts the grid and passes its rows to storePunches. rows_ holds the
 * downloaded rows and each grid row carries its index there. cutSlot_ remembers a download that
 * broke off, so that processing does not announce success over it, and lprocesado tells the
 * closing code whether to ask first.
 */
#include "capture/windows/timportarreloji.h"

#include "capture/download.h"
#include "capture/windows/intervalchoice.h"
#include "clocks/windows/slotconnection.h"
#include "clocks/windows/tcclock.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/tablestep.h"

#include <QAbstractButton>
#include <algorithm>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace capture {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Pads on the left to ten places: slot 3 becomes nine spaces and a 3.
QString slotText(int slot) { return QStringLiteral("%1").arg(slot, 10); }

// Row `row` of `count` (from 1) is being worked on, at `gridRow` of the grid
// (-1: not shown): the grid's current row goes to it and the bar to its
// share, so that the person at the screen sees where the work is.
void follow(widgets::ArrayGrid* grid, QProgressBar* bar, int gridRow, std::size_t row, std::size_t count) {
  if (gridRow >= 0)
    grid->selectionModel()->setCurrentIndex(grid->model()->index(gridRow, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Multiplying before dividing keeps the share in whole numbers: row 1 of 3 gives 33 and row 3 of
  // 3 gives 100. count must not be 0, which holds for callers that pass rows counted from 1 up to
  // count.
  bar->setValue(static_cast<int>(row * 100 / count));
  widgets::keepPainted();
}

} // namespace

Timportarreloji::Timportarreloji(QWidget* owner) : widgets::TForm(owner) { CreateForm(); }

Timportarreloji::~Timportarreloji() = default;

void Timportarreloji::CreateForm() {
  setWindowTitle(QStringLiteral("Importar desde Reloj Marcador"));
  auto* layout = new QVBoxLayout(this);
  oMenu1 = new QMenuBar(this);
  QAction* importar = oMenu1->addAction(QStringLiteral("Importar"));
  QAction* procesar = oMenu1->addAction(QStringLiteral("Procesar"));
  QAction* salir = oMenu1->addAction(QStringLiteral("Salir"));
  layout->setMenuBar(oMenu1);

  oHeader1 = new widgets::HeaderBar(this);
  oHeader1->setTitle(QStringLiteral("Trasladar"));
  const int hImportar = oHeader1->addItem(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Importar"));
  const int hSalir = oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir"));
  const int hProcesar = oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Procesar"));
  layout->addWidget(oHeader1);

  auto* top = new QHBoxLayout;
  oGruporelojes = new QGroupBox(QStringLiteral("Equipo a Trabajar"), this);
  auto* gl = new QVBoxLayout(oGruporelojes);
  // Button i stands for slot i + 1, the number shown in its text; fimpor lists the same buttons in
  // the same order.
  for (std::size_t i = 0; i < oReloj.size(); ++i) {
    oReloj[i] = new QRadioButton(QStringLiteral("Reloj %1").arg(i + 1), oGruporelojes);
    gl->addWidget(oReloj[i]);
  }
  // One clock is checked from the start. The clock buttons and the interval buttons sit in
  // different group boxes, so Qt keeps each set exclusive on its own.
  oReloj[0]->setChecked(true);
  top->addWidget(oGruporelojes);

  auto* options = new QVBoxLayout;
  // Fills the five button pointers by reference; fexportar later passes four of them to
  // chosenInterval.
  oGroupBox1 = makeIntervalChoice(this, o5m, o4m, o3m, o2m, o1m);
  options->addWidget(oGroupBox1);
  oGroupBox2 = new QGroupBox(QStringLiteral("Ajustar segun Horario "), this);
  oHorario = new QRadioButton(QStringLiteral("Horario Habitual "), oGroupBox2);
  oHorario->setChecked(true);
  (new QHBoxLayout(oGroupBox2))->addWidget(oHorario);
  options->addWidget(oGroupBox2);
  oBorrar = new QCheckBox(QStringLiteral("Eliminar las Marcaciones del reloj al Finalizar "), this);
  options->addWidget(oBorrar);
  oLabel1 = new QLabel(QStringLiteral("En Espera"), this);
  oDatos = new QLabel(this);
  QFont bold = oLabel1->font();
  bold.setBold(true);
  oLabel1->setFont(bold);
  oDatos->setFont(bold);
  oDatos->setStyleSheet(QStringLiteral("color: white; background: #3a5f8f; padding: 2px;"));
  options->addWidget(oLabel1);
  options->addWidget(oDatos);
  oProgBar = new QProgressBar(this);
  // follow sets the bar in percent, so the range has to stay 0 to 100.
  oProgBar->setRange(0, 100);
  oProgBar->setValue(0);
  options->addWidget(oProgBar);
  top->addLayout(options, 1);
  layout->addLayout(top);

  oRegistro = new widgets::ArrayGrid(this);
  QFont gridFont = oRegistro->font();
  gridFont.setBold(true);
  oRegistro->setFont(gridFont);
  // Six headings, while addRow supplies a seventh value that links the grid row to rows_.
  oRegistro->setHeadings({QStringLiteral("Codigo"), QStringLiteral("Dni"), QStringLiteral("Fecha"), QStringLiteral("Hora"),
                          QStringLiteral("Nombre"), QStringLiteral("No")});
  oRegistro->setSortable(true);
  layout->addWidget(oRegistro, 1);
  oMemo1 = new QPlainTextEdit(this);
  oMemo1->setReadOnly(true);
  oMemo1->setMaximumHeight(70);
  layout->addWidget(oMemo1);
  // The import's own notes; the window's heading is all that names them.
  oMemo1->setAccessibleName(QStringLiteral("Importacion de registros desde Reloj Marcador"));

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setSizeGripEnabled(false);
  oStatusBar1->addWidget(new QLabel(QStringLiteral("Importacion de registros desde Reloj Marcador"), oStatusBar1), 1);
  layout->addWidget(oStatusBar1);
  resize(980, 620);

  // Menu and header commands go to separate methods that end in the same work, so a change to
  // importing or processing belongs in fimpor or fexportar.
  bind(importar, "fimport");
  bind(procesar, "fprocesa");
  bind(salir, "fsale");
  bind(oHeader1, hImportar, "fimportar");
  bind(oHeader1, hSalir, "fsalir");
  bind(oHeader1, hProcesar, "fprocess");
}

// The limits are only kept here and take effect at the next connection, both the main one and the
// second one countAgain may open.
void Timportarreloji::setClockTimeouts(int connectMs, int callMs) {
  connectMs_ = connectMs;
  callMs_ = callMs;
}

void Timportarreloji::fimportar() {
  const widgets::MethodTrace trace;
  fimpor();
}

void Timportarreloji::fimport() {
  const widgets::MethodTrace trace;
  fimpor();
}

void Timportarreloji::fprocess() {
  const widgets::MethodTrace trace;
  fexportar();
}

void Timportarreloji::fprocesa() {
  const widgets::MethodTrace trace;
  fexportar();
}

void Timportarreloji::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void Timportarreloji::fsale() {
  const widgets::MethodTrace trace;
  close();
}

// Turns the checked button into a slot record and stops quietly when there is nothing to call: no
// record for the slot, or a network record with a blank address.
void Timportarreloji::fimpor() {
  const widgets::MethodTrace trace;
  const std::array<QAbstractButton*, clocks::kSlotCount> buttons = {oReloj[0], oReloj[1], oReloj[2], oReloj[3], oReloj[4]};
  // A result below 1 is raised to 1, so the slot read is at least the first.
  const int slot = std::max(1, clocks::checkedSlot(buttons));
  const auto record = clocks::readSlot(slot);
  oDatos->clear();
  if (!record) return;
  // Kept in the window because both row builders in fimportreloj need it for each punch.
  ltipomarca = record->control;
  // A network slot without an address is left alone: nothing to call.
  if (record->network() && record->trimmedAddress().empty()) return;
  fimportreloj(slot, *record);
}

// The row goes into rows_ first, so its index is the new size less one: the third row carries 2.
// That index is the way back from a sorted grid, so rows_ must not be reordered or have rows
// removed while the grid holds them.
void Timportarreloji::addRow(const DownloadRow& r) {
  rows_.push_back(r);
  oRegistro->appendRow({q(r.codigo), q(r.dni), q(r.fecha), q(r.hora), q(r.nombre), q(r.no()),
                        static_cast<int>(rows_.size() - 1)});
  // Replaces the text each time, so the memo shows the latest punch and not a growing list.
  oMemo1->setPlainText(q(memoLine(r)));
}

// Returns the rows in the grid's order rather than the order read, by following the index in
// column 6. An index outside rows_ throws instead of reading past the end.
std::vector<DownloadRow> Timportarreloji::gridRows() const {
  std::vector<DownloadRow> out;
  for (int r : oRegistro->heldRows()) out.push_back(rows_.at(static_cast<std::size_t>(oRegistro->row(r).at(6).toInt())));
  return out;
}

// Reads a clock's log and, when the box is ticked, erases it. The order protects the punches:
// disable the clock, read, check that the read was complete, write the copy, and only then clear.
// Rows are appended to those of earlier downloads, so several clocks can be gathered before
// processing.
void Timportarreloji::fimportreloj(int slot, const clocks::SlotRecord& record) {
  const auto work = platform::workingFolder();
  const auto persons = readPersons(work);
  // The clock object of the previous download is kept until here and removed before a new one
  // takes its place.
  if (oClock) delete oClock.data();
  clocks::SlotFailure failure;
  failure.text = QStringLiteral("Fallo de Conexion de Equipo ") + slotText(slot);
  failure.connectMs = connectMs_;
  failure.callMs = callMs_;
  const clocks::SlotConnection link = clocks::connectSlot(this, slot, record, failure);
  oClock = link.clock;
  // Cleared even before the connection is known to work, so after any attempt to import, closing
  // the window asks until fexportar has stored the grid.
  lprocesado = false;
  if (!link.connected) {
    oLabel1->setText(QStringLiteral("Importacion finalizada"));
    return;
  }
  oDatos->setText(QStringLiteral("Trabajando con Equipo %1").arg(slot));
  // Covers the menu and header bar while the clock is at work; it is ended by hand below, once the
  // clock has been released.
  Busy busy(*this, {oMenu1, oHeader1});
  // The copy is the record a cleared clock's punches come back from, so it
  // holds this clock's rows alone, never those of earlier downloads.
  const std::size_t first = rows_.size();
  widgets::keepPainted();

  // The clock takes no punches between the read and the clear, so that
  // the log it erases is the log that was read.
  ClearCheck check;
  // The answer is kept, since a clock that went on taking punches could hold some that were never
  // read; whyLogStays gets it as part of the check.
  check.frozen = oClock->ENABLEDEVICE(slot, false);
  // The two kinds of machine use different calls: one gives the person's id as text and the time
  // in separate numbers, the other a numeric id and the time as one text. Both end in addRow.
  const bool tft = oClock->ISTFTMACHINE(slot);
  const bool read = oClock->READALLGLOGDATA(slot);
  std::size_t records = 0;
  if (read) {
    if (tft) {
      QString id;
      int verify = 0, inOut = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, workCode = 0;
      // The loop ends at the first false, which by itself does not tell the end of the log from a
      // broken link; the connection is tested afterwards for that.
      while (oClock->SSR_GETGENERALLOGDATA(slot, id, verify, inOut, year, month, day, hour, minute, second, workCode)) {
        addRow(rowFromRecord(id.toStdString(), year, month, day, hour, minute, second, slot, ltipomarca, persons));
        ++records;
      }
    } else {
      std::int64_t id = 0;
      int verify = 0, inOut = 0;
      QString time;
      while (oClock->GETGENERALLOGDATASTR(slot, id, verify, inOut, time)) {
        addRow(rowFromTimeText(id, time.toStdString(), slot, ltipomarca, persons));
        ++records;
      }
    }
  }
  oStatusBar1->showMessage(QStringLiteral("Registros leidos del reloj %1: %2").arg(slot).arg(records));
  // A walk also ends when the link goes: the rows read are then only part
  // of the log.
  const bool lost = !oClock->connected();
  // Holds the slot number when the read was refused or the link was lost, otherwise 0: a break on
  // clock 3 leaves 3, and a later complete download sets it back to 0.
  cutSlot_ = !read || lost ? slot : 0;

  if (oBorrar->isChecked()) {
    oLabel1->setText(QStringLiteral("Generando Copia de Datos de Reloj "));
    check.read = read;
    check.records = records;
    // The clock's own count is asked for only when it was disabled and the log was read.
    // check.count is set only on an answer, so the starting -1 never passes for a count.
    if (check.frozen && read) {
      int count = -1;
      if (oClock->GETDEVICESTATUS(slot, 6, count)) check.count = count;
    }
    // Tested again here, because the status call just made may itself have cost the link.
    check.lost = !oClock->connected();
    // An empty reason means the log may be erased; otherwise the text is shown to the operator and
    // the clock keeps its punches.
    const QString why = QString::fromStdString(whyLogStays(check));
    if (why.isEmpty()) {
      // Takes only this download's part: with 200 rows held before and 50 read now, first is 200
      // and own holds indexes 200 to 249.
      const std::vector<DownloadRow> own(rows_.begin() + static_cast<std::ptrdiff_t>(first), rows_.end());
      // Maps each of this download's rows to its place in the grid, as a sorted grid may scatter
      // them. With first at 200, index 205 shown at grid row 3 gives shownAt[5] = 3; a row not
      // found keeps -1.
      std::vector<int> shownAt(own.size(), -1);
      const auto held = oRegistro->heldRows();
      for (std::size_t at = 0; at < held.size(); ++at) {
        const auto index = static_cast<std::size_t>(oRegistro->row(held[at]).at(6).toInt());
        // Rows of earlier downloads are skipped; without the test the unsigned subtraction would
        // wrap round to a huge index.
        if (index >= first) shownAt[index - first] = static_cast<int>(at);
      }
      oProgBar->setValue(0);
      // With no rows the loop does not run, so follow is never given a count of 0.
      for (std::size_t i = 1; i <= own.size(); ++i) follow(oRegistro, oProgBar, shownAt[i - 1], i, own.size());
      // The clock is read once for date, hour and minute, so a copy made around midnight cannot
      // join one day's date to the next day's time.
      const QDateTime now = platform::clock().now();
      const auto today = dbf::Date::fromYmd(now.date().year(), now.date().month(), now.date().day()).value_or(dbf::Date());
      const auto file = copyPath(work, slot, today, now.time().hour(), now.time().minute());
      std::string reason;
      // The copy must be on disk before CLEARGLOG is tried, and a failed write ends the chain here
      // with the log untouched. When the clear call succeeds the count is not asked again; when it
      // fails, countAgain supplies what afterFailedClear judges by.
      if (!writeCopy(file, copyText(own), &reason)) {
        platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Precaucion "),
                                    QStringLiteral("No se pudo Guardar la Copia "));
        oStatusBar1->showMessage(QString::fromStdString(reason));
      } else if (ClearOutcome outcome = ClearOutcome::Cleared;
                 !oClock->CLEARGLOG(slot) &&
                 (outcome = afterFailedClear(countAgain(slot, record))) != ClearOutcome::Cleared) {
        // Told as the clock now stands, not as the lost answer said.
        platform::dialogs().information(
            this, QStringLiteral("Aviso "),
            (outcome == ClearOutcome::Unknown ? QStringLiteral("No se pudo saber si el reloj %1 borro sus marcaciones; la copia quedo en %2")
                     : QStringLiteral("El reloj %1 no borro sus marcaciones; la copia quedo en %2"))
                .arg(slot)
                .arg(QString::fromStdString(file.string())));
      } else {
        // Reached when the clear call succeeded, and also when it failed but afterFailedClear
        // found from the new count that the log was erased after all.
        oStatusBar1->showMessage(QStringLiteral("Copia de %1 registros en %2; el reloj %3 quedo vacio")
                                     .arg(own.size())
                                     .arg(QString::fromStdString(file.filename().string()))
                                     .arg(slot));
      }
    } else {
      platform::dialogs().information(this, QStringLiteral("Aviso "),
                                      QStringLiteral("No se borraron las marcaciones del reloj %1: %2").arg(slot).arg(why));
    }
  } else if (cutSlot_ != 0) {
    // Without the erase option nothing else would tell the operator that the rows are only part of
    // the log. A lost link is named first, even when the read was refused as well.
    platform::dialogs().information(
        this, QStringLiteral("Aviso "),
        QStringLiteral("No se leyeron todas las marcaciones del reloj %1: %2 (se leyeron %3); el reloj las conserva.")
            .arg(slot)
            .arg(lost ? QStringLiteral("se perdio la conexion con el reloj")
                      : QStringLiteral("el reloj no entrego su registro"))
            .arg(records));
  }
  // Each branch above comes through here, as the clock was disabled for the read and must take
  // punches again. It has to happen before DISCONNECT, while the link is still there.
  oClock->ENABLEDEVICE(slot, true);
  oClock->DISCONNECT();
  busy.done();
  oLabel1->setText(QStringLiteral("Importacion finalizada"));
  lprocesado = false;
}

// Finds out how many records the clock holds after a clear call that reported failure. The open
// link is tried first and a second one only if that gives no answer; an empty result means the
// count is unknown, which is not the same as 0.
std::optional<int> Timportarreloji::countAgain(int slot, const clocks::SlotRecord& record) {
  int count = -1;
  if (oClock->GETDEVICESTATUS(slot, 6, count)) return count;
  // A call left unanswered closes its link; the clock is asked on a new one,
  // quietly, since the operator was already told how to connect.
  clocks::SlotFailure quiet;
  quiet.text.clear();
  quiet.connectMs = connectMs_;
  quiet.callMs = callMs_;
  const clocks::SlotConnection again = clocks::connectSlot(this, slot, record, quiet);
  std::optional<int> after;
  if (again.connected) {
    // Copied only when the call succeeded, so a count left at -1 does not reach the caller.
    if (again.clock->GETDEVICESTATUS(slot, 6, count)) after = count;
    again.clock->DISCONNECT();
  }
  // Only the second connection's object is removed. oClock stays, since the caller still enables
  // and disconnects through it; deleting a null pointer does nothing.
  delete again.clock;
  return after;
}

// Stores the rows the grid holds, from one download or several, and reports the counts. Sorting
// comes first because storePunches gets the rows in grid order and its progress is shown by grid
// position.
void Timportarreloji::fexportar() {
  const widgets::MethodTrace trace;
  const int interval = chosenInterval(o4m, o3m, o2m, o1m);
  // The grid's own sort by code: it alternates on each use.
  const Qt::SortOrder order = oRegistro->sortColumn() == 0 && oRegistro->sortOrder() == Qt::AscendingOrder
                                  ? Qt::DescendingOrder
                                  : Qt::AscendingOrder;
  // Column 0 is the code: the first use sorts ascending, and pressing again straight after sorts
  // descending.
  oRegistro->sortBy(0, order);
  oLabel1->setText(QStringLiteral("Ingresando Al Sistema los Datos Registrados "));
  oProgBar->setValue(0);
  StoreResult result;
  const bool stored = widgets::tableStep(
      [&] {
        const Busy busy(*this, {oMenu1, oHeader1});
        // Progress counts rows from 1 and the grid from 0, so row 1 is followed at grid row 0.
        // This holds only while the grid keeps the order it had when gridRows() was taken.
        result = storePunches(platform::workingFolder(), gridRows(), interval,
                              [this](std::size_t row, std::size_t count) {
                                follow(oRegistro, oProgBar, static_cast<int>(row) - 1, row, count);
                              });
      },
      QStringLiteral("asiste"));
  // After a failed store lprocesado stays as it was, so freshly imported rows still bring up the
  // question on closing.
  if (!stored) return;
  QString counts = QStringLiteral("Agregadas: %1   Duplicadas: %2   Sin personal: %3   Inactivos: %4   Fecha u hora "
                                  "no validas: %5")
                       .arg(result.added)
                       .arg(result.duplicates)
                       .arg(result.unknown)
                       .arg(result.inactive)
                       .arg(result.invalid);
  // Mentioned only when there are such rows, so the usual summary keeps to its five counts.
  if (result.deletedPersons > 0)
    counts += QStringLiteral("   De personal anulado (quedan en la copia del reloj): %1").arg(result.deletedPersons);
  oMemo1->setPlainText(counts);
  // Set before the check for a broken download, because the rows in the grid are stored either way
  // and closing need not ask about them.
  lprocesado = true;
  if (cutSlot_ != 0) {
    // What was read is stored, but the download it came from failed: no
    // success is claimed over it.
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("Se guardaron las marcaciones leidas, pero la ultima lectura del "
                                                   "reloj %1 no se completo: el reloj conserva sus marcaciones; "
                                                   "vuelva a Importar.")
                                        .arg(cutSlot_));
    return;
  }
  platform::dialogs().information(
      this, QStringLiteral("Proceso Completado"),
      QStringLiteral("Se han generado las Marcas de Asistencia , Se han Omitido las duplicadas "));
}

// True means the window may close: at once when the rows were processed, otherwise only if the
// operator agrees.
bool Timportarreloji::faviso() {
  if (lprocesado) return true;
  return platform::dialogs().question(this, QStringLiteral("Esta seguro de Salir ?"),
                                      QStringLiteral("No se han Procesado las Registros del Reloj "));
}

// The base class may answer this event by calling reject(), and reject() may in turn close the
// window. closing_ is set by whichever comes first, so the other passes without a second question.
void Timportarreloji::closeEvent(QCloseEvent* event) {
  if (!closing_ && !faviso()) {
    event->ignore();
    return;
  }
  // The dialog's own closing rejects it: the question was asked already.
  closing_ = true;
  widgets::TForm::closeEvent(event);
  // Reset after the base class returns, so that if the window stayed open the next attempt asks
  // again.
  closing_ = false;
}

void Timportarreloji::reject() {
  // Asked only when the window may close at all.
  if (busy() || (!closing_ && !faviso())) return;
  // Set around the base call for the same reason as in closeEvent, for a close that starts here,
  // such as with the Escape key.
  closing_ = true;
  widgets::TForm::reject();
  closing_ = false;
}

std::unique_ptr<widgets::TForm> makeTimportarreloji(QWidget* owner) { return std::make_unique<Timportarreloji>(owner); }

} // namespace capture
