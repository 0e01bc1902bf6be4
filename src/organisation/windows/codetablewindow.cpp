/*
 * Runs a list of codes beside a detail panel, with the differences between windows taken from a
 * CodeWindowDesign. Controls call the window's own methods by the names in the design, and those
 * methods lead back to the steps here. panel_ says whether the panel shows, adds or edits, and
 * save and the code checks decide by it. Grid rows double as records: rowOf and recordOf convert
 * between the two and must agree on the layout. quiet_ is raised while code moves the selection,
 * so that the show step does not overwrite the panel.
 */
#include "organisation/windows/codetablewindow.h"

#include "dbf/table.h"
#include "platform/errors.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "widgets/gridprint.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/tablestep.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace organisation {

namespace {

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

const QString kConfirme = QStringLiteral("Confirme ");

} // namespace

// Only stores the design. The controls do not exist until buildForm has run, so codeField(),
// selectedRow() and the steps must not be used before that.
CodeTableWindow::CodeTableWindow(CodeWindowDesign design, QWidget* owner) : widgets::TForm(owner), design_(std::move(design)) {}

void CodeTableWindow::addPanelControls(QWidget*, QFormLayout*) {}

void CodeTableWindow::buildForm() {
  setWindowTitle(design_.ownCaption);
  auto* layout = new QVBoxLayout(this);

  oHeader = new widgets::HeaderBar(this);
  const std::array<QStyle::StandardPixmap, 5> icons = {QStyle::SP_FileIcon, QStyle::SP_FileDialogDetailedView,
                                                       QStyle::SP_TrashIcon, QStyle::SP_FileDialogContentsView,
                                                       QStyle::SP_DialogCloseButton};
  const auto& n = design_.names;
  // Parallel to icons and headerCaptions: position i of all three describes the same header item,
  // so a change of order must be made in each of them.
  const std::array<const char*, 5> methods = {n.add, n.edit, n.remove, n.listing, n.exit};
  for (std::size_t i = 0; i < 5; ++i) {
    const int item = oHeader->addItem(style()->standardIcon(icons[i]), design_.headerCaptions[i]);
    bind(oHeader, item, methods[i]);
  }
  layout->addWidget(oHeader);

  auto* body = new QHBoxLayout;
  grid_ = new widgets::ArrayGrid(this);
  grid_->setHeadings(design_.gridHeadings);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  body->addWidget(grid_, 3);

  QWidget* panel = this;
  if (!design_.panelTitle.isEmpty()) {
    frame_ = new QGroupBox(design_.panelTitle, this);
    panel = frame_;
  }
  auto* entries = new QFormLayout;
  for (const auto& [caption, picture] : design_.fields) {
    auto* label = new QLabel(caption, panel);
    auto* field = new widgets::MaskedEdit(picture, panel);
    // Wide enough for the picture in the widest letter, but capped: a picture of 8 characters gets
    // 8 letter widths, one of 50 gets 30.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QLatin1Char('W')) *
                           std::min<int>(static_cast<int>(picture.size()), 30));
    label->setBuddy(field);
    entries->addRow(label, field);
    labels_.push_back(label);
    fields_.push_back(field);
  }
  // The extra controls land between the detail fields and the save button, because the rows are
  // added in this order.
  addPanelControls(panel, entries);
  oGrabar = new QPushButton(design_.saveCaption, panel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(oGrabar);
  entries->addRow(buttons);
  auto* right = new QVBoxLayout;
  if (frame_) {
    frame_->setLayout(entries);
    right->addWidget(frame_);
  } else {
    right->addLayout(entries);
  }
  right->addStretch(1);
  body->addLayout(right, 4);
  layout->addLayout(body, 1);

  oStatusBar = new QStatusBar(this);
  oStatusBar->setSizeGripEnabled(false);
  oStatusBar->addWidget(new QLabel(design_.statusText, oStatusBar), 1);
  layout->addWidget(oStatusBar);
  resize(900, 420);

  // Everything is locked first and the code then opened again on its own. codeField() is the first
  // entry of fields_, so a design must list at least one field.
  lockFields(true);
  if (!design_.codeLockedAtCreation) codeField()->setEnabled(true);
  setSaveButton(design_.saveShownAtCreation, design_.saveShownAtCreation);

  bind(oGrabar, n.save);
  bind(codeField(), n.checkTyping, On::Change);
  setLeaveCheck(codeField(), n.checkLeaving);
  // The show step runs on a change of the current row, not on a click on the row that is already
  // current. Code that needs the panel refreshed without such a change has to call it itself, as
  // selectGridRow does.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!quiet_) platform::runGuarded([this] { call(design_.names.show); });
  });
}

bool CodeTableWindow::tableStep(const std::function<void()>& step) {
  return widgets::tableStep(step, q(std::string(design_.table->file)));
}

// The view's row is a grid position, while the result is an index into rows(); loadedRow converts
// one into the other. Use the result with row() and rows(), never as a model row. The range check
// covers a position that stands for no loaded row.
std::optional<int> CodeTableWindow::selectedRow() const {
  const QModelIndex current = grid_->currentIndex();
  if (!current.isValid()) return std::nullopt;
  const int row = grid_->loadedRow(current.row());
  if (row < 0 || static_cast<std::size_t>(row) >= grid_->rows().size()) return std::nullopt;
  return row;
}

// The layout is code, texts, repeated texts, record number. With texts A and B and repeatedTexts
// {0}, the row is code, A, B, A, record number. A repeated position beyond the texts makes at()
// throw std::out_of_range.
widgets::GridRow CodeTableWindow::rowOf(const CodeRecord& record) const {
  widgets::GridRow row;
  row.push_back(q(record.code));
  for (const auto& text : record.texts) row.push_back(q(text));
  for (const std::size_t again : design_.repeatedTexts) row.push_back(q(record.texts.at(again)));
  if (design_.recnoAsNumber)
    row.push_back(static_cast<double>(record.recno));
  else
    row.push_back(QString::number(record.recno));
  return row;
}

// Reads back what rowOf laid out: the code at 0, as many texts as the table has fields, and the
// record number from the last position. The repeated texts in between are skipped, so the record
// number must stay last.
CodeRecord CodeTableWindow::recordOf(const widgets::GridRow& row) const {
  CodeRecord r;
  r.code = row.value(0).toString().toStdString();
  const auto texts = design_.table->fields.size();
  for (std::size_t i = 0; i < texts; ++i) r.texts.push_back(row.value(static_cast<int>(i + 1)).toString().toStdString());
  r.recno = static_cast<std::uint32_t>(row.value(static_cast<int>(row.size()) - 1).toString().toULong());
  return r;
}

// Takes the texts trimmed but the code just as the field holds it, and sets no record number. An
// edit therefore uses only the texts of this record and keeps the code and record number of the
// list row.
CodeRecord CodeTableWindow::recordFromFields() const {
  CodeRecord r;
  r.code = codeField()->text().toStdString();
  for (std::size_t i = 1; i < fields_.size(); ++i) r.texts.push_back(fields_[i]->text().trimmed().toStdString());
  return r;
}

// Cell i goes into field i, which works because rowOf starts a row with the code and the texts in
// field order; the cells behind them are not shown.
void CodeTableWindow::fillFields(const widgets::GridRow& row) {
  for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->setText(row.value(static_cast<int>(i)).toString());
}

void CodeTableWindow::blankFields() {
  // Empty rather than filled with blanks: a full masked field takes no typing.
  for (std::size_t i = 1; i < fields_.size(); ++i) fields_[i]->clear();
}

// With keepCode the code field stays disabled while the others open, as an edit must not change
// the key of its record.
void CodeTableWindow::lockFields(bool locked, bool keepCode) {
  for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->setEnabled(!locked && !(keepCode && i == 0));
}

void CodeTableWindow::setSaveButton(bool shown, bool enabled) {
  oGrabar->setVisible(shown);
  oGrabar->setEnabled(enabled);
}

// Silences the show step while the model changes under the selection. The caller must then select
// a row or set the panel itself.
void CodeTableWindow::replaceRows(std::vector<widgets::GridRow> rows) {
  quiet_ = true;
  grid_->setRows(std::move(rows));
  quiet_ = false;
}

void CodeTableWindow::selectGridRow(int gridRow) {
  if (grid_->heldRowCount() == 0) return;
  // Keeps the position inside the list: after the last of 5 rows is deleted, position 4 becomes 3,
  // the last of the remaining 4.
  gridRow = std::clamp(gridRow, 0, grid_->heldRowCount() - 1);
  quiet_ = true;
  grid_->selectionModel()->setCurrentIndex(grid_->model()->index(gridRow, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  quiet_ = false;
  // Called directly because the move above was silent, and because Qt reports no change when the
  // position was already current.
  call(design_.names.show);
}

// Reads the records through listTable when the design has one, else through table, and ends by
// showing the first row. If the table can't be read, the method returns before touching the grid,
// so the rows already there stay.
void CodeTableWindow::load() {
  if (design_.hideDeletedOnLoad) dbf::setHideDeleted(true);
  const CodeTable& listed = design_.listTable ? *design_.listTable : *design_.table;
  std::vector<CodeRecord> records;
  if (!tableStep([&] { records = loadCodes(platform::workingFolder(), listed); })) return;
  std::vector<widgets::GridRow> rows;
  rows.reserve(records.size());
  for (const auto& r : records) rows.push_back(rowOf(r));
  replaceRows(std::move(rows));
  if (grid_->heldRowCount() > 0)
    selectGridRow(0);
  else
    call(design_.names.add); // an empty table opens the window ready for its first entry
}

void CodeTableWindow::showSelected() {
  const auto row = selectedRow();
  if (!row) return;
  fillFields(grid_->row(*row));
  lockFields(true);
  // The button is hidden in either case; when showingDisablesSave is off it keeps its enabled
  // state for the next time it is shown.
  setSaveButton(false, design_.showingDisablesSave ? false : oGrabar->isEnabled());
  lnuevo = false;
  panel_ = Panel::Showing;
}

// The mode is set before the code is filled in, since checkTyping ignores changes outside Adding.
// The fields are unlocked before the focus is set because Qt gives no focus to a disabled widget.
void CodeTableWindow::startAdd() {
  lnuevo = true;
  panel_ = Panel::Adding;
  lockFields(false);
  setSaveButton(true, true);
  codeField()->setFocus();
  codeField()->setText(q(suggest()));
  blankFields();
}

void CodeTableWindow::startEdit() {
  const auto row = selectedRow();
  if (!row) return;
  // Leaving Adding before the fields are filled keeps checkTyping from reporting the record's own
  // code as already registered.
  lnuevo = false;
  panel_ = Panel::Editing;
  lockFields(false, true);
  setSaveButton(true, true);
  fillFields(grid_->row(*row));
  if (fields_.size() > 1) fields_[1]->setFocus();
}

// If the table step fails, the code stays empty and startAdd opens with an empty code field for
// the user to fill.
std::string CodeTableWindow::suggest() {
  std::string code;
  tableStep([&] { code = suggestCode(platform::workingFolder(), *design_.table); });
  return code;
}

// Only warns: the typed text stays, because a longer code may still follow. checkLeaving is the
// check that holds the focus.
void CodeTableWindow::checkTyping() {
  if (panel_ != Panel::Adding) return;
  const std::string code = codeField()->text().toStdString();
  if (codeValue(code) <= 0) return;
  bool found = false;
  if (!tableStep([&] { found = isRegistered(platform::workingFolder(), *design_.table, code); })) return;
  if (found) platform::dialogs().information(this, kConfirme, design_.registeredText);
}

// The result says whether the focus may leave the code field. Outside Adding it always may, as the
// code is then that of an existing row.
bool CodeTableWindow::checkLeaving() {
  if (panel_ != Panel::Adding) return true;
  QString code = codeField()->text();
  if (design_.zeroFillCode && !code.trimmed().isEmpty()) {
    // With a code width of 4, a typed 7 becomes 0007, so the look-up below compares the code in
    // the form it will be stored in.
    code = code.trimmed().rightJustified(design_.table->codeWidth, QLatin1Char('0'));
    codeField()->setText(code);
  }
  if (code.trimmed().isEmpty() && !design_.emptyCodeMayLeave) return false;
  bool found = false;
  // A failed look-up counts as a refusal: the code could not be shown to be free, so the focus
  // stays.
  if (!tableStep([&] { found = isRegistered(platform::workingFolder(), *design_.table, code.toStdString()); }))
    return false;
  if (!found) return true;
  platform::dialogs().information(this, kConfirme, design_.registeredText);
  return false;
}

void CodeTableWindow::save() {
  // The button saves what the panel was opened for. After a "No" the panel
  // is locked but the button stays, and a second press asks again for the
  // same entry; it never turns an unsaved new entry into a change of the
  // selected row.
  const Panel mode = panel_;
  if (mode == Panel::Showing) return;
  const auto folder = platform::workingFolder();
  bool answered = false;
  if (mode == Panel::Adding) {
    answered = platform::dialogs().question(this, kConfirme, QStringLiteral("Esta seguro de ") + design_.addQuestion);
    if (answered) {
      CodeRecord record = recordFromFields();
      // The fill is repeated from the field's text, so the stored code has its full width even if
      // the field still shows it short.
      if (design_.zeroFillCode && !codeField()->text().trimmed().isEmpty())
        record.code =
            codeField()->text().trimmed().rightJustified(design_.table->codeWidth, QLatin1Char('0')).toStdString();
      Outcome outcome = Outcome::Done;
      // On failure the panel stays open with its entry and button, so the user can press save
      // again without retyping.
      if (!tableStep([&] { outcome = appendCode(folder, *design_.table, record); })) return;
      setSaveButton(false, false);
      if (outcome == Outcome::Registered) {
        platform::dialogs().information(this, design_.takenTitle, design_.takenText);
      } else if (design_.reloadAfterAdd) {
        // The rows are dropped before the reload, so a load that fails leaves an empty list
        // instead of one without the new code.
        replaceRows({});
        load();
      } else {
        // Asked before the append, to tell whether a current row exists. If not, the new row is
        // made current silently; otherwise the selection stays where it was.
        const bool noneSelected = !selectedRow();
        grid_->appendRow(rowOf(record));
        if (noneSelected) {
          quiet_ = true;
          grid_->selectionModel()->setCurrentIndex(grid_->model()->index(grid_->heldRowCount() - 1, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
          quiet_ = false;
        }
      }
    }
  } else {
    const auto row = selectedRow();
    answered = row && platform::dialogs().question(this, kConfirme, QStringLiteral("Esta seguro de Modificar los Datos "));
    if (answered) {
      // The code and record number come from the list row and only the texts from the panel, so
      // the update aims at the record that was loaded.
      CodeRecord record = recordOf(grid_->row(*row));
      record.texts = recordFromFields().texts;
      Outcome outcome = Outcome::Done;
      if (!tableStep([&] { outcome = updateCode(folder, *design_.table, record); })) return;
      setSaveButton(false, false);
      if (outcome == Outcome::NotFound) {
        platform::dialogs().information(this, QStringLiteral("A V I S O "),
                                        QStringLiteral("Ha ocurrido un grave error , No se modificaron los datos "));
      } else {
        auto rows = grid_->rows();
        // The changed row is replaced by its loaded index, while the selection is put back by grid
        // position; the two numbers must not be swapped.
        rows[static_cast<std::size_t>(*row)] = rowOf(record);
        const int current = grid_->currentIndex().row();
        replaceRows(std::move(rows));
        quiet_ = true;
        grid_->selectionModel()->setCurrentIndex(grid_->model()->index(current, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        quiet_ = false;
      }
    }
  }
  lnuevo = false;
  lockFields(true);
  // A "No" leaves the mode as it was, which lets a second press ask again. The comparison spares a
  // mode that a reload has already changed.
  if (answered && panel_ == mode) panel_ = Panel::Showing;
}

void CodeTableWindow::remove() {
  const auto row = selectedRow();
  if (grid_->rows().empty() || !row) return;
  if (!platform::dialogs().question(this, kConfirme, design_.deleteQuestion)) return;
  const CodeRecord record = recordOf(grid_->row(*row));
  Outcome outcome = Outcome::Done;
  if (!tableStep([&] { outcome = deleteCode(platform::workingFolder(), *design_.table, record, design_.packOnDelete); }))
    return;
  if (outcome == Outcome::NotFound) {
    // The row is kept: nothing was deleted.
    oStatusBar->showMessage(QStringLiteral("No se eliminó: el código %1 ya no está en la tabla").arg(q(record.code)),
                            8000);
    return;
  }
  setSaveButton(false, false);
  // Packing a DBF table renumbers the records behind the removed one, so the record numbers kept
  // in the rows would point at the wrong records. The list is therefore read anew.
  if (design_.packOnDelete) {
    replaceRows({});
    load();
    return;
  }
  // Taken before the rows are replaced, so the selection returns to the same place: after position
  // 2 goes, the row that moved up into position 2 is shown.
  const int position = grid_->currentIndex().row();
  auto rows = grid_->rows();
  rows.erase(rows.begin() + *row);
  replaceRows(std::move(rows));
  if (grid_->heldRowCount() > 0) {
    selectGridRow(position);
  } else {
    // With no row left the show step has nothing to show, so the panel is cleared and locked by
    // hand.
    for (auto* field : fields_) field->clear();
    lockFields(true);
    lnuevo = false;
    panel_ = Panel::Showing;
  }
}

void CodeTableWindow::printListing() {
  widgets::PrintLayout layout;
  layout.title = design_.listingTitle;
  layout.font = {QStringLiteral("Arial"), 8, true};
  layout.rules = widgets::ReportRules::All;
  for (int i = 0; i < design_.listingColumns.size(); ++i)
    layout.columns.push_back(widgets::elementColumn(design_.listingColumns[i], i + 1));
  widgets::ListingRows rows;
  // The listing holds pointers to the grid's own rows, so the rows must not be replaced until
  // printRows has returned.
  for (const int r : grid_->heldRows()) rows.push_back(&grid_->row(r));
  widgets::printRows(this, layout, rows);
  // The printout steps through the list, which stands on its last row after.
  if (grid_->heldRowCount() > 0) {
    // quiet_ is not raised here: if the current row changes, the show step runs and the panel goes
    // back to showing, which ends an open add or edit.
    grid_->selectionModel()->setCurrentIndex(grid_->model()->index(grid_->heldRowCount() - 1, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

} // namespace organisation
