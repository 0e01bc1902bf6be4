/*
 * Shows a window that packs and re-indexes the tables one after another, naming the current step
 * as it goes. The constructor builds the widgets and ties the two header bar items to fprocesa and
 * fsalir by method name. fprocesa runs the steps through runBusy, which turns an exception into a
 * false result. oLabel2 doubles as the busy flag: fprocesa shows it before the job and hides it
 * after, and fsalir refuses to close while it is shown.
 */
#include "datastore/windows/tindexarchivos.h"

#include "datastore/revision.h"
#include "datastore/schema.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "widgets/drawnicon.h"
#include "widgets/headerbar.h"

#include <QFont>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace datastore {

namespace {

// A stack of disks over a soft gradient: tables being put in order, drawn
// at the pixels of the screen it is shown on.
QPixmap background(qreal ratio) {
  const QSize size(420, 180);
  return widgets::drawnPixmap(size, ratio, [size](QPainter& p) {
    widgets::paintSoftGround(p, size);
    p.setPen(QPen(QColor(70, 100, 150), 3));
    p.setBrush(QColor(150, 180, 220));
    // Bottom disk first, so that each upper one covers the back of the one below. A body ends
    // where the next begins: disk 0 has its body from y 60 to 95, and disk 1, at 75 with height
    // 40, has its centre at 95.
    for (int i = 2; i >= 0; --i) {
      const QRectF disk(160, 40 + i * 35, 100, 40);
      p.drawRect(QRectF(disk.left(), disk.center().y(), disk.width(), 35));
      p.drawEllipse(disk);
    }
  });
}

} // namespace

TIndexArchivos::TIndexArchivos(QWidget* owner) : MaintenanceForm(owner) { CreateForm(); }

TIndexArchivos::~TIndexArchivos() = default;

void TIndexArchivos::CreateForm() {
  auto* layout = new QVBoxLayout(this);
  oHeader1 = new widgets::HeaderBar(this);
  const int procesar = oHeader1->addItem(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Procesar"));
  const int salir = oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir"));
  layout->addWidget(oHeader1);

  oTitulo = new QLabel(QStringLiteral("Reorganizacion del Sistema Indexado de Archivos"), this);
  QFont big = oTitulo->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  oTitulo->setFont(big);
  oTitulo->setAlignment(Qt::AlignCenter);
  layout->addWidget(oTitulo);

  oFondo = new QLabel(this);
  oFondo->setPixmap(background(devicePixelRatioF()));
  oFondo->setAlignment(Qt::AlignCenter);
  layout->addWidget(oFondo, 1);

  oLabel1 = new QLabel(QStringLiteral("Procesando  Espere....."), this);
  oLabel2 = new QLabel(QStringLiteral("Procesando  Espere....."), this);
  for (QLabel* l : {oLabel1, oLabel2}) {
    l->setAlignment(Qt::AlignCenter);
    l->hide();
    layout->addWidget(l);
  }

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setSizeGripEnabled(false);
  oStatusText = new QLabel(QStringLiteral("Reorganizacion de Archivos"), oStatusBar1);
  oStatusBar1->addWidget(oStatusText, 1);
  layout->addWidget(oStatusBar1);

  // The methods are given as text, so renaming either one means changing its string here too; the
  // compiler will not notice.
  bind(oHeader1, procesar, "fprocesa");
  bind(oHeader1, salir, "fsalir");
}

std::vector<QWidget*> TIndexArchivos::commands() const { return {oHeader1}; }

void TIndexArchivos::fprocesa() {
  const widgets::MethodTrace trace;
  // An earlier run may have left "Proceso Finalizado " in this label.
  oLabel1->setText(QStringLiteral("Procesando  Espere....."));
  oLabel1->show();
  oLabel2->show();
  const bool ok = runBusy([this] {
    for (const auto& step : reindexSteps()) {
      oLabel2->setText(QString::fromUtf8(step.label.data(), static_cast<qsizetype>(step.label.size())));
      widgets::keepPainted();
      // An exception here leaves the loop, so the tables of the later steps are not touched in
      // this run.
      packAndIndex(platform::workingFolder(), tableDef(step.file));
    }
  });
  // After a failure the window must still close with "Salir".
  oLabel2->hide();
  if (ok)
    oLabel1->setText(QStringLiteral("Proceso Finalizado "));
  else
    oLabel1->hide();
}

void TIndexArchivos::fsalir() {
  const widgets::MethodTrace trace;
  // isHidden tells whether the label itself was hidden, whereas isVisible would also be false when
  // the window is not on screen.
  if (!oLabel2->isHidden()) {
    platform::dialogs().information(this, QStringLiteral("Favor espere "), QStringLiteral("Trabajo en Proceso "));
    return;
  }
  close();
}

std::unique_ptr<widgets::TForm> makeTIndexArchivos(QWidget* owner) { return std::make_unique<TIndexArchivos>(owner); }

} // namespace datastore
