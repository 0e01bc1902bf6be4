/*
 * Reads punch files chosen by the user into a grid and stores the grid's rows as attendance
 * punches. A deriving window calls buildFrame first, then chooseFile for the bytes of a file,
 * addRows with the rows parsed from them, and storeGrid to write them. Each row lives twice: as
 * text in the grid, which may be sorted freely, and as a DownloadRow in rows_, which keeps reading
 * order; a hidden index joins the two. The reading and storing steps share one progress bar and
 * shownPercent_, the last percent drawn.
 */
#include "capture/windows/importframe.h"

#include "capture/importfiles.h"
#include "capture/windows/intervalchoice.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"
#include "widgets/tablestep.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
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

#include <fstream>
#include <iterator>

namespace capture {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The column that ties a grid row to the row read, past the shown ones.
constexpr int kReadIndex = 5;

} // namespace

ImportFrame::ImportFrame(QWidget* owner) : widgets::TForm(owner) {}

ImportFrame::~ImportFrame() = default;

// Creates the menu and header entries and keeps their handles, but binds none of them to a method.
// The extra labels become children of this window, which then owns them, and are placed between
// the state label and leftOut.
void ImportFrame::buildFrame(const QString& title, const QString& status, const std::vector<QLabel*>& labels) {
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  oMenu1 = new QMenuBar(this);
  menuImportar = oMenu1->addAction(QStringLiteral("Importar"));
  menuProcesar = oMenu1->addAction(QStringLiteral("Procesar"));
  menuSalir = oMenu1->addAction(QStringLiteral("Salir"));
  layout->setMenuBar(oMenu1);

  oHeader1 = new widgets::HeaderBar(this);
  oHeader1->setTitle(QStringLiteral("Trasladar"));
  headerImportar = oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Importar"));
  headerSalir = oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir"));
  headerProcesar = oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Procesar"));
  layout->addWidget(oHeader1);

  auto* options = new QVBoxLayout;
  oGroupBox1 = makeIntervalChoice(this, o5m, o4m, o3m, o2m, o1m);
  oGroupBox2 = new QGroupBox(QStringLiteral("Ajustar segun Horario "), this);
  oHorario = new QRadioButton(QStringLiteral("Horario Habitual "), oGroupBox2);
  oHorario->setChecked(true);
  (new QHBoxLayout(oGroupBox2))->addWidget(oHorario);
  auto* groups = new QHBoxLayout;
  groups->addWidget(oGroupBox1);
  groups->addWidget(oGroupBox2);
  options->addLayout(groups);

  oLabel1 = new QLabel(QStringLiteral("En Espera"), this);
  QFont bold = oLabel1->font();
  bold.setBold(true);
  oLabel1->setFont(bold);
  options->addWidget(oLabel1);
  for (QLabel* label : labels) {
    label->setParent(this);
    label->setFont(bold);
    options->addWidget(label);
  }
  leftOut = new QLabel(this);
  options->addWidget(leftOut);
  oProgBar = new QProgressBar(this);
  oProgBar->setRange(0, 100);
  oProgBar->setValue(0);
  options->addWidget(oProgBar);
  layout->addLayout(options);

  oRegistro = new widgets::ArrayGrid(this);
  QFont gridFont = oRegistro->font();
  gridFont.setBold(true);
  oRegistro->setFont(gridFont);
  oRegistro->setHeadings({QStringLiteral("Codigo"), QStringLiteral("Dni"), QStringLiteral("Fecha"),
                          QStringLiteral("Hora"), QStringLiteral("Rel")});
  oRegistro->setSortable(true);
  layout->addWidget(oRegistro, 1);
  oMemo1 = new QPlainTextEdit(this);
  oMemo1->setReadOnly(true);
  oMemo1->setMaximumHeight(90);
  layout->addWidget(oMemo1);
  // The file as read; the window's heading is all that names it.
  oMemo1->setAccessibleName(status.trimmed());

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setSizeGripEnabled(false);
  oStatusBar1->addWidget(new QLabel(status, oStatusBar1), 1);
  layout->addWidget(oStatusBar1);
  resize(900, 620);
}

// Starts in the folder of the last file chosen, or in the working folder the first time.
// Cancelling returns false and keeps the earlier fileName, so the next dialog still opens there.
bool ImportFrame::FileOpenDialog::execute(QWidget* parent, const QString& title) {
  const QString folder =
      fileName.isEmpty() ? q(platform::workingFolder().string()) : QFileInfo(fileName).absolutePath();
  const QString chosen = platform::dialogs().openFile(parent, title, folder, filter);
  if (chosen.isEmpty()) return false;
  fileName = chosen;
  return true;
}

// Gives nullopt both when the user cancels, silently, and when the file cannot be opened, after a
// message. An empty file is a valid choice with no bytes.
std::optional<ImportFrame::Chosen> ImportFrame::chooseFile() {
  if (!oDataFile.execute(this, windowTitle())) return std::nullopt;
  const QString name = oDataFile.fileName;
  Chosen chosen;
  // encodeName turns the Qt string into the byte form the platform uses for file names, so names
  // with accents can be opened.
  chosen.path = std::filesystem::path(QFile::encodeName(name).toStdString());
  // Binary mode keeps line ends and control characters as they are in the file.
  std::ifstream in(chosen.path, std::ios::binary);
  if (in) chosen.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in || in.bad()) {
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("No se pudo leer el archivo %1").arg(name));
    return std::nullopt;
  }
  return chosen;
}

void ImportFrame::readProgress(std::size_t line, std::size_t count) {
  const int percent = count == 0 ? 0 : static_cast<int>(line * 100 / count);
  // A long file moves the bar a hundred times, not once a line.
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  oProgBar->setValue(percent);
  widgets::keepPainted();
}

void ImportFrame::addRows(const FileRows& read) {
  // No real percent equals -1, so the next progress report is drawn even if it repeats the last
  // one.
  shownPercent_ = -1;
  std::vector<widgets::GridRow> grid = oRegistro->rows();
  grid.reserve(grid.size() + read.rows.size());
  for (const DownloadRow& r : read.rows) {
    // The last cell is the row's position in rows_, taken before the push: with 120 rows held, the
    // first new one gets 120. Entries of rows_ must therefore not be moved or removed while the
    // grid refers to them.
    grid.push_back({q(r.codigo), q(r.dni), q(r.fecha), q(r.hora), q(r.rel), static_cast<int>(rows_.size())});
    rows_.push_back(r);
  }
  // The rows of earlier files stay, and so does the order the grid shows.
  const int column = oRegistro->sortColumn();
  const Qt::SortOrder order = oRegistro->sortOrder();
  oRegistro->setRows(std::move(grid));
  // A negative column means the grid was not sorted, and the rows then stay in reading order.
  if (column >= 0) oRegistro->sortBy(column, order);
}

// Returns the rows as they were read, not the grid's text, in the order heldRows() gives. at()
// throws if a hidden index no longer fits rows_.
std::vector<DownloadRow> ImportFrame::gridRows() const {
  std::vector<DownloadRow> out;
  for (int r : oRegistro->heldRows())
    out.push_back(rows_.at(static_cast<std::size_t>(oRegistro->row(r).at(kReadIndex).toInt())));
  return out;
}

// o5m is not passed on, so that choice shows only as none of the other four being checked.
int ImportFrame::interval() const { return chosenInterval(o4m, o3m, o2m, o1m); }

// Sorts first and stores after, since gridRows() is taken from the grid inside the step. The memo
// and the closing message appear only when the step succeeds.
void ImportFrame::storeGrid(const StoreOptions& options) {
  // The grid's own sort by code, which alternates on each use and keeps rows
  // of one code in the order they were read.
  const Qt::SortOrder order = oRegistro->sortColumn() == 0 && oRegistro->sortOrder() == Qt::AscendingOrder
                                  ? Qt::DescendingOrder
                                  : Qt::AscendingOrder;
  oRegistro->sortBy(0, order);
  oLabel1->setText(QStringLiteral("Ingresando Al Sistema la Importacion "));
  oProgBar->setValue(0);
  StoreResult result;
  const bool stored = widgets::tableStep(
      [&] {
        // Lives inside the step, so it has ended before the closing message is shown.
        const Busy busy(*this, {oMenu1, oHeader1});
        result = storePunches(
            platform::workingFolder(), gridRows(), interval(),
            [this](std::size_t row, std::size_t count) {
              const int percent = static_cast<int>(row * 100 / count);
              // Rows that do not change the percent are skipped, but the last one always passes,
              // so the selection ends on it. With 250 rows, row 2 is still 0 percent and row 3 is
              // the first to give 1.
              if (percent == shownPercent_ && row != count) return;
              shownPercent_ = percent;
              // The row reported counts from 1, the model's from 0.
              oRegistro->selectionModel()->setCurrentIndex(oRegistro->model()->index(static_cast<int>(row) - 1, 0),
                                                           QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
              oProgBar->setValue(percent);
              widgets::keepPainted();
            },
            options);
      },
      QStringLiteral("asiste"));
  // Forgets the percent reached, on success or failure, so that the next run draws from its first
  // report.
  shownPercent_ = -1;
  if (!stored) {
    oLabel1->setText(QStringLiteral("En Espera"));
    return;
  }
  // Persons not found and persons deleted are shown as one figure, "Sin personal"; the inactive
  // ones are counted apart.
  oMemo1->setPlainText(
      QStringLiteral("Agregadas: %1   Duplicadas: %2   Sin personal: %3   Inactivos: %4   Fecha u hora "
                     "no validas: %5")
          .arg(result.added)
          .arg(result.duplicates)
          .arg(result.unknown + result.deletedPersons)
          .arg(result.inactive)
          .arg(result.invalid));
  platform::dialogs().information(
      this, QStringLiteral("Proceso Completado"),
      QStringLiteral("Se han generado las Marcas de Asistencia , Se han Omitido las duplicadas "));
}

} // namespace capture
