/*
 * Maintains the operators table through a grid of operators, a group of entry fields and nine
 * permission boxes. finiciar loads the grid, and each change of its current row runs fmuestraop,
 * which shows that record with the entries locked. fnuevo and fedita unlock them and set lagregar,
 * which later tells fgrabar whether to add a record or change the one under the current row. Menu
 * entries and header buttons have methods of their own that lead to the same few routines. Table
 * errors are caught where the table is used and shown to the person.
 */
#include "shell/windows/toperadores.h"

#include "platform/errors.h"

#include "shell/operators.h"
#include "shell/windows/tingreso.h"

#include "dbf/error.h"
#include "dbf/table.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/workfolder.h"
#include "widgets/gridview.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/tedit.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>
#include <utility>
#include <vector>

namespace shell {

namespace {

// The position ties a caption to its permission: box i is loaded from and saved to permissions[i].
// Reordering this list would relabel the permissions already stored. The captions are read as
// Latin-1, so an accented letter in UTF-8 source would show as two characters.
const char* const kPermissionCaptions[9] = {
    "Descargar Datos de reloj", "Manejo de Operadores",         "Configuracion Horarios",
    "Crear Usuario ",           "Configuracion De Reloj",       "Procesar Marcas de Asistencia",
    "Manejo de Personal  Completo", "Listados Generales ",      "Bloqueo de Marcaciones",
};

// Positions in oTipo, which must match the order in which CreateForm adds its two items.
constexpr int kAdministrador = 0;
constexpr int kOperador = 1;

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

} // namespace

// What the grid keeps of an operator. The permissions aren't held here; they are read from the
// table each time a row is shown. recno identifies the record, and 0 means that none is known.
struct OperatorRow {
  QString code;
  QString name;
  QString type;
  std::uint32_t recno = 0;
};

// A flat, three-column model over a vector. Changes go through reset, append and replace, because
// each of them sends the notice the view needs to stay in step with rows_.
class OperatorRows final : public QAbstractTableModel {
public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const OperatorRow& r = at(index.row());
    // Every column answers this role with the record number, whichever cell is asked.
    if (role == Qt::UserRole) return r.recno;
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case 0: return r.code;
    case 1: return r.name;
    default: return r.type;
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const captions[] = {"Operador", "Nombre", "Tipo"};
    return section >= 0 && section < 3 ? QString::fromLatin1(captions[section]) : QVariant();
  }

  // Throws std::out_of_range for a bad row. A row of -1 is caught as well, since the cast turns it
  // into a huge index.
  const OperatorRow& at(int row) const { return rows_.at(static_cast<std::size_t>(row)); }

  void reset(std::vector<OperatorRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }

  void append(OperatorRow row) {
    const int at = rowCount();
    // Both ends are inclusive: with three rows, the new one is announced as 3 to 3. The
    // announcement has to come before the vector grows.
    beginInsertRows({}, at, at);
    rows_.push_back(std::move(row));
    endInsertRows();
  }

  // The current row doesn't move, so fmuestraop isn't run and the entries stay as they are.
  void replace(int row, OperatorRow value) {
    rows_.at(static_cast<std::size_t>(row)) = std::move(value);
    emit dataChanged(index(row, 0), index(row, 2));
  }

private:
  std::vector<OperatorRow> rows_;
};

namespace {

// The operator as the table holds it now, when the row still stands for it.
std::optional<Operator> readRecord(QWidget* window, const std::string& key, const OperatorRow& row) {
  try {
    auto op = Operators(platform::workingFolder(), key).find(row.code.toStdString());
    // The code alone isn't enough: if it now belongs to another record, the numbers differ and the
    // row is treated as having none. A table error also ends in an empty result, after its
    // message.
    if (op && op->recno == row.recno) return op;
  } catch (const dbf::Error& error) {
    showTableProblem(window, error);
  }
  return std::nullopt;
}

void inform(QWidget* parent, const SaveProblem& problem) {
  // A refusal without words (a blank code) saves nothing, silently.
  if (!problem.text.empty()) platform::dialogs().information(parent, q(problem.title), q(problem.text));
}

} // namespace

// The order matters: finiciar fills the grid and selects a row, which needs the model and the
// row-change connection that CreateForm sets up.
TOperadores::TOperadores(QWidget* owner)
    : widgets::TForm(owner), key_(platform::Settings().cipherKey().toStdString()) {
  CreateForm();
  finiciar();
}

TOperadores::~TOperadores() = default;

void TOperadores::CreateForm() {
  setWindowTitle(QStringLiteral("Mantemiento Operadores"));
  auto* layout = new QVBoxLayout(this);

  oMenu = new QMenuBar(this);
  oArchivo = oMenu->addMenu(QStringLiteral("Archivo"));
  oAgregar = oArchivo->addAction(QStringLiteral("Agregar"));
  oModificar = oArchivo->addAction(QStringLiteral("Modificar"));
  oEliminar = oArchivo->addAction(QStringLiteral("Eliminar"));
  oReorganizar = oArchivo->addAction(QStringLiteral("Reorganizar"));
  oReorganizar->setEnabled(false); // it has no action to offer
  oFinalizar = oMenu->addAction(QStringLiteral("Finalizar"));
  layout->setMenuBar(oMenu);

  oHeader = new widgets::HeaderBar(this);
  const int agregar = oHeader->addItem(style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Agregar"));
  const int editar =
      oHeader->addItem(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Editar"));
  const int anular = oHeader->addItem(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Anular"));
  const int salir = oHeader->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir"));
  layout->addWidget(oHeader);

  rows_ = new OperatorRows(this);
  oBrowse = new widgets::GridView(this);
  oBrowse->setModel(rows_);
  oBrowse->setSelectionBehavior(QAbstractItemView::SelectRows);
  oBrowse->setSelectionMode(QAbstractItemView::SingleSelection);
  oBrowse->setEditTriggers(QAbstractItemView::NoEditTriggers);
  oBrowse->verticalHeader()->hide();
  layout->addWidget(oBrowse, 1);

  auto* groups = new QHBoxLayout;
  oDatos = new QGroupBox(QStringLiteral("Datos de Operador de Sistema "), this);
  auto* entries = new QFormLayout(oDatos);
  // The mask's length is the field's length: 8 characters for the code here, 23 for the name
  // below. The login window also cuts the name it shows at 23.
  oCodigo = new widgets::MaskedEdit(QString(8, QLatin1Char('!')), oDatos);
  oTipo = new QComboBox(oDatos);
  oTipo->addItems({QStringLiteral("ADMINISTRADOR"), QStringLiteral("OPERADOR")});
  oNombre = new widgets::MaskedEdit(QString(23, QLatin1Char('!')), oDatos);
  oClave = new widgets::TEdit(oDatos);
  oReclave = new widgets::TEdit(oDatos);
  starEcho(oClave);
  starEcho(oReclave);
  entries->addRow(QStringLiteral("Codigo"), oCodigo);
  entries->addRow(QStringLiteral("Tipo de Operador"), oTipo);
  entries->addRow(QStringLiteral("Nombre "), oNombre);
  entries->addRow(QStringLiteral("Clave "), oClave);
  entries->addRow(QStringLiteral("Reescribir clave"), oReclave);
  auto* buttons = new QHBoxLayout;
  oGrabar = new QPushButton(QStringLiteral("Grabar"), oDatos);
  oSalir = new QPushButton(QStringLiteral("Salir"), oDatos);
  oSalir->hide();
  buttons->addStretch(1);
  buttons->addWidget(oGrabar);
  buttons->addWidget(oSalir);
  entries->addRow(buttons);
  groups->addWidget(oDatos, 1);

  oOpciones = new QGroupBox(QStringLiteral("Opciones de uso de los Operadores del Sistema"), this);
  auto* options = new QVBoxLayout(oOpciones);
  for (std::size_t i = 0; i < oPermisos.size(); ++i) {
    oPermisos[i] = new QCheckBox(QString::fromLatin1(kPermissionCaptions[i]), oOpciones);
    options->addWidget(oPermisos[i]);
  }
  groups->addWidget(oOpciones, 1);
  layout->addLayout(groups);

  oStatusBar = new QStatusBar(this);
  oStatusBar->setSizeGripEnabled(false);
  oStatusText = new QLabel(QStringLiteral("Mantenimiento de las Opciones de generacion de operadores"), oStatusBar);
  oStatusBar->addWidget(oStatusText, 1);
  layout->addWidget(oStatusBar);

  // Methods are bound by name, so a renamed method needs its string changed here too. The numbers
  // returned by addItem tell the header's buttons apart.
  bind(oAgregar, "fadiciona");
  bind(oModificar, "fmodifica");
  bind(oEliminar, "fanulare");
  bind(oFinalizar, "fsalir");
  bind(oHeader, agregar, "fagregar");
  bind(oHeader, editar, "feditar");
  bind(oHeader, anular, "felimina");
  bind(oHeader, salir, "fsalida");
  bind(oGrabar, "fgrabar");
  bind(oSalir, "fsaledicion");
  bind(oTipo, "fvalitipo", On::Change);
  setLeaveCheck(oCodigo, "fvalcodigo");
  setLeaveCheck(oReclave, "fvalclave");
  // Connected only now because setModel gives the view a new selection model; a connection made to
  // an earlier one would never fire. runGuarded surrounds the call because an exception must not
  // escape into Qt's signal delivery.
  connect(oBrowse->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { platform::runGuarded([this] { call("fmuestraop"); }); });
}

void TOperadores::fagregar() {
  const widgets::MethodTrace trace;
  fnuevo();
}

void TOperadores::finiciar() {
  const widgets::MethodTrace trace;
  dbf::setHideDeleted(true);
  std::vector<OperatorRow> loaded;
  try {
    // The rows are gathered apart from the grid, so an error halfway through leaves it empty
    // rather than partly filled. Any type other than 'A' is listed as an operator.
    for (const Operator& op : Operators(platform::workingFolder(), key_).list())
      loaded.push_back({q(op.code), q(op.name),
                        op.type == 'A' ? QStringLiteral("Administrador") : QStringLiteral("Operador"), op.recno});
  } catch (const dbf::Error& error) {
    showTableProblem(this, error);
    rows_->reset({});
    return;
  }
  rows_->reset(std::move(loaded));
  if (rows_->rowCount() > 0)
    oBrowse->setCurrentIndex(rows_->index(0, 0)); // shown through the change of row
  else
    fnuevooperador();
}

// Code and name come from the grid's row, type and permissions from the table as it is now. When
// the record can't be read, the boxes are cleared and the type keeps its previous choice. The
// answer is false only when there is no current row.
bool TOperadores::showCurrentRow() {
  const int row = oBrowse->currentIndex().row();
  if (row < 0) return false;
  const OperatorRow& r = rows_->at(row);
  oCodigo->setText(r.code);
  oNombre->setText(r.name);
  oClave->clear();
  oReclave->clear();
  const auto op = readRecord(this, key_, r);
  // The type first: choosing it presets the boxes, which the record then sets.
  if (op) oTipo->setCurrentIndex(op->type == 'A' ? kAdministrador : kOperador);
  showPermissions(op ? op->permissions : std::array<bool, 9>{});
  return true;
}

// The grid stays usable during an edit, so choosing another row ends it here: the entries are
// locked again and what was typed is replaced by the chosen record.
void TOperadores::fmuestraop() {
  const widgets::MethodTrace trace;
  if (oBrowse->currentIndex().row() < 0) return;
  setEditing(false);
  showCurrentRow();
}

void TOperadores::fnuevooperador() {
  const widgets::MethodTrace trace;
  fnuevo();
}

void TOperadores::feditar() {
  const widgets::MethodTrace trace;
  fedita();
}

// Saves the entries as a new record or over the current one, then brings the grid's row up to date
// without reloading the list. A refusal or a table error returns early, leaving the entries as
// typed so that they can be corrected.
void TOperadores::fgrabar() {
  const widgets::MethodTrace trace;
  // The retype may have been made before the first field was changed again.
  if (!passwordsMatch()) {
    platform::dialogs().information(this, QStringLiteral("Aviso"), QStringLiteral("Las Claves deben ser iguales"));
    return;
  }
  Operator op;
  op.recno = lagregar ? 0 : currentRecno();
  if (!lagregar && op.recno == 0) return; // an edit needs the row it edits; recno 0 would add
  op.code = oCodigo->text().toStdString();
  op.name = oNombre->text().toStdString();
  op.type = oTipo->currentIndex() == kAdministrador ? 'A' : 'O';
  for (std::size_t i = 0; i < oPermisos.size(); ++i) op.permissions[i] = oPermisos[i]->isChecked();
  // Blank password fields keep the stored password.
  const std::string password = oClave->text().trimmed().isEmpty() ? std::string() : oClave->text().toStdString();

  std::optional<SaveProblem> problem;
  std::optional<Operator> saved;
  try {
    Operators operators(platform::workingFolder(), key_);
    problem = operators.save(op, password);
    // Reading the record back gives the code and name as stored and, for a new operator, the
    // record number it received. The grid needs that number: a row with recno 0 can be neither
    // edited nor removed.
    if (!problem) saved = operators.find(op.code);
  } catch (const dbf::Error& error) {
    showTableProblem(this, error);
    return;
  }
  if (problem) {
    inform(this, *problem);
    return;
  }
  oClave->clear();
  oReclave->clear();
  OperatorRow row{saved ? q(saved->code) : oCodigo->text().trimmed(),
                  saved ? q(saved->name) : oNombre->text().trimmed(), oTipo->currentText(),
                  saved ? saved->recno : op.recno};
  if (lagregar)
    rows_->append(std::move(row));
  else
    rows_->replace(oBrowse->currentIndex().row(), std::move(row));
  // With the button gone the same entry can't be added a second time. setEditing(true) brings it
  // back when the next addition or edit starts.
  oGrabar->hide();
}

// Shared by the menu, the header button and an empty table. Setting lagregar makes fgrabar send
// recno 0 and lets fvalcodigo look for a duplicate code.
void TOperadores::fnuevo() {
  const widgets::MethodTrace trace;
  setEditing(true);
  lagregar = true;
  // Empty rather than filled with blanks: a full masked field takes no typing.
  oCodigo->clear();
  oNombre->clear();
  oClave->clear();
  oReclave->clear();
  showPermissions({});
  oCodigo->setFocus();
}

void TOperadores::fedita() {
  const widgets::MethodTrace trace;
  if (oBrowse->currentIndex().row() < 0) return;
  setEditing(true);
  // Must follow setEditing, which enables the code field with the others. The code stays fixed
  // during an edit; only the remaining entries can change.
  oCodigo->setEnabled(false);
  lagregar = false;
  showCurrentRow();
  oNombre->setFocus();
}

// The edit group's own "Salir" is hidden for good once the window is up, so
// there is nothing for it to do.
void TOperadores::fsaledicion() { const widgets::MethodTrace trace; }

// Answers false only for a code that already exists. While editing there is nothing to test, since
// the code shown is the record's own and would be found.
bool TOperadores::fvalcodigo() {
  const widgets::MethodTrace trace;
  if (!lagregar) return true;
  try {
    if (Operators(platform::workingFolder(), key_).find(oCodigo->text().toStdString())) {
      platform::dialogs().information(this, QStringLiteral("Aviso "), QStringLiteral("Operador Existente "));
      return false;
    }
  } catch (const dbf::Error& error) {
    // "Grabar" checks the code again when the table can be read.
    showTableProblem(this, error);
  }
  return true;
}

void TOperadores::fmodifica() {
  const widgets::MethodTrace trace;
  fedita();
}

void TOperadores::fadiciona() {
  const widgets::MethodTrace trace;
  fnuevo();
}

// Does nothing without a current record, and asks before removing one. The table may refuse the
// removal, in which case the grid is left alone.
void TOperadores::felimina() {
  const widgets::MethodTrace trace;
  const std::uint32_t recno = currentRecno();
  if (recno == 0) return;
  if (!platform::dialogs().question(this, QStringLiteral("Confirme "), QStringLiteral("Esta seguro de Anular el Usuario")))
    return;
  std::optional<SaveProblem> problem;
  try {
    problem = Operators(platform::workingFolder(), key_).remove(recno);
  } catch (const dbf::Error& error) {
    showTableProblem(this, error);
    return;
  }
  if (problem) {
    inform(this, *problem);
    return;
  }
  rows_->reset({});
  // Loading again selects the first remaining operator, or starts a new entry if none is left.
  finiciar();
}

void TOperadores::fsalida() {
  const widgets::MethodTrace trace;
  close();
}

void TOperadores::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

bool TOperadores::fvalclave() {
  const widgets::MethodTrace trace;
  if (passwordsMatch()) return true;
  platform::dialogs().information(this, QStringLiteral("Aviso"), QStringLiteral("Las Claves deben ser iguales"));
  return false;
}

void TOperadores::fvalitipo() {
  const widgets::MethodTrace trace;
  // An operator starts with every permission, an administrator with none;
  // each box may be changed afterwards.
  const bool all = oTipo->currentIndex() == kOperador;
  for (QCheckBox* box : oPermisos) box->setChecked(all);
}

void TOperadores::fanulare() {
  const widgets::MethodTrace trace;
  felimina();
}

// Record numbers in a DBF table start at 1, so 0 is free to mean that no row is current.
std::uint32_t TOperadores::currentRecno() const {
  const QModelIndex current = oBrowse->currentIndex();
  return current.isValid() ? rows_->at(current.row()).recno : 0;
}

// Locks or unlocks the entries and boxes together. lagregar isn't touched, so whoever unlocks them
// must set it as well.
void TOperadores::setEditing(bool on) {
  for (QWidget* field : std::initializer_list<QWidget*>{oCodigo, oTipo, oNombre, oClave, oReclave, oGrabar})
    field->setEnabled(on);
  for (QCheckBox* box : oPermisos) box->setEnabled(on);
  oGrabar->setVisible(on);
}

void TOperadores::showPermissions(const std::array<bool, 9>& permissions) {
  for (std::size_t i = 0; i < oPermisos.size(); ++i) oPermisos[i]->setChecked(permissions[i]);
}

// Spaces around either text don't count, and two blank fields match. That lets an edit pass with
// both left empty, which keeps the stored password.
bool TOperadores::passwordsMatch() const {
  return oClave->text().trimmed() == oReclave->text().trimmed();
}

// Has the form of a WindowFactory. Construction already reads the table, so a table problem is
// reported before the window is opened.
std::unique_ptr<widgets::TForm> makeTOperadores(QWidget* owner) {
  return std::make_unique<TOperadores>(owner);
}

} // namespace shell
