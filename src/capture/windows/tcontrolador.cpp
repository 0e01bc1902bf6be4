/*
 * Shows the tail of the table "asiste" in a sortable grid and, for the current row, the person's
 * name and picture. The constructor builds the widgets and then runs finicia, which loads the rows
 * in one go and makes the first one current. From then on control comes from the grid: each change
 * of the current row runs fmuestrac, which takes the personnel code from an unheaded column and
 * looks up the person and the picture file. The signal is connected before the rows are loaded, so
 * the first row fills the side pages without a click.
 */
#include "capture/windows/tcontrolador.h"

#include "dbf/paths.h"
#include "dbf/table.h"
#include "organisation/personnelfile.h"
#include "organisation/photos.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/workfolder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/tablestep.h"

#include <QDate>
#include <QHBoxLayout>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPixmap>
#include <QStatusBar>
#include <QStyle>
#include <QToolBox>
#include <QVBoxLayout>

#include <vector>

namespace fs = std::filesystem;

namespace capture {

namespace {

QString trimmedText(const dbf::Table& t, const char* field) { return QString::fromStdString(t.trimmedText(field)); }

// An empty table date becomes a null QDate, so that no year, month or day is taken from it.
QDate qdate(dbf::Date d) { return d.empty() ? QDate() : QDate(d.year(), d.month(), d.day()); }

// Photos may be named after the code only: a bitmap first, then a JPEG.
const organisation::PhotoOrder& photoOrder() {
  // Built on the first call and kept for the rest of the program, so the reference returned stays
  // valid.
  static const organisation::PhotoOrder order = {organisation::PhotoName::CodeBmp, organisation::PhotoName::CodeJpg};
  return order;
}

} // namespace

TControlador::TControlador(QWidget* owner) : widgets::TForm(owner) {
  CreateForm();
  // Runs after CreateForm because it fills the grid made there and relies on its signal
  // connection.
  call("finicia");
}

void TControlador::CreateForm() {
  setWindowTitle(QStringLiteral("Controlador"));
  auto* layout = new QVBoxLayout(this);

  oHeader1 = new widgets::HeaderBar(this);
  bind(oHeader1, oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir")),
       "fsalir");
  layout->addWidget(oHeader1);

  auto* body = new QHBoxLayout;
  oExplorer = new QToolBox(this);
  auto* datos = new QWidget(oExplorer);
  auto* datosLayout = new QVBoxLayout(datos);
  oNombre1 = new QLabel(datos);
  oNombre1->setWordWrap(true);
  oNombre1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  oNombre1->setMinimumHeight(48);
  datosLayout->addWidget(oNombre1);
  datosLayout->addStretch(1);
  oExplorer->addItem(datos, QStringLiteral("Datos"));
  auto* fotografia = new QWidget(oExplorer);
  auto* photoLayout = new QVBoxLayout(fotografia);
  oPages4 = new QLabel(fotografia);
  // The fixed size is also the box fmuestrac scales pictures into, so changing it changes the size
  // of the photo shown.
  oPages4->setFixedSize(180, 200);
  oPages4->setAlignment(Qt::AlignCenter);
  oPages4->setFrameShape(QFrame::StyledPanel);
  photoLayout->addWidget(oPages4, 0, Qt::AlignHCenter);
  photoLayout->addStretch(1);
  oExplorer->addItem(fotografia, QStringLiteral("Fotografia"));
  // The photo is what the browser is for: its page shows first.
  oExplorer->setCurrentWidget(fotografia);
  oExplorer->setFixedWidth(220);
  body->addWidget(oExplorer);

  oAconsultas = new widgets::ArrayGrid(this);
  // Six headings for rows of seven values: the last value, at index Code, has no heading here and
  // is read back by fmuestrac.
  oAconsultas->setHeadings({QStringLiteral("D.N.I."), QStringLiteral("Fecha"), QStringLiteral("Hora"),
                            QStringLiteral("Empresa"), QStringLiteral("Grupo"), QStringLiteral("Obs.")});
  oAconsultas->setSortable(true);
  oAconsultas->setSelectionMode(QAbstractItemView::SingleSelection);
  oAconsultas->setSelectionBehavior(QAbstractItemView::SelectRows);
  body->addWidget(oAconsultas, 1);
  layout->addLayout(body, 1);

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->addWidget(new QLabel(QStringLiteral("StatusBar1"), oStatusBar1), 1);
  layout->addWidget(oStatusBar1);

  // This hooks the selection model the grid has now; a model set on the view later would bring
  // another selection model and need a new connection.
  connect(oAconsultas->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { platform::runGuarded([this] { call("fmuestrac"); }); });
  resize(900, 560);
}

// Reads the records by number, from the oldest wanted to the last, into a local list that reaches
// the grid only when the whole read succeeded.
void TControlador::finicia() {
  const widgets::MethodTrace trace;
  std::vector<widgets::GridRow> rows;
  const bool read = widgets::tableStep(
      [&] {
        dbf::OpenOptions o = dbf::shared("asiste");
        o.readOnly = true;
        dbf::Table t = dbf::Table::open(dbf::tableFile(platform::workingFolder(), "asiste"), o);
        const std::uint32_t last = t.recCount();
        // With 50000 records the list starts at 10000 and covers 40001 of them; with 40000 or
        // fewer it starts at 1. An empty table gives last = 0 and first = 1, so neither the
        // reserve nor the loop runs.
        const std::uint32_t first = last > kRecent ? last - kRecent : 1;
        if (last >= first) rows.reserve(last - first + 1);
        // Deleted records are left out whatever the program-wide switch
        // says: an annulled punch is no punch to browse.
        for (std::uint32_t n = first; n <= last; ++n) {
          t.go(n);
          if (t.eof() || t.deleted()) continue;
          // The values follow the order of the Column enum. Obs gets the record number padded on
          // the left to ten places, so that as text 950 still sorts before 1200.
          rows.push_back({trimmedText(t, "CODSOC"), qdate(t.date("FECHA")), trimmedText(t, "HORA"),
                          trimmedText(t, "AEMPRESA"), trimmedText(t, "AGRUPO"),
                          QStringLiteral("%1").arg(n, 10), trimmedText(t, "CODPERSONA")});
        }
      },
      QStringLiteral("asiste"));
  if (!read) return;
  oAconsultas->setRows(std::move(rows));
  // Moving the current index fires the row change that runs fmuestrac; with no rows there is
  // nothing to select and the side pages stay empty.
  if (oAconsultas->heldRowCount() > 0)
    oAconsultas->selectionModel()->setCurrentIndex(oAconsultas->model()->index(0, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TControlador::fmuestrac() {
  const widgets::MethodTrace trace;
  // Everything shown is cleared first, so that an early return below never leaves the previous
  // person's name or photo beside the new row.
  oNombre1->clear();
  oPages4->clear();
  photoShown_.clear();
  const QModelIndex current = oAconsultas->currentIndex();
  if (!current.isValid()) return;
  // Sorting moves rows on screen but not in the loaded list, so the screen row is translated
  // before the code is read. The range check covers a row with no loaded counterpart.
  const int loaded = oAconsultas->loadedRow(current.row());
  if (loaded < 0 || static_cast<std::size_t>(loaded) >= oAconsultas->rows().size()) return;
  const std::string code = oAconsultas->row(loaded).value(Code).toString().toStdString();

  std::optional<organisation::PersonRecord> person;
  if (!widgets::tableStep([&] { person = organisation::readPerson(platform::workingFolder(), code); },
                          QStringLiteral("personal")))
    return;
  // The name is set before the picture is looked for, so it stays visible when the folder or the
  // image is missing.
  if (person) oNombre1->setText(QString::fromStdString(person->row.name).trimmed());

  // The photos lie in the folder "imagen" of the working folder; a person
  // not on file gets the logo.
  const platform::PathMap paths(platform::Settings().cRoot().toStdString());
  const std::optional<fs::path> folder = paths.map(QStringLiteral("imagen"));
  if (!folder) return;
  const fs::path file = person ? organisation::personPhoto(*folder, code, {}, photoOrder())
                               : *folder / std::string(organisation::kNoPhoto);
  // A picture that cannot be read (or a missing logo) leaves the page empty.
  QImageReader reader(QString::fromStdString(file.string()));
  // Applies the orientation stored in the picture, so a photo taken with the camera turned is
  // shown upright.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) return;
  // Set only once the image has been decoded, which keeps photoShown() empty for a file that was
  // found but could not be read.
  photoShown_ = QString::fromStdString(file.string());
  // Keeps the proportions inside the 180 by 200 label: a 400 by 400 picture becomes 180 by 180.
  oPages4->setPixmap(QPixmap::fromImage(image.scaled(oPages4->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TControlador::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

} // namespace capture
