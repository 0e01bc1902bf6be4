/*
 * Lets the user choose company, group, option, dates and kind of punches, and runs the period
 * processing with them. The constructor builds the form and then fills the three lists from their
 * tables. Button and header item both end in fprocesar, which turns the widgets into codes and
 * dates for fprocesaf; that one asks about generated punches, prepares the temporary folder, calls
 * processPeriod and reports the outcome in the status bar and in messages.
 */
#include "processing/windows/tprocperiodo.h"

#include "dbf/error.h"
#include "dbf/paths.h"
#include "dbf/table.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/workfolder.h"
#include "processing/period.h"
#include "widgets/drawnicon.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"
#include "widgets/statustext.h"
#include "widgets/tablestep.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace processing {

namespace {

dbf::Date toDate(const QDate& d) {
  // An invalid date, or one that fromYmd refuses, becomes an empty date instead of an error.
  if (!d.isValid()) return {};
  return dbf::Date::fromYmd(d.year(), d.month(), d.day()).value_or(dbf::Date());
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// The code a filter item stands for: blank for "Todos", else its last five
// characters.
std::string filterCode(const QComboBox* box) {
  // Reads back the text that fillCodes composed: name padded to 25, three blanks, then the code.
  // An item ending in "   00012" gives "00012". The two functions must change together.
  const QString t = box->currentText();
  if (t.startsWith(QStringLiteral("Todos"))) return {};
  return t.right(5).toStdString();
}

void fillCodes(QComboBox* box, const std::filesystem::path& table, const char* nameField, const char* codeField) {
  box->clear();
  box->addItem(QStringLiteral("Todos"));
  if (!dbf::findExisting(table)) return;
  dbf::Table t = dbf::Table::open(table, dbf::shared());
  std::vector<std::pair<QString, QString>> items;
  for (t.goTop(); !t.eof(); t.skip()) {
    // The loop still moves on, as `continue` runs the skip in the loop header.
    if (t.deleted()) continue;
    // The code comes first in the pair so that the sort below orders by code, and by name only
    // among equal codes. The name is cut to 25 characters to keep the code column aligned.
    items.emplace_back(q(t.text(codeField)), q(t.text(nameField)).left(25));
  }
  std::stable_sort(items.begin(), items.end());
  for (const auto& [code, name] : items) box->addItem(name.leftJustified(25, QLatin1Char(' ')) + QStringLiteral("   ") + code);
}

// A calendar leaf with a run of days marked over a soft gradient: the span
// of days being prepared, drawn at the pixels of the screen it is shown on.
QPixmap background(qreal ratio) {
  const QSize size(180, 200);
  return widgets::drawnPixmap(size, ratio, [size](QPainter& p) {
    widgets::paintSoftGround(p, size);
    const QRectF leaf(25, 35, 130, 135);
    p.setPen(QPen(QColor(70, 100, 150), 3));
    p.setBrush(Qt::white);
    p.drawRoundedRect(leaf, 8, 8);
    p.setBrush(QColor(150, 180, 220));
    p.drawRoundedRect(QRectF(leaf.left(), leaf.top(), leaf.width(), 28), 8, 8);
    for (int ring : {55, 125}) p.drawLine(QPointF(ring, 25), QPointF(ring, 45));
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 5; ++col) {
        // Cells are numbered row by row from 0 to 19. Those from 6 to 13 are dark: the second to
        // fifth of the second row and the first four of the third, eight days in a run across the
        // line break.
        const int n = row * 5 + col;
        p.setBrush(n >= 6 && n <= 13 ? QColor(70, 100, 150) : QColor(196, 214, 236));
        // Squares of 16 at steps of 22 leave gaps of 6. The last column ends at 12 + 88 + 16 =
        // 116, inside the leaf's width of 130.
        p.drawRect(QRectF(leaf.left() + 12 + col * 22, leaf.top() + 40 + row * 22, 16, 16));
      }
  });
}

} // namespace

TProcPeriodo::TProcPeriodo(QWidget* owner) : widgets::TForm(owner) {
  // The order matters: fcargarcombos fills the boxes that CreateForm makes.
  CreateForm();
  fcargarcombos();
}

TProcPeriodo::~TProcPeriodo() = default;

void TProcPeriodo::CreateForm() {
  auto* layout = new QVBoxLayout(this);
  oHeader1 = new widgets::HeaderBar(this);
  // The numbers addItem returns are kept, since the bindings at the end of this method tell the
  // header's items apart by them.
  const int procesar = oHeader1->addItem(style()->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("Procesar"));
  const int salir = oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir"));
  layout->addWidget(oHeader1);

  auto* body = new QHBoxLayout;
  oFondo = new QLabel(this);
  oFondo->setPixmap(background(devicePixelRatioF()));
  oFondo->setAlignment(Qt::AlignCenter);
  body->addWidget(oFondo);
  auto* form = new QGridLayout;
  oLabel1 = new QLabel(QStringLiteral("Seleccione Empresa"), this);
  oLabel2 = new QLabel(QStringLiteral("Seleccione Grupo"), this);
  oLabel3 = new QLabel(QStringLiteral("Seleccione Opcion"), this);
  oEmpresa = new QComboBox(this);
  oGrupo = new QComboBox(this);
  oOpcional = new QComboBox(this);
  for (QComboBox* c : {oEmpresa, oGrupo, oOpcional}) {
    // 33 is the length of an item: 25 for the name, 3 blanks and 5 for the code. The fixed-width
    // font makes the codes stand in one column.
    c->setMinimumContentsLength(33);
    c->setFont(QFont(QStringLiteral("Liberation Mono")));
  }
  oLabel1->setBuddy(oEmpresa);
  oLabel2->setBuddy(oGrupo);
  oLabel3->setBuddy(oOpcional);
  form->addWidget(oLabel1, 0, 0);
  form->addWidget(oEmpresa, 0, 1, 1, 3);
  form->addWidget(oLabel2, 1, 0);
  form->addWidget(oGrupo, 1, 1, 1, 3);
  form->addWidget(oLabel3, 2, 0);
  form->addWidget(oOpcional, 2, 1, 1, 3);
  oLabel4 = new QLabel(QStringLiteral("Fecha de Inicio"), this);
  oLabel5 = new QLabel(QStringLiteral("Fecha Final "), this);
  oFechai = new widgets::DatePicker(widgets::kDateSlashes, this);
  oFechaf = new widgets::DatePicker(widgets::kDateSlashes, this);
  oFechai->setDate(QDate(2011, 10, 21));
  oFechaf->setDate(QDate(2011, 10, 21));
  oLabel4->setBuddy(oFechai);
  oLabel5->setBuddy(oFechaf);
  form->addWidget(oLabel4, 3, 0);
  form->addWidget(oFechai, 3, 1);
  form->addWidget(oLabel5, 3, 2);
  form->addWidget(oFechaf, 3, 3);
  oTipoMarcas = new QGroupBox(QStringLiteral("Tipo Marcas"), this);
  auto* tl = new QHBoxLayout(oTipoMarcas);
  oAsistencia = new QRadioButton(QStringLiteral("Asistencia"), oTipoMarcas);
  oMarcacion = new QRadioButton(QStringLiteral("Marcacion"), oTipoMarcas);
  // The two radio buttons share a parent, so choosing one clears the other. One is checked from
  // the start, and fprocesaf needs to look at this one only.
  oAsistencia->setChecked(true);
  tl->addWidget(oAsistencia);
  tl->addWidget(oMarcacion);
  form->addWidget(oTipoMarcas, 4, 0, 1, 4);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  oButton1 = new QPushButton(QStringLiteral("Procesar "), this);
  oButton2 = new QPushButton(QStringLiteral("Salir"), this);
  buttons->addWidget(oButton1);
  buttons->addWidget(oButton2);
  form->addLayout(buttons, 5, 0, 1, 4);
  body->addLayout(form, 1);
  obarra = new QProgressBar(this);
  obarra->setOrientation(Qt::Vertical);
  obarra->setRange(0, 100);
  obarra->setValue(0);
  body->addWidget(obarra);
  layout->addLayout(body, 1);

  oStatusBar1 = new QStatusBar(this);
  oStatusBar1->setSizeGripEnabled(false);
  oStatusText =
      new widgets::StatusText(QStringLiteral("Preparar un Periodo de Trabajo para la emision de reportes"), oStatusBar1);
  oStatusBar1->addWidget(oStatusText, 1);
  layout->addWidget(oStatusBar1);

  // Methods are bound by name as text, so renaming one means changing it here too. The header's
  // item goes to fprocessar and the button to fprocesar, two methods whose names differ by one
  // letter.
  bind(oButton1, "fprocesar");
  bind(oButton2, "ftermin");
  bind(oHeader1, procesar, "fprocessar");
  bind(oHeader1, salir, "fsalir");
}

void TProcPeriodo::fcargarcombos() {
  const widgets::MethodTrace trace;
  dbf::setHideDeleted(true);
  const auto work = platform::workingFolder();
  // The last two arguments are the field shown as the name and the field that gives the code, in
  // that order.
  fillCodes(oEmpresa, work / "gpempres.dbf", "GPRAZONSOC", "GPEMPRESA");
  fillCodes(oGrupo, work / "gpgrupo.dbf", "GPDESGRUP", "GPGRUPO");
  fillCodes(oOpcional, work / "gpopcion.dbf", "GPDESOPC1", "GPOPCION");
}

void TProcPeriodo::fprocesar() {
  const widgets::MethodTrace trace;
  // Takes the choices at the moment of the click; nothing is remembered from one run to the next.
  fprocesaf(filterCode(oEmpresa), filterCode(oGrupo), filterCode(oOpcional), toDate(oFechai->date()),
            toDate(oFechaf->date()));
}

void TProcPeriodo::fprocesaf(const std::string& cEmpresa, const std::string& cGrupo, const std::string& cOpcion,
                             const dbf::Date& dFirst, const dbf::Date& dLast) {
  PeriodRequest request;
  request.company = cEmpresa;
  request.group = cGrupo;
  request.option = cOpcion;
  // The kind of punches is read from the form and not passed in, so a caller of fprocesaf gets
  // whatever the radio buttons show.
  request.punchType = oAsistencia->isChecked() ? ' ' : 'M';
  request.first = dFirst;
  request.last = dLast;
  const auto work = platform::workingFolder();
  // Asked only when there are generated punches, and before any work starts, so the run itself
  // needs no answer from the user. Otherwise reviewGenerated keeps its default.
  if (generatedPunchesExist(work))
    request.reviewGenerated = platform::dialogs().question(this, QStringLiteral("Desea Revisarlo?"),
                                                           QStringLiteral("El Archivo de Registros especiales existe "));
  const platform::PathMap paths(platform::Settings().cRoot().toStdString());
  QString why;
  const auto temp = paths.ensureFolder(QStringLiteral("c:\\velmora\\temp"), &why);
  // Leaves before the processing starts, with the reason from ensureFolder in the message.
  if (!temp) {
    platform::dialogs().information(this, QStringLiteral("Aviso "), QStringLiteral("No se pudo preparar el periodo: ") + why);
    return;
  }
  // Declared outside the lambda, which fills it by reference, because the status text below still
  // needs it.
  PeriodSummary summary;
  try {
    const bool done = widgets::tableStep([&] {
      // The header and both buttons can start another run or close the window, so they are named
      // to Busy for the length of this one. It ends with the lambda, also when processPeriod
      // throws.
      const Busy busy(*this, {oHeader1, oButton1, oButton2});
      obarra->setValue(0);
      // Called from within processPeriod with the percentage reached; the repaint lets the bar
      // move although the event loop is not reached until the run is over.
      summary = processPeriod(work, *temp, request, [this](int percent) {
        obarra->setValue(percent);
        widgets::keepPainted();
      });
    });
    // Nothing was processed, so neither the status text nor the closing message may appear.
    if (!done) return;
  } catch (const PeriodError& e) {
    // A PeriodError carries a text fit to be shown as it stands; a table error, below, gets a
    // sentence in front that says what failed.
    platform::dialogs().information(this, QStringLiteral("Aviso "), QString::fromUtf8(e.what()));
    return;
  } catch (const dbf::Error& e) {
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("No se pudo preparar el periodo: ") + QString::fromStdString(e.what()));
    return;
  }
  // The dates come from the summary, not from the pickers, so the text tells the period that
  // processPeriod reports. The first arg call fills %1 and %2 together, and the next three fill %3
  // to %5 in turn.
  oStatusText->setText(QStringLiteral("Periodo del %1 al %2: %3 marcaciones, %4 personas, %5 dias.")
                           .arg(QDate(summary.first.year(), summary.first.month(), summary.first.day()).toString(QStringLiteral("dd/MM/yyyy")),
                                QDate(summary.last.year(), summary.last.month(), summary.last.day()).toString(QStringLiteral("dd/MM/yyyy")))
                           .arg(summary.punches)
                           .arg(summary.persons)
                           .arg(summary.dayRows));
  platform::dialogs().information(this, QStringLiteral("Aviso "), QStringLiteral("Proceso Finalizado"));
}

void TProcPeriodo::fsalir() {
  const widgets::MethodTrace trace;
  close();
}

void TProcPeriodo::ftermin() {
  const widgets::MethodTrace trace;
  close();
}

void TProcPeriodo::fprocessar() {
  const widgets::MethodTrace trace;
  // Calls the button's method directly, so both ways of starting a run behave alike.
  fprocesar();
}

std::unique_ptr<widgets::TForm> makeTProcPeriodo(QWidget* owner) { return std::make_unique<TProcPeriodo>(owner); }

} // namespace processing
