/*
 * Runs the photo window: loads a folder of clock photos into the register, lists them by date,
 * shows each beside the person's own photo and copies one for review. CreateForm ties the header
 * items, the button and the filter box to methods by name. Both grids call their showing method
 * when the current row changes, so selecting a first row is what fills the panels after a list is
 * loaded. The grid rows carry all that the later steps need, read back by Column. personShown_ and
 * captureShown_ hold the paths on the panels, empty for a blank one.
 */
#include "clocks/windows/fmonitorfotos.h"

#include "clocks/drivers.h"
#include "clocks/photomonitor.h"
#include "datastore/datesettings.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/methodtrace.h"
#include "widgets/pickers.h"
#include "widgets/tablestep.h"

#include <QCheckBox>
#include <QDate>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <filesystem>

namespace fs = std::filesystem;

namespace clocks {

namespace {

// Text passes as UTF-8 in both directions, here and in s() below.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QVariant& v) { return v.toString().toStdString(); }

const QString kReviewTitle = QStringLiteral("Archivo de fotografia para Revision Copiado");

// Columns of a registered photo's row.
enum Column { Codigo, Nombre, Dni, Fecha, Hora, Archivo };

// The empty dbf::Date and the invalid QDate stand for each other here and in toDate, so a row
// without a date keeps that state on its way into the grid and back.
QDate toQDate(dbf::Date d) { return d.empty() ? QDate() : QDate(d.year(), d.month(), d.day()); }

dbf::Date toDate(const QDate& d) {
  if (!d.isValid()) return {};
  // A day that fromYmd refuses becomes the empty date instead of an error.
  return dbf::Date::fromYmd(d.year(), d.month(), d.day()).value_or(dbf::Date());
}

QLabel* picturePanel(QWidget* parent, const char* name) {
  auto* panel = new QLabel(parent);
  panel->setObjectName(QString::fromLatin1(name));
  // showPicture scales each photo to the panel's size, so that size must not follow the pixmap it
  // is given.
  panel->setFixedSize(220, 260);
  panel->setAlignment(Qt::AlignCenter);
  panel->setFrameShape(QFrame::StyledPanel);
  // Without this the label would not paint its background, and the white set below would not show.
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel->setPalette(white);
  return panel;
}

void warn(QWidget* parent, const QString& text) {
  platform::dialogs().message(parent, platform::MessageKind::Warning, QStringLiteral("Aviso "), text);
}

} // namespace

fmonitorfotos::fmonitorfotos(QWidget* owner) : widgets::TForm(owner) { CreateForm(); }

fmonitorfotos::~fmonitorfotos() = default;

void fmonitorfotos::CreateForm() {
  const widgets::MethodTrace trace;
  setWindowTitle(QStringLiteral("Monitoreo de fotos de ingreso registradas"));
  auto* layout = new QVBoxLayout(this);

  oHeader1 = new widgets::HeaderBar(this);
  oHeader1->setObjectName(QStringLiteral("oHeader1"));
  // The item numbers are kept because the bind calls at the end need them to tell the header's
  // commands apart.
  const int hCargar =
      oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Cargar Fotos"));
  const int hSeparar =
      oHeader1->addItem(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("Separar"));
  const int hVer =
      oHeader1->addItem(style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("Ver Separadas"));
  const int hSalida = oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salida"));
  layout->addWidget(oHeader1);

  auto* body = new QHBoxLayout;
  // The two lists share one place: each command shows the one it fills.
  auto* lists = new QGridLayout;
  oMonitor = new widgets::ArrayGrid(this);
  oMonitor->setObjectName(QStringLiteral("oMonitor"));
  oMonitor->setHeadings({QStringLiteral("Codigo"), QStringLiteral("Nombre"), QStringLiteral("Dni"),
                         QStringLiteral("Fecha "), QStringLiteral("Hora"), QStringLiteral("Archivo")});
  // Hidden but still filled: fmuestra and fsepara find the photo through this column.
  oMonitor->setColumnHidden(Archivo, true);
  oMonitor->setSelectionMode(QAbstractItemView::SingleSelection);
  // Sorting makes the order on screen differ from the order loaded, which is why currentRow
  // translates its index before a row is read.
  oMonitor->setSortable(true);
  lists->addWidget(oMonitor, 0, 0);
  oRevision = new widgets::ArrayGrid(this);
  oRevision->setObjectName(QStringLiteral("oRevision"));
  oRevision->setHeadings({QStringLiteral("Dni_Nombres_Fecha_Hora de Foto a Revisar")});
  oRevision->setSelectionMode(QAbstractItemView::SingleSelection);
  oRevision->hide();
  lists->addWidget(oRevision, 0, 0);
  body->addLayout(lists, 1);

  auto* side = new QVBoxLayout;
  oFechas = new QGroupBox(QStringLiteral("Fechas Proceso"), this);
  oFechas->setObjectName(QStringLiteral("oFechas"));
  auto* dates = new QFormLayout(oFechas);
  oFechai = new widgets::DatePicker(widgets::kDateSlashes, oFechas);
  oFechai->setObjectName(QStringLiteral("oFechai"));
  oFechaf = new widgets::DatePicker(widgets::kDateSlashes, oFechas);
  oFechaf->setObjectName(QStringLiteral("oFechaf"));
  // Both limits are included in the search, so equal dates list that single day.
  for (widgets::DatePicker* picker : {oFechai, oFechaf}) picker->setDate(QDate(2011, 10, 26));
  dates->addRow(QStringLiteral("Desde"), oFechai);
  dates->addRow(QStringLiteral("Hasta"), oFechaf);
  oButton1 = new QPushButton(QStringLiteral("Procesar"), oFechas);
  oButton1->setObjectName(QStringLiteral("oButton1"));
  // Keeps Enter in a date field from pressing the button when the form is a dialog.
  oButton1->setAutoDefault(false);
  dates->addRow(oButton1);
  side->addWidget(oFechas);

  oFiltro = new QCheckBox(QStringLiteral("Filtradoespecial"), this);
  oFiltro->setObjectName(QStringLiteral("oFiltro"));
  side->addWidget(oFiltro);

  oGrupoMonitor = new QGroupBox(QStringLiteral("Monitor"), this);
  oGrupoMonitor->setObjectName(QStringLiteral("oGrupoMonitor"));
  auto* pictures = new QVBoxLayout(oGrupoMonitor);
  auto* panels = new QHBoxLayout;
  oPages1 = picturePanel(oGrupoMonitor, "oPages1");
  oPages2 = picturePanel(oGrupoMonitor, "oPages2");
  panels->addWidget(oPages1);
  panels->addWidget(oPages2);
  pictures->addLayout(panels);
  oLabel1 = new QLabel(oGrupoMonitor);
  oLabel1->setObjectName(QStringLiteral("oLabel1"));
  QFont bold = oLabel1->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 4);
  oLabel1->setFont(bold);
  oLabel1->setAlignment(Qt::AlignCenter);
  oLabel1->setStyleSheet(QStringLiteral("color: rgb(0, 128, 0);"));
  pictures->addWidget(oLabel1);
  side->addWidget(oGrupoMonitor);

  oProgressBar1 = new QProgressBar(this);
  oProgressBar1->setObjectName(QStringLiteral("oProgressBar1"));
  oProgressBar1->setRange(0, 100);
  oProgressBar1->setValue(0);
  side->addWidget(oProgressBar1);
  side->addStretch(1);
  // Stretch 0 against the lists' 1: a wider window gives its extra width to the lists.
  body->addLayout(side, 0);
  layout->addLayout(body, 1);

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setSizeGripEnabled(false);
  oStatusBar1->addWidget(new QLabel(QStringLiteral("Monitoreo de Fotografias"), oStatusBar1));
  oMensaje = new QLabel(oStatusBar1);
  oMensaje->setObjectName(QStringLiteral("oMensaje"));
  oStatusBar1->addWidget(oMensaje, 1);
  layout->addWidget(oStatusBar1);
  resize(1100, 640);

  // The methods are named by text, which the compiler does not check. Renaming one means changing
  // its name here or in the call lines below as well.
  bind(oHeader1, hCargar, "fcargarfotos");
  bind(oHeader1, hSeparar, "fsepara");
  bind(oHeader1, hVer, "frevsepadas");
  bind(oHeader1, hSalida, "fsalir");
  bind(oButton1, "fcargar");
  bind(oFiltro, "ffiltrado", On::Change);
  // Bound to the row change and not to a click, so the arrow keys and selectFirst show the photo
  // too. The slot is run through runGuarded because an exception must not escape into Qt's event
  // handling.
  connect(oMonitor->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { platform::runGuarded([this] { call("fmuestra"); }); });
  // The connection belongs to the present selection model; a grid given another model would have
  // to be connected again.
  connect(oRevision->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { platform::runGuarded([this] { call("fmuestrar"); }); });
}

// The widgets handed to Busy while photos are loading: those that start a command or change the
// current row.
std::vector<QWidget*> fmonitorfotos::commands() const { return {oHeader1, oFechas, oFiltro, oMonitor, oRevision}; }

void fmonitorfotos::showMonitor() {
  oRevision->hide();
  oMonitor->show();
}

void fmonitorfotos::showRevision() {
  oMonitor->hide();
  oRevision->show();
}

std::optional<int> fmonitorfotos::currentRow(const widgets::ArrayGrid* grid) const {
  // The index counts rows as shown, while rows() is in loaded order; on a sorted list the first
  // row shown may be loaded row 5. The result is none without a current row or when the translated
  // number falls outside rows(), so callers may pass it to row() unchecked.
  const QModelIndex current = grid->currentIndex();
  if (!current.isValid()) return std::nullopt;
  const int loaded = grid->loadedRow(current.row());
  if (loaded < 0 || loaded >= static_cast<int>(grid->rows().size())) return std::nullopt;
  return loaded;
}

void fmonitorfotos::selectFirst(widgets::ArrayGrid* grid) {
  // Making the row current emits currentRowChanged, and through it the photo is shown. Callers
  // make sure first that the grid has rows, as an empty one has no such index.
  grid->selectionModel()->setCurrentIndex(grid->model()->index(0, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString fmonitorfotos::showPicture(QLabel* panel, const std::optional<fs::path>& file) {
  // Cleared first, so that a missing or unreadable file leaves a blank panel and not the photo of
  // the row before. The returned path is empty in those cases.
  panel->clear();
  if (!file) return {};
  const QString path = platform::displayPath(*file);
  QImageReader reader(path);
  // Turns the photo as its stored orientation says; QImageReader does not do so by default.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) return {};
  // The whole photo fits in without distortion: 640 x 480 in the 220 x 260 panel becomes 220 x
  // 165.
  panel->setPixmap(QPixmap::fromImage(image.scaled(panel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  return path;
}

void fmonitorfotos::clearPanels() {
  // Going through showPicture without a file empties the panel and its remembered path together.
  personShown_ = showPicture(oPages1, std::nullopt);
  captureShown_ = showPicture(oPages2, std::nullopt);
  oLabel1->clear();
}

void fmonitorfotos::fcargarfotos() {
  const widgets::MethodTrace trace;
  // Two-digit years typed from here on fall in 1980-2079.
  auto& settings = datastore::dateSettings();
  settings.dayFirst = true;
  settings.century = true;
  settings.epoch = 1980;

  const fs::path work = platform::workingFolder();
  const fs::path monitor = monitorFolder(work);
  std::string why;
  // Comes before the register is opened: without a place for the copies there is nothing to
  // register.
  if (!makeFolder(monitor, &why)) {
    oMensaje->setText(QStringLiteral("No se cargaron fotos"));
    warn(this, QStringLiteral("No se puede crear la carpeta ") + platform::displayPath(monitor) + QStringLiteral(": ") +
                   q(why));
    return;
  }
  showMonitor();
  // The constructor opens the table, so it has to run inside tableStep for a failure to be handled
  // there; the optional lets the object outlive that step. Opening before the folder is asked for
  // means a register in use is noticed before the user chooses. On a cancelled dialog the
  // optional's destruction ends the exclusive hold.
  std::optional<PhotoRegister> photos;
  if (!widgets::tableStep([&] { photos.emplace(work); }, QStringLiteral("monitorf"))) return;
  // Starts at the folder of the last load, or at the working folder when none was chosen yet.
  const QString chosen =
      platform::dialogs().browseFolder(this, QStringLiteral("Carpeta de las Fotos"),
                                       ofolderfotos.isEmpty() ? platform::displayPath(work) : ofolderfotos);
  // A cancelled dialog loads nothing, whatever folder it last showed.
  if (chosen.isEmpty()) {
    oMensaje->setText(QStringLiteral("Carga de fotos cancelada"));
    return;
  }

  ofolderfotos = chosen;
  Busy busy(*this, commands(), Busy::Pointer::Wait);
  oProgressBar1->setValue(0);
  oMensaje->setText(QStringLiteral("Cargando fotos..."));
  widgets::keepPainted();
  PhotoLoad load;
  QString unreadable;
  try {
    load = loadPhotos(*photos, fs::path(chosen.toStdString()), monitor, [this](int percent) {
      oProgressBar1->setValue(percent);
      widgets::keepPainted();
    });
  } catch (const fs::filesystem_error& e) {
    unreadable = q(e.code().message());
  }
  // Ends the exclusive hold before any warning opens, so other stations do not wait until the user
  // has answered it.
  photos->close();
  busy.done();

  oMensaje->setText(QStringLiteral("Fotos registradas: %1   Omitidas por su nombre: %2   No copiadas: %3")
                        .arg(load.registered)
                        .arg(load.skipped)
                        .arg(load.failed));
  if (!unreadable.isEmpty()) {
    warn(this, QStringLiteral("No se puede leer la carpeta ") + chosen + QStringLiteral(": ") + unreadable);
  } else if (load.failed > 0) {
    // Only the first failure is spelled out; the others appear in the number alone.
    warn(this, QStringLiteral("No se pudieron copiar %1 fotos a %2; no se registraron.\n")
                       .arg(load.failed)
                       .arg(platform::displayPath(monitor)) +
                   q(load.firstFailure));
  }
}

void fmonitorfotos::fcargar() {
  const widgets::MethodTrace trace;
  const dbf::Date from = toDate(oFechai->date());
  const dbf::Date to = toDate(oFechaf->date());
  // Emptied before the table is read, so that a failed read does not leave rows of other dates
  // under the dates now chosen.
  oMonitor->clearRows();
  showMonitor();
  std::vector<RegisteredPhoto> photos;
  if (!widgets::tableStep([&] { photos = registeredPhotos(platform::workingFolder(), from, to); })) return;
  std::vector<widgets::GridRow> rows;
  rows.reserve(photos.size());
  // The values must follow the order of Column. The date goes in as a QDate because fmuestra and
  // fsepara take it back with toDate().
  for (const RegisteredPhoto& p : photos)
    rows.push_back({q(p.code), q(p.name), q(p.dni), toQDate(p.date), q(p.time), q(p.file)});
  oMonitor->setRows(std::move(rows));
  oMensaje->setText(QStringLiteral("Fotos registradas en las fechas: %1").arg(photos.size()));
  if (photos.empty()) {
    // Nothing listed: no photo of an earlier list stays beside it.
    clearPanels();
    return;
  }
  // This is also what fills the panels, by way of fmuestra.
  selectFirst(oMonitor);
}

void fmonitorfotos::fmuestra() {
  const widgets::MethodTrace trace;
  // The signal comes as well when the current row goes away, for instance when the list is
  // emptied; there is nothing to show then.
  const auto at = currentRow(oMonitor);
  if (!at) return;
  const widgets::GridRow& row = oMonitor->row(*at);
  const fs::path work = platform::workingFolder();
  const std::string code = s(row.value(Codigo));
  const std::string dni = s(row.value(Dni));
  // Stays false when `asiste` cannot be read, and both photos are shown all the same.
  bool validated = false;
  const QDate date = row.value(Fecha).toDate();
  widgets::tableStep([&] { validated = punchOnFile(work, code, toDate(date), s(row.value(Hora))); },
                     QStringLiteral("asiste"));
  oLabel1->setText(validated ? QStringLiteral("Marca Validada") : QStringLiteral("  "));
  captureShown_ = showPicture(oPages2, fileInFolder(monitorFolder(work), s(row.value(Archivo))));
  personShown_ = showPicture(oPages1, personPhotoByDni(work, code, dni));
}

void fmonitorfotos::ffiltrado() {
  const widgets::MethodTrace trace;
  oMonitor->setFilterRowVisible(oFiltro->isChecked());
}

void fmonitorfotos::frevsepadas() {
  const widgets::MethodTrace trace;
  showRevision();
  const std::vector<std::string> copies = folderFiles(reviewFolder(platform::workingFolder()));
  for (const std::string& name : copies) oRevision->appendRow({q(name)});
  oMensaje->setText(QStringLiteral("Fotos separadas para revision: %1").arg(copies.size()));
  // With a row already current, selecting it again would emit no change and the panels would keep
  // a photo from the other list, so fmuestrar is called directly. Otherwise selecting the first
  // row calls it.
  if (currentRow(oRevision))
    fmuestrar();
  else if (!oRevision->rows().empty())
    selectFirst(oRevision);
}

void fmonitorfotos::fsepara() {
  const widgets::MethodTrace trace;
  // The copy is made from the monitor list's current row, so that list is brought forward even
  // when the review list was on view.
  showMonitor();
  const auto at = currentRow(oMonitor);
  if (!at) return;
  const widgets::GridRow& row = oMonitor->row(*at);
  const fs::path work = platform::workingFolder();
  const fs::path review = reviewFolder(work);
  std::string why;
  if (!makeFolder(review, &why)) {
    warn(this, QStringLiteral("No se puede crear la carpeta ") + platform::displayPath(review) + QStringLiteral(": ") +
                   q(why));
    return;
  }
  // The DNI comes first because reviewPersonPhoto later finds the person by it. DNI 12345678, name
  // ANA, 26/10/2011 and 11:58:35 give "12345678_ANA_fecha_26-10-2011_Hora_11-58-35.jpg".
  const std::string name =
      reviewCopyName(s(row.value(Dni)), s(row.value(Nombre)), toDate(row.value(Fecha).toDate()), s(row.value(Hora)));
  const auto photo = fileInFolder(monitorFolder(work), s(row.value(Archivo)));
  if (!photo) {
    platform::dialogs().information(this, kReviewTitle, QStringLiteral("No hay"));
    return;
  }
  const fs::path target = review / name;
  // The same row gives the same name each time, so separating a photo again replaces its copy and
  // adds no second one.
  if (const auto failure = copyReplacing(*photo, target)) {
    oMensaje->setText(QStringLiteral("La foto no se copio para revision"));
    warn(this, QStringLiteral("No se pudo copiar la foto a ") + platform::displayPath(target) + QStringLiteral(": ") +
                   q(*failure));
    return;
  }
  platform::dialogs().information(this, kReviewTitle, platform::displayPath(target));
}

void fmonitorfotos::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void fmonitorfotos::fmuestrar() {
  const widgets::MethodTrace trace;
  const auto at = currentRow(oRevision);
  if (!at) return;
  // A review row holds nothing but the file name, so both photos are found from it: the copy by
  // the whole name, the person by its beginning.
  const std::string name = s(oRevision->row(*at).value(0));
  const fs::path work = platform::workingFolder();
  captureShown_ = showPicture(oPages2, fileInFolder(reviewFolder(work), name));
  personShown_ = showPicture(oPages1, reviewPersonPhoto(work, name));
}

std::unique_ptr<widgets::TForm> makeFmonitorfotos(QWidget* owner) { return std::make_unique<fmonitorfotos>(owner); }

} // namespace clocks
