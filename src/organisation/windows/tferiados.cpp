/*
 * Runs the holidays' window: it lists the stored dates and lets the user add one, change a reason,
 * delete or print. The state is held in panel_, which is Showing, Adding or Editing; fagregar and
 * feditar open the entry fields, and fgrabar writes and returns to Showing. Access to the table
 * goes through tableStep, and a false result makes the caller stop before it changes the list.
 * While code changes the list itself, quiet_ keeps the selection signal from running fmostrar,
 * which would reset the fields and the panel.
 */
#include "organisation/windows/tferiados.h"

#include "datastore/datesettings.h"
#include "organisation/holidaytable.h"
#include "platform/errors.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "widgets/gridprint.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/pickers.h"
#include "widgets/tablestep.h"
#include "widgets/tedit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace organisation {

namespace {

const QString kConfirme = QStringLiteral("Confirme ");

QDate toQDate(dbf::Date d) { return d.empty() ? QDate() : QDate(d.year(), d.month(), d.day()); }

// An invalid date turns into the empty one, the reverse of toQDate, so a missing date survives the
// trip in both directions.
dbf::Date toDate(const QDate& d) {
  if (!d.isValid()) return {};
  return dbf::Date::fromYmd(d.year(), d.month(), d.day()).value_or(dbf::Date());
}

// The first cell holds a real QDate and not its text; the other methods read it back with
// value(0).toDate().
widgets::GridRow rowOf(const Holiday& h) { return {toQDate(h.date), QString::fromStdString(h.reason)}; }

} // namespace

TFeriados::TFeriados(QWidget* owner) : widgets::TForm(owner) {
  CreateForm();
  fcargar();
}

void TFeriados::CreateForm() {
  setWindowTitle(QStringLiteral("Feriados"));

  auto* layout = new QVBoxLayout(this);
  oHeader = new widgets::HeaderBar(this);
  // The method names are looked up at run time, so they must match the invokable methods in the
  // class exactly.
  const struct {
    const char* caption;
    const char* method;
    QStyle::StandardPixmap icon;
  } items[] = {{"Agregar", "fagregar", QStyle::SP_FileIcon},
               {"Editar", "feditar", QStyle::SP_FileDialogDetailedView},
               {"Listado", "flistados", QStyle::SP_FileDialogContentsView},
               {"Salir", "fsalir", QStyle::SP_DialogCloseButton},
               {"Anular", "fanular", QStyle::SP_TrashIcon}};
  for (const auto& item : items)
    bind(oHeader, oHeader->addItem(style()->standardIcon(item.icon), QString::fromLatin1(item.caption)), item.method);
  layout->addWidget(oHeader);

  auto* body = new QHBoxLayout;
  oFeriados = new widgets::ArrayGrid(this);
  oFeriados->setHeadings({QStringLiteral("Fecha "), QStringLiteral("Motivo")});
  oFeriados->setSelectionMode(QAbstractItemView::SingleSelection);
  body->addWidget(oFeriados, 3);

  auto* entries = new QGridLayout;
  oLabelFecha = new QLabel(QStringLiteral("Fecha"), this);
  oLabelMotivo = new QLabel(QStringLiteral("Motivo"), this);
  oFecha = new widgets::DatePicker(widgets::kDateSlashes, this);
  oFecha1 = new widgets::TEdit(this);
  oTipo = new widgets::MaskedEdit(QString(29, QLatin1Char('!')), this);
  // The mask takes 29 characters, but the minimum width is that of 22 capital W, a wide letter, so
  // ordinary text of full length has a good chance of showing whole.
  oTipo->setMinimumWidth(oTipo->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 22);
  oLabelFecha->setBuddy(oFecha);
  oLabelMotivo->setBuddy(oTipo);
  oFecha1->setAccessibleName(oLabelFecha->text());
  entries->addWidget(oLabelFecha, 0, 0);
  // The picker and the stored date's text share one place.
  entries->addWidget(oFecha, 0, 1);
  // Both widgets lie in the same cell, so just one may be visible at a time; showPicker sees to
  // that.
  entries->addWidget(oFecha1, 0, 1);
  entries->addWidget(oLabelMotivo, 1, 0);
  entries->addWidget(oTipo, 1, 1);
  oGrabar = new QPushButton(QStringLiteral("Grabar"), this);
  entries->addWidget(oGrabar, 2, 1, Qt::AlignRight);
  entries->setRowStretch(3, 1);
  body->addLayout(entries, 4);
  layout->addLayout(body, 1);

  oStatusBar = new QStatusBar(this);
  oStatusBar->setSizeGripEnabled(false);
  oStatusBar->addWidget(new QLabel(QStringLiteral("Ingreso de Dias Feriados"), oStatusBar), 1);
  layout->addWidget(oStatusBar);

  oFecha->setEnabled(false);
  oFecha1->setEnabled(false);
  oTipo->setEnabled(false);
  bind(oGrabar, "fgrabar");
  setLeaveCheck(oFecha, "fvalopcion");
  // Moving through the list shows the new row at once. As fmostrar sets the panel to Showing,
  // choosing another row also drops an add or an edit under way.
  connect(oFeriados->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!quiet_) platform::runGuarded([this] { call("fmostrar"); });
  });
  setFixedSize(720, 400);
}

bool TFeriados::tableStep(const std::function<void()>& step) {
  return widgets::tableStep(step, QStringLiteral("feriado"));
}

std::optional<int> TFeriados::selectedRow() const {
  const QModelIndex current = oFeriados->currentIndex();
  if (!current.isValid()) return std::nullopt;
  // The position in the list and the index among the loaded rows are different numbers. Callers
  // use the returned one with row() and rows(), and currentIndex().row() for the position on
  // screen.
  const int row = oFeriados->loadedRow(current.row());
  if (row < 0 || static_cast<std::size_t>(row) >= oFeriados->rows().size()) return std::nullopt;
  return row;
}

void TFeriados::selectGridRow(int gridRow) {
  if (oFeriados->heldRowCount() == 0) return;
  // Allows a position that no longer exists: after the last of five rows is deleted, position 4
  // becomes 3.
  gridRow = std::clamp(gridRow, 0, oFeriados->heldRowCount() - 1);
  // The signal is silenced and fmostrar called by hand below. That way it runs exactly once, even
  // when the row was already current and no signal would come.
  quiet_ = true;
  oFeriados->selectionModel()->setCurrentIndex(oFeriados->model()->index(gridRow, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  quiet_ = false;
  call("fmostrar");
}

void TFeriados::showPicker(bool adding) {
  oFecha->setVisible(adding);
  oFecha->setEnabled(adding);
  oFecha1->setVisible(!adding);
  // The stored date's text stays disabled in both cases, because an edit changes the reason and
  // not the date.
  oFecha1->setEnabled(false);
  // The label names whichever of the two shows the date.
  oLabelFecha->setBuddy(adding ? static_cast<QWidget*>(oFecha) : oFecha1);
}

void TFeriados::fcargar() {
  const widgets::MethodTrace trace;
  // Dates show with their century from here on.
  datastore::setDayMonthYearWithCentury();
  std::vector<Holiday> holidays;
  // If the table cannot be read, the list is left as it stands.
  if (!tableStep([&] { holidays = loadHolidays(platform::workingFolder()); })) return;
  std::vector<widgets::GridRow> rows;
  rows.reserve(holidays.size());
  for (const auto& h : holidays) rows.push_back(rowOf(h));
  quiet_ = true;
  oFeriados->setRows(std::move(rows));
  quiet_ = false;
  if (oFeriados->heldRowCount() > 0)
    selectGridRow(0);
  else
    call("fagregar");
}

void TFeriados::fmostrar() {
  const widgets::MethodTrace trace;
  const auto row = selectedRow();
  // With no row selected the fields and the panel stay as they are.
  if (!row) return;
  const auto& r = oFeriados->row(*row);
  oFecha1->setText(QString::fromStdString(datastore::dateToText(toDate(r.value(0).toDate()))));
  oTipo->setText(r.value(1).toString());
  lnuevo = false;
  panel_ = Panel::Showing;
  showPicker(false);
  oTipo->setEnabled(false);
  oGrabar->hide();
}

void TFeriados::fagregar() {
  const widgets::MethodTrace trace;
  lnuevo = true;
  panel_ = Panel::Adding;
  // The picker must be visible and enabled before it is given the focus, since Qt does not focus a
  // disabled widget.
  showPicker(true);
  oFecha->setFocus();
  oFecha->setDate(platform::clock().today());
  oTipo->setEnabled(true);
  oTipo->clear();
  oGrabar->show();
  oGrabar->setEnabled(true);
}

void TFeriados::feditar() {
  const widgets::MethodTrace trace;
  const auto row = selectedRow();
  if (!row) return;
  const auto& r = oFeriados->row(*row);
  lnuevo = false;
  panel_ = Panel::Editing;
  showPicker(false);
  oFecha1->setText(QString::fromStdString(datastore::dateToText(toDate(r.value(0).toDate()))));
  oTipo->setEnabled(true);
  oTipo->setText(r.value(1).toString());
  oGrabar->show();
  oGrabar->setEnabled(true);
}

bool TFeriados::fvalopcion() {
  const widgets::MethodTrace trace;
  // The date needs checking only while it is being chosen; in the other modes the focus may go
  // freely.
  if (panel_ != Panel::Adding) return true;
  bool found = false;
  // A failed lookup counts as a refusal: the date could not be checked, so the focus stays on the
  // picker.
  if (!tableStep([&] { found = holidayRegistered(platform::workingFolder(), toDate(oFecha->date())); })) return false;
  if (!found) return true;
  platform::dialogs().information(this, QStringLiteral("Aviso"), QStringLiteral("Fecha Registrada "));
  return false;
}

void TFeriados::fgrabar() {
  const widgets::MethodTrace trace;
  const Panel mode = panel_;
  if (mode == Panel::Showing) return;
  const auto folder = platform::workingFolder();
  if (mode == Panel::Adding) {
    // Answering no skips the writing but still reaches the lines at the end, which lock the fields
    // and return to Showing.
    if (platform::dialogs().question(this, kConfirme, QStringLiteral("Esta seguro de Agregar un nuevo Feriado ?"))) {
      Holiday h{toDate(oFecha->date()), oTipo->text().trimmed().toStdString(), 0};
      Outcome outcome = Outcome::Done;
      // Returning here leaves the panel in Adding with the entry intact, so the user can try
      // saving again.
      if (!tableStep([&] { outcome = appendHoliday(folder, h); })) return;
      if (outcome == Outcome::Registered) {
        platform::dialogs().information(this, QStringLiteral("Aviso"), QStringLiteral("Fecha Registrada "));
      } else {
        // Asked before the row is appended, so that it tells how the list stood beforehand. An
        // existing selection is kept; only without one does the new last row become current.
        const bool noneSelected = !selectedRow();
        oFeriados->appendRow(rowOf(h));
        oFecha1->setText(QString::fromStdString(datastore::dateToText(h.date)));
        if (noneSelected) {
          quiet_ = true;
          oFeriados->selectionModel()->setCurrentIndex(
              oFeriados->model()->index(oFeriados->heldRowCount() - 1, 0),
              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
          quiet_ = false;
        }
      }
      oGrabar->setEnabled(false);
    }
  } else {
    const auto row = selectedRow();
    if (row && platform::dialogs().question(this, kConfirme, QStringLiteral("Esta seguro de Modificar los Datos "))) {
      // The date as the field shows it, read back under the date settings.
      const auto date = datastore::textToDate(oFecha1->text().toStdString());
      const Holiday h{date.value_or(dbf::Date()), oTipo->text().trimmed().toStdString(), 0};
      // Starting from NotFound makes a date that is empty or cannot be read end in the error
      // message, without the table being touched.
      Outcome outcome = Outcome::NotFound;
      // The order of the tests matters: the update runs only for a usable date, and only a failed
      // update returns early with the edit still open.
      if (date && !date->empty() && !tableStep([&] { outcome = updateHoliday(folder, h); })) return;
      if (outcome == Outcome::NotFound) {
        platform::dialogs().information(this, QStringLiteral("A V I S O "),
                                        QStringLiteral("Ha ocurrido un grave error , No se modificaron los datos "));
      } else {
        auto rows = oFeriados->rows();
        // The copy is changed at the loaded index, while the selection below is restored by list
        // position; the two must not be swapped.
        rows[static_cast<std::size_t>(*row)] = rowOf(h);
        // Noted before setRows replaces the contents, because the current index cannot be relied
        // on afterwards.
        const int current = oFeriados->currentIndex().row();
        quiet_ = true;
        oFeriados->setRows(std::move(rows));
        oFeriados->selectionModel()->setCurrentIndex(oFeriados->model()->index(current, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        quiet_ = false;
      }
      oGrabar->setEnabled(false);
    }
  }
  // Shared end of saving, refusing and the reported failures: whatever the answer was, the window
  // is back in Showing with its fields locked.
  lnuevo = false;
  panel_ = Panel::Showing;
  oTipo->setEnabled(false);
  showPicker(false);
  oGrabar->hide();
}

void TFeriados::fanular() {
  const widgets::MethodTrace trace;
  const auto row = selectedRow();
  if (oFeriados->rows().empty() || !row) return;
  // Kept for after the reload, which by itself would select the first row.
  const int position = oFeriados->currentIndex().row();
  if (!platform::dialogs().question(this, kConfirme, QStringLiteral("Esta seguro de Eliminar esta Fecha"))) return;
  // The holiday is deleted by its date, not by its place in the list, so a table changed in the
  // meantime does not lose the wrong record.
  const dbf::Date date = toDate(oFeriados->row(*row).value(0).toDate());
  Outcome outcome = Outcome::Done;
  if (!tableStep([&] { outcome = deleteHoliday(platform::workingFolder(), date); })) return;
  // The date had already gone from the table. The status bar says so for eight seconds, and the
  // list is not reloaded.
  if (outcome == Outcome::NotFound) {
    oStatusBar->showMessage(
        QStringLiteral("No se eliminó: la fecha %1 ya no está en la tabla")
            .arg(QString::fromStdString(datastore::dateToText(date))),
        8000);
    return;
  }
  quiet_ = true;
  oFeriados->clearRows();
  quiet_ = false;
  oGrabar->hide();
  oGrabar->setEnabled(false);
  fcargar();
  // Selects the row that moved up into the gap: after deleting position 2 of five, position 2 is
  // the former fourth row. If nothing is left, fcargar has already opened an add.
  if (oFeriados->heldRowCount() > 0) selectGridRow(position);
}

void TFeriados::flistados() {
  const widgets::MethodTrace trace;
  widgets::PrintLayout layout;
  layout.title = QStringLiteral("REPORTE DE FERIADOS ");
  layout.font = {QStringLiteral("Arial"), 8, true};
  layout.rules = widgets::ReportRules::Vertical;
  // The column numbers count from 1 here, whereas value() counts from 0: element 1 is the date and
  // 2 the reason.
  layout.columns = {widgets::elementColumn(QStringLiteral("Fecha "), 1),
                    widgets::elementColumn(QStringLiteral("Descripcion"), 2)};
  widgets::ListingRows rows;
  // The pointers refer to rows inside the grid, so its rows must not be replaced until printRows
  // has returned.
  for (const int r : oFeriados->heldRows()) rows.push_back(&oFeriados->row(r));
  widgets::printRows(this, layout, rows);
  // The printout steps through the list, which stands on its last row after.
  if (oFeriados->heldRowCount() > 0) {
    // The signal is not silenced here, so if this moves the selection, fmostrar shows the last
    // row.
    oFeriados->selectionModel()->setCurrentIndex(oFeriados->model()->index(oFeriados->heldRowCount() - 1, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

void TFeriados::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

std::unique_ptr<widgets::TForm> makeTFeriados(QWidget* owner) { return std::make_unique<TFeriados>(owner); }

} // namespace organisation
