/*
 * Builds the table revision window and runs the revision from it. The menu and the header bar both
 * lead to finicioprocesa, which resets the bars and calls reviseTables inside runBusy. Meanwhile a
 * WindowProgress receives the reports, moves the three bars, writes the status line and repaints.
 * The backup folder it is told of stays in CDIRRESPALDO, so that the closing status text can name
 * it whether or not the run finished.
 */
#include "datastore/windows/factualizardatos.h"

#include "datastore/revision.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "widgets/headerbar.h"

#include <QAction>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace datastore {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Moves the window's bars and labels as the revision reports its steps.
class WindowProgress : public RevisionProgress {
public:
  WindowProgress(factualizardatos& w, std::function<void()> paint) : w_(w), paint_(std::move(paint)) {}

  // Stores the folder without showing it; finicioprocesa puts it on the status line when the run
  // ends, and takes an empty value to mean that no folder was reported.
  void started(const std::filesystem::path& backup) override {
    w_.CDIRRESPALDO = QString::fromStdString(backup.string());
  }
  void tablesDone(int done, int total) override {
    // The range goes first because QProgressBar ignores a value outside it: with a total above the
    // 15 set in CreateForm, the bar would otherwise stop moving there.
    w_.oProgressBar1->setRange(0, total);
    w_.oProgressBar1->setValue(done);
    paint_();
  }
  // The labels over the bars keep their fixed captions; which table is at
  // hand is told on the status line.
  void examining(std::string_view table) override {
    w_.cTextoprogresbar1->setText(QStringLiteral("Revisando Archivo"));
    w_.oStatusText->setText(QStringLiteral("Revisando Archivo ") + q(table));
    // The second bar starts again with each table; its range stays that of the table before until
    // reindexed brings the new total.
    w_.oProgressBar2->setValue(0);
    paint_();
  }
  void updating(std::string_view table) override {
    w_.oStatusText->setText(QStringLiteral("Actualizando Archivo ") + q(table));
    paint_();
  }
  void reindexed(int done, int total) override {
    w_.oProgressBar2->setRange(0, total);
    w_.oProgressBar2->setValue(done);
    paint_();
  }
  void records(int percent) override {
    // Needs no setRange, since CreateForm gives this bar a maximum of 100.
    w_.oProgressBar3->setValue(percent);
    paint_();
  }

private:
  factualizardatos& w_;
  std::function<void()> paint_;
};

QProgressBar* bar(QWidget* parent, int maximum) {
  auto* b = new QProgressBar(parent);
  b->setRange(0, maximum);
  // A new QProgressBar stands below its minimum and shows no text; the explicit 0 makes the first
  // bar read "0 de 15" before any run.
  b->setValue(0);
  return b;
}

} // namespace

factualizardatos::factualizardatos(QWidget* owner) : MaintenanceForm(owner) { CreateForm(); }

factualizardatos::~factualizardatos() = default;

void factualizardatos::CreateForm() {
  auto* layout = new QVBoxLayout(this);

  oMenu1 = new QMenuBar(this);
  oProcesar = oMenu1->addAction(QStringLiteral("Procesar"));
  oSalir = oMenu1->addAction(QStringLiteral("Salir")); // it has no action
  layout->setMenuBar(oMenu1);

  oHeader1 = new widgets::HeaderBar(this);
  const int procesar = oHeader1->addItem(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Procesar"));
  const int finalizar =
      oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Finalizar "));
  layout->addWidget(oHeader1);

  oTitulo = new QLabel(QStringLiteral("Revision y actualizacion de Tablas"), this);
  QFont big = oTitulo->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  oTitulo->setFont(big);
  oTitulo->setAlignment(Qt::AlignCenter);
  layout->addWidget(oTitulo);

  oGroupBox1 = new QGroupBox(this);
  auto* bars = new QVBoxLayout(oGroupBox1);
  cTextoprogresbar1 = new QLabel(QStringLiteral("Revision de Archivos "), oGroupBox1);
  // The maximums of the first two bars hold only until tablesDone and reindexed report their
  // totals; the third keeps its 100.
  oProgressBar1 = bar(oGroupBox1, 15);
  oLabel2 = new QLabel(QStringLiteral("Revisando Archivo "), oGroupBox1);
  oProgressBar2 = bar(oGroupBox1, 13);
  oLabel3 = new QLabel(QStringLiteral("Actualizando Archivo "), oGroupBox1);
  oProgressBar3 = bar(oGroupBox1, 100);
  oProgressBar1->setFormat(QStringLiteral("%v de %m"));
  oProgressBar2->setFormat(QStringLiteral("%v de %m"));
  for (QWidget* w : std::initializer_list<QWidget*>{cTextoprogresbar1, oProgressBar1, oLabel2, oProgressBar2, oLabel3,
                                                    oProgressBar3})
    bars->addWidget(w);
  layout->addWidget(oGroupBox1, 1);

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setSizeGripEnabled(false);
  oStatusText = new widgets::StatusText(
      QStringLiteral("Proceso de Revision de la Estructura de Datos y Recuperacion"), oStatusBar1);
  oStatusBar1->addWidget(oStatusText, 1);
  layout->addWidget(oStatusBar1);
  resize(560, 380);

  // Binding comes last, once the action and the header items exist. Menu and header name different
  // methods, fprocesa and fprocesar, but both do nothing more than trace and call finicioprocesa.
  bind(oProcesar, "fprocesa");
  bind(oHeader1, procesar, "fprocesar");
  bind(oHeader1, finalizar, "fsalir");
}

std::vector<QWidget*> factualizardatos::commands() const { return {oMenu1, oHeader1}; }

void factualizardatos::fprocesar() {
  const widgets::MethodTrace trace;
  finicioprocesa();
}

void factualizardatos::fprocesa() {
  const widgets::MethodTrace trace;
  finicioprocesa();
}

void factualizardatos::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void factualizardatos::finicioprocesa() {
  const widgets::MethodTrace trace;
  // Without this, a run that fails before reporting its folder would point to the copies of the
  // run before.
  CDIRRESPALDO.clear();
  oProgressBar1->setValue(0);
  oProgressBar2->setValue(0);
  oProgressBar3->setValue(0);
  // Filled only when reviseTables returns; after a failed run it is not read, because the method
  // leaves before the closing texts.
  RevisionReport report;
  WindowProgress progress(*this, [] { widgets::keepPainted(); });
  const QDate today = platform::clock().now().date();
  const auto date = dbf::Date::fromYmd(today.year(), today.month(), today.day());
  const bool ok = runBusy([&] { report = reviseTables(platform::workingFolder(), date.value_or(dbf::Date()), progress); });
  if (!ok) {
    // With no folder reported there are no copies to point to, so the status line is left alone
    // here.
    if (!CDIRRESPALDO.isEmpty())
      oStatusText->setText(QStringLiteral("La revision no termino. Las tablas sin revisar siguen como estaban; las copias "
                                          "de las revisadas estan en %1")
                               .arg(CDIRRESPALDO));
    return;
  }
  // Each arg fills the lowest-numbered place still open, so the calls must keep the order of %1 to
  // %4.
  oStatusText->setText(QStringLiteral("Copias en %1. Marcaciones repetidas quitadas: %2. Valores que no cabian: %3. "
                                      "Huellas sin persona quitadas: %4.")
                           .arg(CDIRRESPALDO)
                           .arg(report.duplicatesRemoved)
                           .arg(report.valuesLost)
                           .arg(report.orphanTemplates));
  platform::dialogs().information(this, QStringLiteral("Aviso "), QStringLiteral("Proceso Finalizado "));
  platform::dialogs().information(this, QStringLiteral("Aviso "), QStringLiteral("Proceso finalizado "));
}

std::unique_ptr<widgets::TForm> makeFactualizardatos(QWidget* owner) {
  return std::make_unique<factualizardatos>(owner);
}

} // namespace datastore
