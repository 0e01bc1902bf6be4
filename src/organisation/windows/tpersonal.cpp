/*
 * Shows the personnel list in a grid with the selected person's details and photo beside it, and
 * starts adding, editing, deleting, adjusting, printing and exporting from there. Menus, header
 * items and grid signals reach the handlers by method name. load refills the whole grid from the
 * working folder, while fmuestra reads the one selected person again for the side panel. Editor,
 * adjustment and roster windows are functions registered beforehand and looked up when needed. The
 * flags quiet_, adding_ and nProceso keep nested events and repeated clicks from running a step
 * twice.
 */
#include "organisation/windows/tpersonal.h"

#include "dbf/table.h"
#include "organisation/personnelfile.h"
#include "organisation/photos.h"
#include "organisation/windows/personcard.h"
#include "platform/errors.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "reports/windows/listing.h"
#include "shell/session.h"
#include "widgets/gridprint.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"
#include "widgets/tablestep.h"
#include "widgets/tedit.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <array>
#include <map>

namespace organisation {

namespace {

const QString kAviso = QStringLiteral("Aviso");
const QString kAvisoBlank = QStringLiteral("Aviso ");
const QString kOrderedBy = QStringLiteral("Ordenado por");

// The hook lives in a function-local static, so it is constructed on first use and can be set
// before any window exists, even during the program's static initialisation. The two hooks below
// work the same way.
PersonnelEditor& editorHook() {
  static PersonnelEditor editor;
  return editor;
}

std::map<AdjustmentKind, AdjustmentWindow>& adjustmentHooks() {
  static std::map<AdjustmentKind, AdjustmentWindow> windows;
  return windows;
}

RosterPreview& rosterHook() {
  static RosterPreview preview;
  return preview;
}

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string s(const QVariant& value) { return value.toString().toStdString(); }

// An invalid picker date, or one that fromYmd refuses, becomes a default dbf::Date instead of an
// error, so callers need no check of their own before passing dates on.
dbf::Date toDate(const QDate& d) {
  if (!d.isValid()) return {};
  return dbf::Date::fromYmd(d.year(), d.month(), d.day()).value_or(dbf::Date());
}

// The list shows the texts without the blanks that pad them in the file, so
// that a narrow column shows all of a short text rather than cutting it
// before its padding.
widgets::GridRow rowOf(const PersonnelRow& r) {
  // The cell order is a contract: the printout and the export address cells by position counted
  // from 1, so 1 is the code, 3 the DNI and 9 the worker type. The record number is a tenth cell,
  // for which CreateForm gives no heading. Inserting a cell in the middle would shift every later
  // position.
  const auto t = [](const std::string& stored) { return q(stored).trimmed(); };
  return {t(r.code),  t(r.name),   t(r.dni),      t(r.fotocheck),  t(r.company),
          t(r.group), t(r.option), t(r.schedule), q(r.workerType), QString::number(r.recno)};
}

// The widths of the stored fields of positions 1 to 8 (CODPERSON to
// HORARIO), to which the export pads its cells as the file holds them.
constexpr std::array<int, 8> kStoredWidths = {8, 50, 9, 11, 5, 5, 5, 2};

// Turns a grid row back into a record, the reverse of rowOf except that the blanks trimmed there
// are not put back: a code stored as "0012" and four blanks returns as "0012". A record number
// that does not parse becomes 0.
PersonnelRow personnelRowOf(const widgets::GridRow& row) {
  PersonnelRow r;
  r.code = s(row.value(TPERSONAL::Code));
  r.name = s(row.value(TPERSONAL::Name));
  r.dni = s(row.value(TPERSONAL::Dni));
  r.fotocheck = s(row.value(TPERSONAL::Fotocheck));
  r.company = s(row.value(TPERSONAL::Company));
  r.group = s(row.value(TPERSONAL::Group));
  r.option = s(row.value(TPERSONAL::Option));
  r.schedule = s(row.value(TPERSONAL::Schedule));
  r.workerType = s(row.value(TPERSONAL::WorkerType));
  r.recno = row.value(TPERSONAL::RecordNumber).toString().toUInt();
  return r;
}

// Runs one piece of file work under the table name "personal". A false result means the step did
// not complete, so callers return at once and do not use what the step was to fill in.
bool personnelStep(const std::function<void()>& step) { return widgets::tableStep(step, QStringLiteral("personal")); }

QString trimmed(const std::string& text) { return q(text).trimmed(); }

} // namespace

// CreateForm looks at this hook to enable the add and edit entries, so the editor has to be
// registered before the window is made.
void setPersonnelEditor(PersonnelEditor editor) { editorHook() = std::move(editor); }

// An empty function removes the entry rather than being stored. enableEntries and fajustar take
// the presence of a key to mean that a window can be opened, and a stored empty function would
// pass that test and then fail when called.
void setAdjustmentWindow(AdjustmentKind kind, AdjustmentWindow window) {
  if (window)
    adjustmentHooks()[kind] = std::move(window);
  else
    adjustmentHooks().erase(kind);
}

void setRosterPreview(RosterPreview preview) { rosterHook() = std::move(preview); }

// Gives the default start of the period, thirty days before the platform clock's date: on 31 March
// it returns 1 March.
QDate FJALAFECHA() { return platform::clock().today().addDays(-30); }

// The widgets must exist before finicia loads the list into them. With an empty file and a
// registered editor, that load opens the editor while the constructor is still running.
TPERSONAL::TPERSONAL(QWidget* owner) : widgets::TForm(owner) {
  CreateForm();
  finicia();
}

// Builds the widgets first and connects the grid's signals near the end. The last steps set the
// dates and enable the entries, so they need the pickers, the menu and the header bar to be in
// place already.
void TPERSONAL::CreateForm() {
  setWindowTitle(QStringLiteral("Mantenimiento de Personal"));
  auto* layout = new QVBoxLayout(this);

  oMenu = new QMenuBar(this);
  QMenu* archivo = oMenu->addMenu(QStringLiteral("Archivo"));
  oNuevo = archivo->addAction(QStringLiteral("Nuevo"));
  oEditar = archivo->addAction(QStringLiteral("Editar"));
  oAnular = archivo->addAction(QStringLiteral("Anular"));
  oReorganizar = archivo->addAction(QStringLiteral("Reorganizar"));
  QMenu* reportes = oMenu->addMenu(QStringLiteral("Reportes"));
  oFicha = reportes->addAction(QStringLiteral("Ficha del Personal"));
  oPeriodo = reportes->addAction(QStringLiteral("Analisis de un periodo"));
  oSalir = oMenu->addAction(QStringLiteral("Salir"));
  layout->setMenuBar(oMenu);
  // Handlers are given by name, so the compiler does not notice when a method is renamed and its
  // string is not.
  bind(oNuevo, "fnuevop");
  bind(oEditar, "feditarper");
  bind(oAnular, "fanularper");
  bind(oReorganizar, "freorganizar");
  bind(oFicha, "ffficha");
  bind(oSalir, "fterminapersonal");
  bind(oPeriodo, "fperiodo");

  // The header bar: every item but "Anular" also answers a double click.
  oHeader1 = new widgets::HeaderBar(this);
  // The captions serve as keys too: enableEntries finds "Agregar", "Editar" and "Ajustar" by these
  // exact texts, so changing one here means changing it there. A null tip leaves the item without
  // a tooltip.
  const struct {
    const char* caption;
    const char* tip;
    const char* method; // none: its window has not joined yet
    QStyle::StandardPixmap icon;
  } items[] = {
      {"Agregar", "Nuevo", "fnuevoper", QStyle::SP_FileIcon},
      {"Editar", "Editar", "FEDITAR", QStyle::SP_FileDialogDetailedView},
      {"Anular", "Anular", "fanular", QStyle::SP_TrashIcon},
      {"FICHA", "Ficha", "fimprimirficha", QStyle::SP_FileDialogInfoView},
      {"Revisar", "Revision", "flperiodo", QStyle::SP_FileDialogContentsView},
      {"Ajustar", "Ajustar", "fajustar", QStyle::SP_BrowserReload},
      {"Listado", nullptr, "flistado", QStyle::SP_FileDialogListView},
      {"Exportar", nullptr, "fexportar", QStyle::SP_DialogSaveButton},
      {"SALIR", "Salir", "fterminapersl", QStyle::SP_DialogCloseButton},
  };
  for (const auto& item : items) {
    const int i = oHeader1->addItem(style()->standardIcon(item.icon), QString::fromLatin1(item.caption));
    if (item.tip) oHeader1->setItemToolTip(i, QString::fromLatin1(item.tip));
    if (item.method)
      bind(oHeader1, i, item.method);
    else
      oHeader1->setItemEnabled(i, false);
    if (QLatin1String(item.caption) != QLatin1String("Anular"))
      oHeader1->setDoubleClickAction(i, [this] { platform::runGuarded([this] { call("fproc"); }); });
  }
  layout->addWidget(oHeader1);

  auto* body = new QHBoxLayout;

  // The explorer bar: where the person lives, the documents, the photo.
  auto* explorer = new QVBoxLayout;
  auto* ubicacion = new QGroupBox(QStringLiteral("Datos Ubicacion "), this);
  auto* ubicacionRows = new QFormLayout(ubicacion);
  oDireccion = new QLabel(ubicacion);
  oDireccion->setWordWrap(true);
  oTele1 = new QLabel(ubicacion);
  oTele2 = new QLabel(ubicacion);
  oMail = new QLabel(ubicacion);
  ubicacionRows->addRow(oDireccion);
  ubicacionRows->addRow(QStringLiteral("Telefono"), oTele1);
  ubicacionRows->addRow(QStringLiteral("Telefono"), oTele2);
  ubicacionRows->addRow(QStringLiteral("Email"), oMail);
  explorer->addWidget(ubicacion);

  auto* documentacion = new QGroupBox(QStringLiteral("Documentacion "), this);
  auto* documentRows = new QFormLayout(documentacion);
  // Makes a read-only field with its label, adds the pair as the next row and returns the field.
  // The order of the calls below is therefore the order on screen.
  const auto locked = [&](const char* caption) {
    auto* field = new widgets::TEdit(documentacion);
    field->setReadOnly(true);
    auto* label = new QLabel(QString::fromLatin1(caption), documentacion);
    label->setBuddy(field);
    documentRows->addRow(label, field);
    return field;
  };
  oDni = locked("DNI");
  oFotocheck = locked("Fotocheck");
  oAutogen = locked("Autogenerado");
  oCusspp = locked("Cusspp");
  oCargo = locked("Cargo");
  explorer->addWidget(documentacion);

  auto* fotografia = new QGroupBox(QStringLiteral("Fotografia"), this);
  auto* photoLayout = new QVBoxLayout(fotografia);
  oPages1 = new QLabel(fotografia);
  oPages1->setFixedSize(160, 180);
  oPages1->setAlignment(Qt::AlignCenter);
  oPages1->setFrameShape(QFrame::StyledPanel);
  photoLayout->addWidget(oPages1, 0, Qt::AlignHCenter);
  explorer->addWidget(fotografia);
  explorer->addStretch(1);
  body->addLayout(explorer, 0);

  auto* centre = new QVBoxLayout;
  apersonal = new widgets::ArrayGrid(this);
  apersonal->setHeadings({QStringLiteral("Codigo"), QStringLiteral("Nombre "), QStringLiteral("DNI"),
                          QStringLiteral("Fotocheck"), QStringLiteral("Local"), QStringLiteral("Grupo"),
                          QStringLiteral("Opcion"), QStringLiteral("Ho"), QStringLiteral("Tipo")});
  // One width for each of the nine headings above; the loop uses the array index as the column
  // number, so both lists must keep the same order.
  const std::array<int, 9> widths = {76, 275, 75, 75, 61, 61, 61, 42, 92};
  for (std::size_t c = 0; c < widths.size(); ++c) apersonal->setFixedColumnWidth(static_cast<int>(c), widths[c]);
  apersonal->setFilterableColumn(Fotocheck, false);
  apersonal->setSortable(true);
  apersonal->setSelectionMode(QAbstractItemView::SingleSelection);
  apersonal->setSelectionBehavior(QAbstractItemView::SelectRows);
  centre->addWidget(apersonal, 1);
  auto* under = new QHBoxLayout;
  oActivar = new QCheckBox(QStringLiteral("Activar Filtro"), this);
  oOrden = new QLabel(kOrderedBy, this);
  under->addWidget(oActivar);
  under->addStretch(1);
  under->addWidget(oOrden);
  centre->addLayout(under);
  body->addLayout(centre, 1);

  // The period and the kind of punches the adjustment and the analysis take.
  auto* side = new QVBoxLayout;
  oTipoProceso = new QGroupBox(QStringLiteral("Tipo de Proceso"), this);
  auto* tipoLayout = new QVBoxLayout(oTipoProceso);
  auto* calculos = new QGroupBox(QStringLiteral("Tipo de Calculos"), oTipoProceso);
  auto* calculosLayout = new QVBoxLayout(calculos);
  oAsistencia = new QRadioButton(QStringLiteral("Asistencia"), calculos);
  oMarcacion = new QRadioButton(QStringLiteral("Marcacion"), calculos);
  // fajustar looks at the other button alone and takes attendance whenever that one is not
  // checked, so this default agrees with its fallback. The two buttons exclude each other because
  // they share a parent, and the buttons for punches per day form a separate group for the same
  // reason.
  oAsistencia->setChecked(true);
  calculosLayout->addWidget(oAsistencia);
  calculosLayout->addWidget(oMarcacion);
  tipoLayout->addWidget(calculos);
  oTipoProceso->hide(); // shown once the period's end picker is made
  side->addWidget(oTipoProceso);

  auto* periodo = new QGroupBox(QStringLiteral("Periodo a Evaluar"), this);
  auto* periodoRows = new QFormLayout(periodo);
  ofechaini = new widgets::DatePicker(widgets::kDateDashes, periodo);
  oFechafin = new widgets::DatePicker(widgets::kDateDashes, periodo);
  periodoRows->addRow(QStringLiteral("Fecha Inicio"), ofechaini);
  periodoRows->addRow(QStringLiteral("Fecha Final"), oFechafin);
  auto* marcas = new QGroupBox(QStringLiteral("Marcas por dia "), periodo);
  auto* marcasLayout = new QVBoxLayout(marcas);
  o4m = new QRadioButton(QStringLiteral("4 Marcas"), marcas);
  o6m = new QRadioButton(QStringLiteral("6 Marcas"), marcas);
  o8m = new QRadioButton(QStringLiteral("8 Marcas"), marcas);
  o4m->setChecked(true);
  marcasLayout->addWidget(o4m);
  marcasLayout->addWidget(o6m);
  marcasLayout->addWidget(o8m);
  periodoRows->addRow(marcas);
  side->addWidget(periodo);
  side->addStretch(1);
  body->addLayout(side, 0);

  oBarra = new QProgressBar(this);
  oBarra->setOrientation(Qt::Vertical);
  oBarra->setRange(0, 100);
  oBarra->setValue(0);
  oBarra->setTextVisible(false);
  body->addWidget(oBarra, 0);
  layout->addLayout(body, 1);

  oStatusBar = new QStatusBar(this);
  oStatusBar->setSizeGripEnabled(false);
  oStatusBar->addWidget(new QLabel(QStringLiteral("Mantenimiento de los Datos de Personal "), oStatusBar), 1);
  layout->addWidget(oStatusBar);

  bind(oActivar, "lfiltrado", On::Change);
  bind(apersonal, "feditare", On::DoubleClick);
  // Moving through the list refreshes the details. While quiet_ is set the signal is ignored,
  // because the code that is changing the rows or the selection shows the details itself when it
  // has finished.
  connect(apersonal->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!quiet_) platform::runGuarded([this] { call("fmuestra"); });
  });
  // The six first headings name the order in the label as the grid sorts.
  connect(apersonal->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    // The index is the grid's column counted from 0, so a click on "DNI" arrives as 2 and runs
    // fordenadni. A click on "Opcion" arrives as 6, beyond the last entry, and leaves the label as
    // it was.
    static const std::array<const char*, 6> handlers = {"fordenacodigo",   "fordenanombre", "fordenadni",
                                                        "fordenfotocheck", "fordenlocal",   "fordengrupo"};
    if (column < 0 || column >= static_cast<int>(handlers.size())) return;
    platform::runGuarded([this, column] { call(handlers[static_cast<std::size_t>(column)]); });
  });
  // Lets eventFilter see the grid's first Show event, from which fini is run.
  apersonal->installEventFilter(this);
  ffechasinicial();
  enableEntries();
  resize(1180, 620);
}

// Adding and editing depend on a registered editor, in the menu and the header bar alike.
// "Ajustar" depends on the attendance window; whether the window for control punches exists is
// checked in fajustar, once the kind is known.
void TPERSONAL::enableEntries() {
  const bool editor = static_cast<bool>(editorHook());
  for (const char* caption : {"Agregar", "Editar"})
    oHeader1->setItemEnabled(oHeader1->indexOf(QString::fromLatin1(caption)), editor);
  oNuevo->setEnabled(editor);
  oEditar->setEnabled(editor);
  oHeader1->setItemEnabled(oHeader1->indexOf(QStringLiteral("Ajustar")),
                           adjustmentHooks().count(AdjustmentKind::Attendance) != 0);
}

bool TPERSONAL::eventFilter(QObject* watched, QEvent* event) {
  if (watched == apersonal && event->type() == QEvent::Show && !gridShown_) {
    // Set before the call so that fini runs once. A later Show event, for instance after the
    // window was hidden, would otherwise put back the default dates over those the user chose and
    // move the selection to the first row.
    gridShown_ = true;
    platform::runGuarded([this] { call("fini"); });
  }
  return widgets::TForm::eventFilter(watched, event);
}

// Translates the grid's current row into the index of the loaded row, which differs once the list
// is sorted or filtered: if loaded row 7 is displayed first, the current row is 0 and the result
// is 7. Use the result with row() and setRowInPlace, and the grid position with selectGridRow. No
// current row, or an index outside the loaded rows, gives no value.
std::optional<int> TPERSONAL::selectedRow() const {
  const QModelIndex current = apersonal->currentIndex();
  if (!current.isValid()) return std::nullopt;
  const int row = apersonal->loadedRow(current.row());
  if (row < 0 || static_cast<std::size_t>(row) >= apersonal->rows().size()) return std::nullopt;
  return row;
}

// Refilling the grid can move its current row, and quiet_ keeps that from reading a person for
// each change. The details panel is left untouched, so the caller has to select a row or clear the
// panel afterwards.
void TPERSONAL::replaceRows(std::vector<widgets::GridRow> rows) {
  quiet_ = true;
  apersonal->setRows(std::move(rows));
  quiet_ = false;
}

// Takes a position in the displayed list, not a loaded index. The empty case must leave first,
// because the upper limit of the clamp would otherwise be -1, below its lower limit.
void TPERSONAL::selectGridRow(int gridRow) {
  if (apersonal->heldRowCount() == 0) return;
  // Lets callers pass the position they stood on before a reload: after deleting the last of ten
  // rows, position 9 becomes 8, the new last row.
  gridRow = std::clamp(gridRow, 0, apersonal->heldRowCount() - 1);
  quiet_ = true;
  apersonal->selectionModel()->setCurrentIndex(apersonal->model()->index(gridRow, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  quiet_ = false;
  // Called directly because the signal was silenced, and because selecting the row that is already
  // current sends no signal although its data may have changed.
  call("fmuestra");
}

// The pointers refer to rows inside the grid, so they hold only until the rows are replaced.
// Printing and exporting use them at once and change the selection afterwards.
std::vector<const widgets::GridRow*> TPERSONAL::heldRows() const {
  std::vector<const widgets::GridRow*> rows;
  for (const int r : apersonal->heldRows()) rows.push_back(&apersonal->row(r));
  return rows;
}

void TPERSONAL::standOnLastRow() {
  // The printout and the export step through the list, which stands on its
  // last row after them.
  if (apersonal->heldRowCount() > 0) selectGridRow(apersonal->heldRowCount() - 1);
}

// Reads the list and selects its first row. mayStartAdd lets a load that ends with no row open the
// editor; callers that are already adding, or that merely refresh, pass false. A failed step
// returns before anything is replaced, so the grid keeps what it held, which is nothing if the
// caller emptied it first.
void TPERSONAL::load(bool mayStartAdd) {
  // Must precede the read, so that records marked as deleted stay out of the list.
  dbf::setHideDeleted(true);
  std::optional<std::vector<PersonnelRow>> people;
  if (!personnelStep([&] { people = loadPersonnelList(platform::workingFolder()); })) return;
  if (!people) {
    // The file could not be opened and the error handler has said which:
    // nothing more is asked of it, and no add starts on a file not there.
    showDetails(std::nullopt, {});
    return;
  }
  std::vector<widgets::GridRow> rows;
  rows.reserve(people->size());
  for (const auto& p : *people) rows.push_back(rowOf(p));
  replaceRows(std::move(rows));
  // A fresh list also clears the count of running adjustments that fajustar checks.
  nProceso = 0;
  if (apersonal->heldRowCount() > 0)
    selectGridRow(0);
  else if (mayStartAdd && !adding_ && editorHook())
    call("fnuevoper"); // an empty personnel file opens the editor ready for the first person
  else
    showDetails(std::nullopt, {});
}

void TPERSONAL::finicia() {
  const widgets::MethodTrace trace;
  load(true);
}

// Without a person the text fields are blanked. The row is judged separately: an empty one also
// leaves the photo panel blank, while a filled one still leads to a photo search even if the
// person's record was not found.
void TPERSONAL::showDetails(const std::optional<PersonRecord>& person, const widgets::GridRow& row) {
  const auto text = [&](std::string PersonRecord::*field) { return person ? trimmed((*person).*field) : QString(); };
  oDireccion->setText(text(&PersonRecord::address));
  oTele1->setText(text(&PersonRecord::phone1));
  oTele2->setText(text(&PersonRecord::phone2));
  oMail->setText(text(&PersonRecord::mail));
  oDni->setText(person ? trimmed(person->row.dni) : QString());
  oFotocheck->setText(person ? trimmed(person->row.fotocheck) : QString());
  oCusspp->setText(text(&PersonRecord::cusspp));
  oAutogen->setText(text(&PersonRecord::autogen));
  oCargo->setText(text(&PersonRecord::post));

  // Cleared before the early return, so the previous person's picture and path do not stay beside
  // blank fields.
  photoShown_.clear();
  oPages1->clear();
  if (row.isEmpty()) return;
  const std::string code = s(row.value(Code));
  // The record just read is preferred; the list's DNI serves when there is no record.
  const std::string dni = person ? person->row.dni : s(row.value(Dni));
  const auto file = personPhoto(photoFolder(platform::workingFolder()), code, dni);
  photoShown_ = QString::fromStdString(file.string());
  // A picture that cannot be read (or the missing logo) leaves the panel
  // empty rather than failing the show.
  QImageReader reader(photoShown_);
  // Applies the orientation stored in the picture, so that a photo taken sideways appears upright.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (!image.isNull())
    oPages1->setPixmap(
        QPixmap::fromImage(image.scaled(oPages1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Reads the selected person from the file instead of relying on the list, which holds fewer
// fields. With no selection, or when the read fails, the panel keeps what it showed. A person no
// longer in the file gives blank fields.
void TPERSONAL::fmuestra() {
  const widgets::MethodTrace trace;
  const auto row = selectedRow();
  if (!row) return;
  const widgets::GridRow& shown = apersonal->row(*row);
  std::optional<PersonRecord> person;
  if (!personnelStep([&] { person = readPerson(platform::workingFolder(), s(shown.value(Code))); })) return;
  showDetails(person, shown);
}

// Called from CreateForm once both pickers exist; it also reveals the process group, which was
// hidden when it was made.
void TPERSONAL::ffechasinicial() {
  const widgets::MethodTrace trace;
  ofechaini->setDate(FJALAFECHA());
  oFechafin->setDate(platform::clock().today());
  oTipoProceso->show();
}

// Runs at the grid's first showing. It sets the default period again and goes through
// selectGridRow, so the first person's details are read once more for the visible window.
void TPERSONAL::fini() {
  const widgets::MethodTrace trace;
  ofechaini->setDate(FJALAFECHA());
  oFechafin->setDate(platform::clock().today());
  selectGridRow(0);
}

void TPERSONAL::fnuevop() {
  const widgets::MethodTrace trace;
  fnuevoper();
}

// Opens the editor for a new person and reloads the list if one was added. The session flag
// LAGREGADO carries the answer: it is cleared here, and if it is still false when the editor
// returns, the list stays as it was.
void TPERSONAL::fnuevoper() {
  const widgets::MethodTrace trace;
  // A copy, so that the function being run stays alive even if another editor is registered
  // meanwhile.
  const auto editor = editorHook();
  if (!editor || adding_) return;
  const int position = apersonal->currentIndex().isValid() ? apersonal->currentIndex().row() : 0;
  shell::session().LAGREGADO = false;
  adding_ = true;
  // Resets adding_ on every way out, including an exception. While it is set, neither a second
  // request nor a load that finds no rows can open another editor.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{adding_};
  editor(this, {true, {}, QStringLiteral("Adicionar Personal")});
  if (!shell::session().LAGREGADO) return;
  // The new person is found in code order, whatever order the list had.
  apersonal->clearSort();
  // The rows go before the reload, so a load that fails leaves an empty grid instead of the old
  // list.
  replaceRows({});
  load(false);
  // The label stops naming a column because the sort was cleared, while nColumna keeps its number.
  setOrder(QStringLiteral("Ordenado por ... "), nColumna);
  // Returns to the position held before the add, counted in the new order; that is not necessarily
  // the row of the person just added.
  selectGridRow(position);
}

void TPERSONAL::feditarper() {
  const widgets::MethodTrace trace;
  FEDITAR();
}

void TPERSONAL::feditare() {
  const widgets::MethodTrace trace;
  // A double click on the grid arrives whether or not the edit entries are enabled, so the editor
  // is checked here as well.
  if (editorHook()) FEDITAR();
}

void TPERSONAL::FEDITAR() {
  const widgets::MethodTrace trace;
  const auto editor = editorHook();
  const auto row = selectedRow();
  if (!editor || !row) return;
  const widgets::GridRow& shown = apersonal->row(*row);
  // The code and the name are copied into the request before the editor starts, so nothing depends
  // on the grid row while the editor is open. The row is then refreshed whether or not the user
  // saved, since no flag reports it.
  editor(this, {false, s(shown.value(Code)), QStringLiteral("Edicion de Datos de ") + shown.value(Name).toString()});
  refreshSelectedRow();
}

// Reads the selected person again by code and updates that one row. If the read fails, the row
// stays as displayed.
void TPERSONAL::refreshSelectedRow() {
  const auto row = selectedRow();
  if (!row) return;
  const std::string code = s(apersonal->row(*row).value(Code));
  std::optional<PersonRecord> person;
  if (!personnelStep([&] { person = readPerson(platform::workingFolder(), code); })) return;
  // Taken before a possible reload, which moves the current row to the first one.
  const int position = apersonal->currentIndex().row();
  if (!person) {
    // Gone meanwhile (another station deleted it): the list as it now is,
    // rather than a row of blanks.
    load(false);
    selectGridRow(position);
    return;
  }
  // The row keeps its place and stays selected: the edit neither sorts the
  // list again nor lets its filter drop the person for another.
  apersonal->setRowInPlace(*row, rowOf(person->row));
  selectGridRow(position);
}

void TPERSONAL::fanularper() {
  const widgets::MethodTrace trace;
  fanular();
}

// Deletes the selected person after two gates: a person with punches is refused before any
// question is put, and the user must confirm. If the punches cannot be read, the method stops too,
// because their absence was not established.
void TPERSONAL::fanular() {
  const widgets::MethodTrace trace;
  const auto row = selectedRow();
  if (apersonal->heldRowCount() == 0 || !row) return;
  const int position = apersonal->currentIndex().row();
  const std::string code = s(apersonal->row(*row).value(Code));
  const auto folder = platform::workingFolder();
  bool punches = false;
  if (!widgets::tableStep([&] { punches = hasPunches(folder, code); }, QStringLiteral("asiste"))) return;
  if (punches) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral("Precaucion "),
                                QStringLiteral("No se puede anular por tener registros "));
    return;
  }
  if (platform::dialogs().question(this, QStringLiteral("Confirme por favor "),
                                   QStringLiteral("Esta Ud. Seguro de Anular este registro?.."))) {
    bool deleted = false;
    // Another station holding the file stops the delete with the list as it
    // was: nothing was changed to show.
    if (!personnelStep([&] { deleted = deletePerson(folder, code); })) return;
    // The step succeeded but found no such record, so the user is told for eight seconds, and the
    // reload below takes the person off the list.
    if (!deleted) oStatusBar->showMessage(QStringLiteral("El código %1 ya no estaba en el archivo").arg(q(code)), 8000);
  }
  // Reached after a "no" as well, so the list is read again either way. If the last person was
  // deleted, load(true) may open the editor for a new one.
  replaceRows({});
  load(true);
  if (apersonal->heldRowCount() > 0) selectGridRow(position);
}

void TPERSONAL::fajustar() {
  const widgets::MethodTrace trace;
  platform::dialogs().information(this, kAvisoBlank,
                                  QStringLiteral("Ingresando a Modo de ajuste de datos del Periodo "));
  // The count turns away a second request while one is open: the first makes it 1 and goes on, the
  // next makes it 2 and returns. Release is declared after that return on purpose; if it came
  // earlier, the refused request would set the count to 0 and let a third one through.
  ++nProceso;
  if (nProceso != 1) return; // one is open already
  // Whatever the adjustment window did, failed or not, and when there was
  // nobody to adjust (an empty list, a filter that holds no row), "Ajustar"
  // works again afterwards.
  struct Release {
    int& count;
    ~Release() { count = 0; }
  } release{nProceso};
  const auto row = selectedRow();
  if (apersonal->heldRowCount() == 0 || !row) return;
  // The kind decides both which data is gathered and which registered window receives it.
  const AdjustmentKind kind = oMarcacion->isChecked() ? AdjustmentKind::ControlPunches : AdjustmentKind::Attendance;
  AdjustmentHandOver handOver;
  const auto folder = platform::workingFolder();
  const PersonnelRow person = personnelRowOf(apersonal->row(*row));
  if (!widgets::tableStep([&] {
        handOver = adjustmentHandOver(folder, person, toDate(ofechaini->date()), toDate(oFechafin->date()), kind);
      }))
    return;
  const auto found = adjustmentHooks().find(kind);
  // The button depends on the attendance window alone, so the control kind can get here with no
  // window registered; a status message says so.
  if (found == adjustmentHooks().end()) {
    oStatusBar->showMessage(QStringLiteral("La revisión de marcas de control aún no está disponible"), 8000);
    return;
  }
  // Copied out of the map, so that changing the registration while the window is open does not
  // destroy the function being run.
  const auto window = found->second;
  window(this, handOver);
}

// Hands the person and the period to the registered roster preview and does nothing if there is
// none or no row is selected. The request holds its own copies, so it does not depend on the grid
// afterwards.
void TPERSONAL::fpreparartareo() {
  const widgets::MethodTrace trace;
  const auto preview = rosterHook();
  const auto row = selectedRow();
  if (!preview || !row) return;
  const widgets::GridRow& shown = apersonal->row(*row);
  RosterPreviewRequest request;
  request.cCodperson = s(shown.value(Code));
  request.cEmpresa = s(shown.value(Company));
  request.dfechai = ofechaini->date();
  request.dfechaf = oFechafin->date();
  request.cHorario = s(shown.value(Schedule));
  // The name is trimmed and the dates pass through toDate because captionDate takes the file's
  // date type.
  request.caption = QStringLiteral("Programacion de Tareo de ") + shown.value(Name).toString().trimmed() +
                    QStringLiteral(" en el Periodo desde : ") + q(captionDate(toDate(request.dfechai))) +
                    QStringLiteral(" al ") + q(captionDate(toDate(request.dfechaf)));
  preview(this, request);
}

void TPERSONAL::ffficha() {
  const widgets::MethodTrace trace;
  fimprimirficha();
}

// Builds the card from the file, not from the list, so it shows the current data. A person no
// longer there is reported and the list reloaded with load(false), so that asking for a card does
// not open the editor.
void TPERSONAL::fimprimirficha() {
  const widgets::MethodTrace trace;
  const auto row = selectedRow();
  if (apersonal->heldRowCount() == 0 || !row) return;
  const auto folder = platform::workingFolder();
  const std::string code = s(apersonal->row(*row).value(Code));
  std::optional<PersonRecord> person;
  if (!personnelStep([&] { person = readPerson(folder, code); })) return;
  if (!person) {
    oStatusBar->showMessage(QStringLiteral("El código %1 ya no está en el archivo").arg(q(code)), 8000);
    load(false);
    return;
  }
  CardCompany company;
  if (!widgets::tableStep([&] { company = cardCompany(folder, person->row.company); }, QStringLiteral("gpempres")))
    return;
  // A photo that cannot be read gives a null image, which is passed on to the card instead of
  // stopping it.
  QImageReader reader(QString::fromStdString(personPhoto(photoFolder(folder), code, person->row.dni).string()));
  reader.setAutoTransform(true);
  const QImage photo = reader.read();
  auto document = std::make_shared<widgets::PageDocument>(personCardPages(*person, company, photo), kCardTitle,
                                                          widgets::ReportFont{QStringLiteral("Arial"), 12, false});
  platform::dialogs().showPreview(this, kCardTitle, std::move(document));
}

void TPERSONAL::flistado() {
  const widgets::MethodTrace trace;
  if (apersonal->heldRowCount() == 0) return;
  widgets::PrintLayout layout;
  layout.title = QStringLiteral("LISTADO DE PERSONAL ");
  // Every text of a printed listing takes its first font, the titles'.
  layout.font = {QStringLiteral("Arial"), 8, true};
  layout.rules = widgets::ReportRules::All;
  // The numbers are cell positions from rowOf counted from 1, independent of the order on paper:
  // the DNI, cell 3, is printed before the name, cell 2. The last column takes cell 9, the worker
  // type.
  layout.columns = {
      widgets::elementColumn(QStringLiteral("Codigo"), 1),   widgets::elementColumn(QStringLiteral("DNI "), 3),
      widgets::elementColumn(QStringLiteral("Nombre"), 2),   widgets::elementColumn(QStringLiteral("Fotocheck"), 4),
      widgets::elementColumn(QStringLiteral("Emmpresa"), 5), widgets::elementColumn(QStringLiteral("Grupo"), 6),
      widgets::elementColumn(QStringLiteral("Cargo"), 9)};
  widgets::printRows(this, layout, heldRows());
  standOnLastRow();
}

void TPERSONAL::fexportar() {
  const widgets::MethodTrace trace;
  if (apersonal->heldRowCount() == 0) return;
  reports::ExportLayout layout;
  layout.headings = {QStringLiteral("Codigo"),    QStringLiteral("Nombre"),      QStringLiteral("DNI"),
                     QStringLiteral("Fotocheck"), QStringLiteral("Empresa"),     QStringLiteral("Grupo"),
                     QStringLiteral("Opcion"),    QStringLiteral("Cod/Horario"), QStringLiteral("Cargo")};
  // Cells as the file stores them, padded to their fields' widths, as
  // spreadsheets have always received them; the worker type as shown.
  for (std::size_t i = 0; i < kStoredWidths.size(); ++i)
    layout.cells.push_back([i](const widgets::GridRow& row) {
      return widgets::element(row, static_cast<int>(i) + 1).leftJustified(kStoredWidths[i], QLatin1Char(' '));
    });
  // The ninth cell has no stored width and is not padded; with it the cells match the nine
  // headings.
  layout.cells.push_back([](const widgets::GridRow& row) { return widgets::element(row, 9); });
  reports::exportRows(this, QStringLiteral("Listado de Personal.xls"), layout, heldRows());
  standOnLastRow();
}

void TPERSONAL::freorganizar() {
  const widgets::MethodTrace trace;
  {
    // Covers the rebuild alone: the block ends before the closing message is shown. A failed
    // rebuild returns from inside it, with the list still as it was.
    const Busy busy(*this, {oHeader1, oMenu, apersonal, oActivar});
    if (!personnelStep([] { rebuildPersonnelIndexes(platform::workingFolder()); })) return;
  }
  platform::dialogs().information(this, kAviso, QStringLiteral("Proceso Finalizado "));
  replaceRows({});
  load(true);
  oActivar->setChecked(false);
  // Hidden explicitly because unchecking the box is not enough: if it was already unchecked no
  // change is signalled, and lfiltrado does nothing while the grid has no rows.
  apersonal->setFilterRowVisible(false);
}

void TPERSONAL::lfiltrado() {
  const widgets::MethodTrace trace;
  // Tests the loaded rows, not those the filter lets through, so a filter that matches nobody can
  // still be switched off.
  if (apersonal->rows().empty()) return;
  apersonal->setFilterRowVisible(oActivar->isChecked());
}

// Records the order without sorting; the grid does that itself. Columns are counted from 1 here,
// so the grid's column 2, the DNI, is stored as 3.
void TPERSONAL::setOrder(const QString& label, int column) {
  oOrden->setText(label);
  nColumna = column;
}

void TPERSONAL::fordenacodigo() {
  const widgets::MethodTrace trace;
  setOrder(QStringLiteral("Ordenado por Codigo "), 1);
}

void TPERSONAL::fordenanombre() {
  const widgets::MethodTrace trace;
  setOrder(QStringLiteral("Ordenado por Nombre "), 2);
}

void TPERSONAL::fordenadni() {
  const widgets::MethodTrace trace;
  setOrder(QStringLiteral("Ordenado por DNI "), 3);
}

void TPERSONAL::fordenfotocheck() {
  const widgets::MethodTrace trace;
  setOrder(QStringLiteral("Ordenado por Fotocheck "), 4);
}

void TPERSONAL::fordenlocal() {
  const widgets::MethodTrace trace;
  setOrder(QStringLiteral("Ordenado por Empresa "), 5);
}

void TPERSONAL::fordengrupo() {
  const widgets::MethodTrace trace;
  setOrder(QStringLiteral("Ordenado por Grupo "), 6);
}

void TPERSONAL::fterminapersl() {
  const widgets::MethodTrace trace;
  // Emptied through replaceRows so that the change of current row does not read a person while the
  // window is closing.
  replaceRows({});
  close();
}

// The menu's way out, with the same steps as the header bar's fterminapersl; a change to one
// belongs in the other.
void TPERSONAL::fterminapersonal() {
  const widgets::MethodTrace trace;
  replaceRows({});
  close();
}

// The double-click action of the header items, "Anular" excepted; it shows a notice and changes
// nothing.
void TPERSONAL::fproc() {
  const widgets::MethodTrace trace;
  platform::dialogs().information(this, kAviso, QStringLiteral("En Proceso "));
}

// The constructor loads the list, so by the time the pointer is returned the file has been read
// and, if it was empty, the editor may already have run.
std::unique_ptr<widgets::TForm> makeTPERSONAL(QWidget* owner) { return std::make_unique<TPERSONAL>(owner); }

} // namespace organisation
