#include "clocks/windows/trelojes.h"

#include "clocks/clockregistry.h"
#include "dbf/error.h"
#include "dbf/table.h"
#include "platform/errors.h"
#include "platform/errorsys.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "reports/windows/listing.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace clocks {

using organisation::CodeRecord;
using organisation::Outcome;

namespace {

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

const QString kConfirme = QStringLiteral("Confirme ");
const QString kRegistered = QStringLiteral("Codigo de Reloj registrado ");

// Row positions: code, description, address, the address again, record number.
constexpr int kRecnoPosition = 4;

} // namespace

Trelojes::Trelojes(QWidget* owner) : widgets::TForm(owner) {
  registerMethod("CreateForm", [this] { CreateForm(); });
  registerMethod("finicio", [this] { finicio(); });
  registerMethod("fmuestrag", [this] { fmuestrag(); });
  registerMethod("fnuevogrupo", [this] { fnuevogrupo(); });
  registerMethod("feditargrupo", [this] { feditargrupo(); });
  registerMethod("feliminargrupo", [this] { feliminargrupo(); });
  registerMethod("flistado", [this] { flistado(); });
  registerMethod("fvalidagrupo", [this] { fvalidagrupo(); });
  registerMethod("fgrabar", [this] { fgrabar(); });
  registerCheck("fvalidagrup", [this] { return fvalidagrup(); });
  registerMethod("fsalir", [this] { fsalir(); });
  registerMethod("fsugierenuevo", [this] { fsugierenuevo(); });
  CreateForm();
  finicio();
}

void Trelojes::CreateForm() {
  if (oHeader) return;
  setWindowTitle(QStringLiteral("Relojes de Control"));
  auto* layout = new QVBoxLayout(this);

  oHeader = new widgets::HeaderBar(this);
  const struct {
    QStyle::StandardPixmap icon;
    const char* caption;
    const char* method;
  } items[] = {{QStyle::SP_FileIcon, "Agregar", "fnuevogrupo"},
               {QStyle::SP_FileDialogDetailedView, "Modificar", "feditargrupo"},
               {QStyle::SP_TrashIcon, "Anular", "feliminargrupo"},
               {QStyle::SP_FileDialogContentsView, "Listado", "flistado"},
               {QStyle::SP_DialogCloseButton, "Salida", "fsalir"}};
  for (const auto& item : items)
    bind(oHeader, oHeader->addItem(style()->standardIcon(item.icon), QString::fromLatin1(item.caption)), item.method);
  layout->addWidget(oHeader);

  auto* body = new QHBoxLayout;
  Agrupos = new widgets::ArrayGrid(this);
  Agrupos->setObjectName(QStringLiteral("Agrupos"));
  Agrupos->setHeadings({QStringLiteral("Codigo"), QStringLiteral("Descripcion")});
  Agrupos->setSelectionMode(QAbstractItemView::SingleSelection);
  Agrupos->horizontalHeader()->setStretchLastSection(true);
  body->addWidget(Agrupos, 3);

  oGroupBox1 = new QGroupBox(QStringLiteral("Datos Generales"), this);
  auto* entries = new QFormLayout(oGroupBox1);
  const auto field = [&](const QString& caption, const QString& picture, const char* name) {
    auto* edit = new widgets::MaskedEdit(picture, oGroupBox1);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('W')) *
                          std::min<int>(static_cast<int>(picture.size()), 30));
    entries->addRow(new QLabel(caption, oGroupBox1), edit);
    return edit;
  };
  ocGgrupo = field(QStringLiteral("Codigo"), QStringLiteral("99"), "ocGgrupo");
  oDesgrup = field(QStringLiteral("Descripcion"), QString(25, QLatin1Char('!')), "oDesgrup");
  oDesgrup1 = field(QStringLiteral("IP Reloj"), QString(15, QLatin1Char('!')), "oDesgrup1");
  oUsb = new QCheckBox(QStringLiteral("USB"), oGroupBox1);
  oUsb->setObjectName(QStringLiteral("oUsb"));
  entries->addRow(QString(), oUsb);
  oGrabar = new QPushButton(QStringLiteral("Grabar"), oGroupBox1);
  oGrabar->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(oGrabar);
  entries->addRow(buttons);
  auto* right = new QVBoxLayout;
  right->addWidget(oGroupBox1);
  right->addStretch(1);
  body->addLayout(right, 4);
  layout->addLayout(body, 1);

  oStatusBar = new QStatusBar(this);
  oStatusBar->setSizeGripEnabled(false);
  oStatusBar->addWidget(new QLabel(QStringLiteral("Mantenimiento de Datos de Relojes "), oStatusBar), 1);
  layout->addWidget(oStatusBar);
  resize(900, 420);

  lockFields(true);
  setSaveButton(false, false);

  bind(oGrabar, "fgrabar");
  bind(ocGgrupo, "fvalidagrupo", On::Change);
  setLeaveCheck(ocGgrupo, "fvalidagrup");
  connect(Agrupos->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!quiet_) platform::runGuarded([this] { call("fmuestrag"); });
  });
}

bool Trelojes::tableStep(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const dbf::Error& error) {
    if (error.kind() != dbf::ErrorKind::InUse) throw;
    platform::showTableInUse(QStringLiteral("freloj"));
    return false;
  }
}

std::optional<int> Trelojes::selectedRow() const {
  const QModelIndex current = Agrupos->currentIndex();
  if (!current.isValid()) return std::nullopt;
  const int row = Agrupos->loadedRow(current.row());
  if (row < 0 || static_cast<std::size_t>(row) >= Agrupos->rows().size()) return std::nullopt;
  return row;
}

widgets::GridRow Trelojes::rowOf(const CodeRecord& record) const {
  const QString address = q(record.texts.at(1));
  return {q(record.code), q(record.texts.at(0)), address, address, static_cast<double>(record.recno)};
}

CodeRecord Trelojes::recordOf(const widgets::GridRow& row) const {
  CodeRecord r;
  r.code = row.value(0).toString().toStdString();
  r.texts = {row.value(1).toString().toStdString(), row.value(2).toString().toStdString()};
  r.recno = static_cast<std::uint32_t>(row.value(kRecnoPosition).toDouble());
  return r;
}

CodeRecord Trelojes::recordFromFields() const {
  CodeRecord r;
  r.code = ocGgrupo->text().toStdString();
  r.texts = {oDesgrup->text().trimmed().toStdString(), oDesgrup1->text().trimmed().toStdString()};
  return r;
}

void Trelojes::fillFields(const widgets::GridRow& row) {
  ocGgrupo->setText(row.value(0).toString());
  oDesgrup->setText(row.value(1).toString());
  oDesgrup1->setText(row.value(2).toString());
}

void Trelojes::lockFields(bool locked, bool keepCode) {
  ocGgrupo->setEnabled(!locked && !keepCode);
  oDesgrup->setEnabled(!locked);
  oDesgrup1->setEnabled(!locked);
}

void Trelojes::setSaveButton(bool shown, bool enabled) {
  oGrabar->setVisible(shown);
  oGrabar->setEnabled(enabled);
}

void Trelojes::replaceRows(std::vector<widgets::GridRow> rows) {
  quiet_ = true;
  Agrupos->setRows(std::move(rows));
  quiet_ = false;
}

void Trelojes::selectGridRow(int gridRow) {
  if (Agrupos->heldRowCount() == 0) return;
  gridRow = std::clamp(gridRow, 0, Agrupos->heldRowCount() - 1);
  quiet_ = true;
  Agrupos->selectionModel()->setCurrentIndex(Agrupos->model()->index(gridRow, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  quiet_ = false;
  call("fmuestrag");
}

void Trelojes::finicio() {
  dbf::setHideDeleted(true);
  std::vector<CodeRecord> records;
  if (!tableStep([&] { records = organisation::loadCodes(platform::workingFolder(), clockListTable()); })) return;
  std::vector<widgets::GridRow> rows;
  rows.reserve(records.size());
  for (const auto& r : records) rows.push_back(rowOf(r));
  replaceRows(std::move(rows));
  if (Agrupos->heldRowCount() > 0)
    selectGridRow(0);
  else
    call("fnuevogrupo"); // an empty list opens the window ready for its first clock
}

void Trelojes::fmuestrag() {
  const auto row = selectedRow();
  if (!row) return;
  fillFields(Agrupos->row(*row));
  lockFields(true);
  setSaveButton(false, false);
  lnuevo = false;
  panel_ = Panel::Showing;
}

void Trelojes::fnuevogrupo() {
  lnuevo = true;
  panel_ = Panel::Adding;
  lockFields(false);
  setSaveButton(true, true);
  ocGgrupo->setFocus();
  ocGgrupo->setText(q(fsugierenuevo()));
  // Empty rather than filled with blanks: a full masked field takes no typing.
  oDesgrup->clear();
  oDesgrup1->clear();
}

void Trelojes::feditargrupo() {
  const auto row = selectedRow();
  if (!row) return;
  lnuevo = false;
  panel_ = Panel::Editing;
  lockFields(false, true);
  setSaveButton(true, true);
  fillFields(Agrupos->row(*row));
  oDesgrup->setFocus();
}

std::string Trelojes::fsugierenuevo() {
  std::string code;
  tableStep([&] { code = suggestClockCode(platform::workingFolder()); });
  return code;
}

void Trelojes::fvalidagrupo() {
  if (panel_ != Panel::Adding) return;
  const std::string code = ocGgrupo->text().toStdString();
  if (organisation::codeValue(code) <= 0) return;
  bool found = false;
  if (!tableStep([&] { found = organisation::isRegistered(platform::workingFolder(), clockTable(), code); })) return;
  if (found) platform::dialogs().information(this, kConfirme, kRegistered);
}

bool Trelojes::fvalidagrup() {
  if (panel_ != Panel::Adding) return true;
  const std::string code = ocGgrupo->text().toStdString();
  bool found = false;
  if (!tableStep([&] { found = organisation::isRegistered(platform::workingFolder(), clockTable(), code); }))
    return false;
  if (!found) return true;
  platform::dialogs().information(this, kConfirme, kRegistered);
  return false;
}

void Trelojes::fgrabar() {
  // The button saves what the panel was opened for; after a "No" a second
  // press asks again for the same entry.
  const Panel mode = panel_;
  if (mode == Panel::Showing) return;
  const auto folder = platform::workingFolder();
  bool answered = false;
  if (mode == Panel::Adding) {
    answered = platform::dialogs().question(this, kConfirme, QStringLiteral("Esta seguro de Agregar un nuevo Reloj"));
    if (answered) {
      CodeRecord record = recordFromFields();
      Outcome outcome = Outcome::Done;
      if (!tableStep([&] { outcome = organisation::appendCode(folder, clockTable(), record); })) return;
      setSaveButton(false, false);
      if (outcome == Outcome::Registered) {
        platform::dialogs().information(this, QStringLiteral("Reloj existente"), QStringLiteral("No se puede generar "));
      } else {
        const bool noneSelected = !selectedRow();
        Agrupos->appendRow(rowOf(record));
        if (noneSelected) {
          quiet_ = true;
          Agrupos->selectionModel()->setCurrentIndex(Agrupos->model()->index(Agrupos->heldRowCount() - 1, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
          quiet_ = false;
        }
      }
    }
  } else {
    const auto row = selectedRow();
    answered = row && platform::dialogs().question(this, kConfirme, QStringLiteral("Esta seguro de Modificar los Datos "));
    if (answered) {
      CodeRecord record = recordOf(Agrupos->row(*row));
      record.texts = recordFromFields().texts;
      Outcome outcome = Outcome::Done;
      if (!tableStep([&] { outcome = organisation::updateCode(folder, clockTable(), record); })) return;
      setSaveButton(false, false);
      if (outcome == Outcome::NotFound) {
        platform::dialogs().information(this, QStringLiteral("A V I S O "),
                                        QStringLiteral("Ha ocurrido un grave error , No se modificaron los datos "));
      } else {
        auto rows = Agrupos->rows();
        rows[static_cast<std::size_t>(*row)] = rowOf(record);
        const int current = Agrupos->currentIndex().row();
        replaceRows(std::move(rows));
        quiet_ = true;
        Agrupos->selectionModel()->setCurrentIndex(Agrupos->model()->index(current, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        quiet_ = false;
      }
    }
  }
  lnuevo = false;
  lockFields(true);
  if (answered && panel_ == mode) panel_ = Panel::Showing;
}

void Trelojes::feliminargrupo() {
  const auto row = selectedRow();
  if (Agrupos->rows().empty() || !row) return;
  if (!platform::dialogs().question(this, kConfirme, QStringLiteral("Esta seguro de Eliminar el Reloj"))) return;
  const CodeRecord record = recordOf(Agrupos->row(*row));
  Outcome outcome = Outcome::Done;
  if (!tableStep([&] { outcome = organisation::deleteCode(platform::workingFolder(), clockTable(), record, true); }))
    return;
  if (outcome == Outcome::NotFound) {
    // The row is kept: nothing was deleted.
    oStatusBar->showMessage(QStringLiteral("No se eliminó: el código %1 ya no está en la tabla").arg(q(record.code)),
                            8000);
    return;
  }
  setSaveButton(false, false);
  replaceRows({});
  finicio();
}

void Trelojes::flistado() {
  reports::PrintLayout layout;
  layout.title = QStringLiteral("REPORTE DE RELOJES INSTALADOS");
  layout.font = {QStringLiteral("Arial"), 8, true};
  layout.rules = widgets::ReportRules::All;
  layout.columns = {reports::elementColumn(QStringLiteral("Codigo"), 1),
                    reports::elementColumn(QStringLiteral("Descripcion"), 2),
                    reports::elementColumn(QStringLiteral("Ip Reloj "), 3)};
  reports::ListingRows rows;
  for (const int r : Agrupos->heldRows()) rows.push_back(&Agrupos->row(r));
  reports::printRows(this, layout, rows);
  // The printout steps through the list, which stands on its last row after.
  if (Agrupos->heldRowCount() > 0) {
    Agrupos->selectionModel()->setCurrentIndex(Agrupos->model()->index(Agrupos->heldRowCount() - 1, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

void Trelojes::fsalir() { close(); }

std::unique_ptr<widgets::TForm> makeTrelojes(QWidget* owner) { return std::make_unique<Trelojes>(owner); }

} // namespace clocks
