/*
 * Builds the installer's window and runs its two modes, the full installation and the clock
 * drivers alone. The constructor builds the form, and the header bar's items are bound by name to
 * the methods that start a mode, show the help or close the window. Both modes begin in startMode,
 * which clears away what an earlier run left on show and settles the paths, and both end in
 * installDrivers. Problems met on the way are gathered in a Report and told in one message at the
 * end. The full installation also reads and rewrites CDESTINO, the destination folder, which
 * outlives the call.
 */
#include "installer/windows/instalador.h"

#include "clocks/drivers.h"
#include "installer/install.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "widgets/headerbar.h"
#include "widgets/statustext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <filesystem>

namespace installer {

namespace fs = std::filesystem;

namespace {

const QString kAviso = QStringLiteral("Aviso ");
const QString kConfirm = QStringLiteral(" Confirme para efectuar ");

// Reads the bytes as UTF-8, as fromStdString does, so accented text must reach this point in that
// encoding.
QString q(const std::string& s) { return QString::fromStdString(s); }

enum class Picture { Box, Chip, Help, Exit };

// The pictures are drawn on a 32-unit square, so they stay sharp at the
// header bar's size and at the icon's.
void drawPicture(QPainter& p, Picture picture) {
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(38, 70, 115);
  // The pen is measured in units of the 32-unit square and grows with the painter's scale: 1.6
  // units become 3.2 pixels on a 64-pixel icon.
  p.setPen(QPen(ink, 1.6));
  switch (picture) {
  case Picture::Box: {
    p.setBrush(QColor(214, 178, 120));
    QPainterPath box;
    box.addRect(QRectF(6, 14, 20, 14));
    p.drawPath(box);
    p.drawLine(QPointF(6, 14), QPointF(10, 9));
    p.drawLine(QPointF(26, 14), QPointF(22, 9));
    // Drawn after the box so that it covers the box's upper edge: the tip at y = 18 lies 4 units
    // below the edge at y = 14, which makes the arrow seem to enter.
    p.setBrush(QColor(46, 140, 72));
    QPainterPath arrow;
    arrow.moveTo(13, 2);
    arrow.lineTo(19, 2);
    arrow.lineTo(19, 10);
    arrow.lineTo(23, 10);
    arrow.lineTo(16, 18);
    arrow.lineTo(9, 10);
    arrow.lineTo(13, 10);
    arrow.closeSubpath();
    p.drawPath(arrow);
    break;
  }
  case Picture::Chip:
    p.setBrush(QColor(70, 78, 90));
    p.drawRoundedRect(QRectF(8, 8, 16, 16), 2, 2);
    for (int k = 0; k < 4; ++k) {
      // The pins sit at 10.5, 14.2, 17.9 and 21.6, inside the body's span of 8 to 24. Each pass
      // draws one pin on all four sides.
      const double at = 10.5 + k * 3.7;
      p.drawLine(QPointF(at, 3), QPointF(at, 8));
      p.drawLine(QPointF(at, 24), QPointF(at, 29));
      p.drawLine(QPointF(3, at), QPointF(8, at));
      p.drawLine(QPointF(24, at), QPointF(29, at));
    }
    break;
  case Picture::Help: {
    p.setBrush(QColor(70, 130, 200));
    p.drawEllipse(QRectF(3, 3, 26, 26));
    QFont font = p.font();
    font.setBold(true);
    // Pixels rather than points: a point size would also depend on the resolution of the device,
    // and the mark would no longer fit its circle at every scale.
    font.setPixelSize(20);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("?"));
    break;
  }
  // The arrow is declared without braces around the case, which compiles only while this is the
  // last label. A case added below would jump past its construction, so it would need braces here
  // first.
  case Picture::Exit:
    p.setBrush(QColor(150, 92, 60));
    p.drawRect(QRectF(6, 3, 14, 26));
    p.setBrush(QColor(190, 50, 45));
    QPainterPath arrow;
    arrow.moveTo(14, 14);
    arrow.lineTo(22, 14);
    arrow.lineTo(22, 9);
    arrow.lineTo(30, 16);
    arrow.lineTo(22, 23);
    arrow.lineTo(22, 18);
    arrow.lineTo(14, 18);
    arrow.closeSubpath();
    p.drawPath(arrow);
    break;
  }
}

// Draws the picture anew for each size instead of stretching one pixmap; at 48 pixels, for
// example, the painter scales by 1.5.
QIcon pictureIcon(Picture picture) {
  QIcon icon;
  for (int side : {16, 32, 48, 64}) {
    QPixmap pixmap(side, side);
    // A new pixmap holds undefined pixels, so it must be cleared before the picture is drawn over
    // it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.scale(side / 32.0, side / 32.0);
    drawPicture(p, picture);
    // The painter has to let go of the pixmap before the icon takes it.
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// The window's background: a sand-coloured ground with a faint box going
// down into it, the installer's own sign.
class Backdrop : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient ground(0, 0, width(), height());
    ground.setColorAt(0, QColor(244, 238, 224));
    ground.setColorAt(1, QColor(205, 214, 196));
    p.fillRect(rect(), ground);
    // The sign takes 55% of the shorter side. On a ground of 720 by 500 it is 275 pixels wide and
    // starts at (431.25, 211.25), which leaves a margin of 13.75 pixels to the right and below.
    const double side = std::min(width(), height()) * 0.55;
    // With a shorter side of 58 pixels or less the sign would fall under its 32-unit size, and
    // only the ground is painted.
    if (side < 32) return;
    // Set after the ground is filled, so that only the sign is faint.
    p.setOpacity(0.12);
    // Moved before scaling, because the offset is in widget pixels; after the scale it would be
    // multiplied too.
    p.translate(width() - side * 1.05, height() - side * 1.05);
    p.scale(side / 32.0, side / 32.0);
    drawPicture(p, Picture::Box);
  }
};

// The registration tool: the one beside the installer (the installation
// medium carries one), else the one the search path finds.
QString registrationTool() {
  const QFileInfo beside(QCoreApplication::applicationDirPath() + QStringLiteral("/regsvr32"));
  // A file of that name without execute permission is passed over as well, and the search path
  // decides.
  if (beside.isFile() && beside.isExecutable()) return beside.absoluteFilePath();
  return QStringLiteral("regsvr32");
}

// The end both modes share: the clock component into the system folder, the
// program's fixed work folders, the registration started and left to show
// its own outcome.
void installDrivers(const fs::path& source, const platform::PathMap& paths, const fs::path& systemFolder,
                    Report& report, const std::function<void()>& step) {
  // A system folder that cannot be made does not end the work: the copying is still called, with
  // an empty path in the folder's place, and the steps after it still run.
  const bool systemThere = makeFolder(systemFolder, report);
  copyDriverFiles(source, systemThere ? systemFolder : fs::path(), report, step);
  // These are Windows-style paths, which the path map turns into folders of this machine. One that
  // fails is noted with its reason and the loop goes on to the next.
  for (const char* folder : {"C:\\velmora\\temp", "C:\\velmora\\export"}) {
    QString why;
    if (!paths.ensureFolder(QString::fromLatin1(folder), &why))
      report.foldersNotCreated.push_back({folder, why.toStdString()});
  }
  // The tool by the path of the one the medium carries, the command line
  // otherwise as it stands.
  QStringList command = QString::fromLatin1(kRegistrationCommand).split(QLatin1Char(' '));
  // The first word of the split command is the tool's name. It is replaced by the path found, and
  // takeFirst then leaves only the arguments in the list. The split is at every blank, so an
  // argument cannot contain one.
  command.front() = registrationTool();
  const QString program = command.takeFirst();
  // The tool runs on its own, so only a failure to start it can be noted here; how the
  // registration itself ended is not known to the report.
  if (!platform::system().startDetached(program, command, q(source.string()))) report.registrationNotStarted = true;
}

} // namespace

QIcon installerIcon() { return pictureIcon(Picture::Box); }

QString FolderBrowser::browse(QWidget* parent, const QString& start) const {
  return platform::dialogs().browseFolderWithNote(parent, title, note, start);
}

Instalador_Velmora::Instalador_Velmora(QWidget* parent) : TForm(parent) { CreateForm(); }

// Creates the widgets from top to bottom: header bar, progress, password note and help on the
// backdrop, then the status bar below it. The parts that belong to a run or to the help are
// created hidden, and the methods only show and hide them.
void Instalador_Velmora::CreateForm() {
  const widgets::MethodTrace trace;
  // The method can also be invoked by name, and a second call would build a second set of widgets.
  // The header bar is the sign that the form exists already.
  if (oHeader1_) return;
  setWindowTitle(QStringLiteral("Instalador_Velmora"));
  resize(720, 560);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* backdrop = new Backdrop(this);
  outer->addWidget(backdrop, 1);
  auto* column = new QVBoxLayout(backdrop);
  column->setContentsMargins(0, 0, 0, 8);

  auto* headerFrame = new QFrame(backdrop);
  headerFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  // Without a ground of its own the frame would let the backdrop's gradient show through.
  headerFrame->setAutoFillBackground(true);
  auto* headerRow = new QVBoxLayout(headerFrame);
  headerRow->setContentsMargins(1, 1, 1, 1);
  oHeader1_ = new widgets::HeaderBar(headerFrame);
  oHeader1_->setObjectName(QStringLiteral("oHeader1"));
  oHeader1_->setToolTip(QStringLiteral("Salir del Sistema "));
  headerRow->addWidget(oHeader1_);
  column->addWidget(headerFrame);

  struct Item {
    Picture picture;
    const char* caption;
    const char* tip;
    const char* method;
  };
  // The last column names the method bound to the item. It is plain text, which the compiler does
  // not check against the class, so renaming a method means changing it here too.
  static const Item items[] = {
      {Picture::Box, "Instalacion Completa", "Instalacion Completa en el Computador  Principal", "instalar"},
      {Picture::Chip, "Instalar Drivers", "Instalacion de Drivers  en Computador  Auxiliar", "fdrivers"},
      {Picture::Help, "Ayuda ", nullptr, "fverayuda"},
      {Picture::Exit, "Salir ", nullptr, "fsalida"},
  };
  for (const Item& item : items) {
    const int k = oHeader1_->addItem(pictureIcon(item.picture), QString::fromLatin1(item.caption));
    if (item.tip) oHeader1_->setItemToolTip(k, QString::fromLatin1(item.tip));
    bind(oHeader1_, k, item.method);
  }

  oLabel1_ = new QLabel(QStringLiteral("Copiando Archivos ......"), backdrop);
  oLabel1_->setObjectName(QStringLiteral("oLabel1"));
  oProgressBar1_ = new QProgressBar(backdrop);
  oProgressBar1_->setObjectName(QStringLiteral("oProgressBar1"));
  auto* progress = new QVBoxLayout;
  progress->setContentsMargins(24, 16, 24, 0);
  progress->addWidget(oLabel1_);
  progress->addWidget(oProgressBar1_);
  column->addLayout(progress);
  // Label and bar are seen only while a mode is copying.
  oLabel1_->hide();
  oProgressBar1_->hide();

  passwordNote_ = new QLabel(backdrop);
  passwordNote_->setObjectName(QStringLiteral("passwordNote"));
  passwordNote_->setWordWrap(true);
  // Lets the person select the password with the mouse and copy it.
  passwordNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  passwordNote_->setFrameStyle(QFrame::StyledPanel);
  passwordNote_->setAutoFillBackground(true);
  passwordNote_->setMargin(8);
  passwordNote_->hide();
  auto* note = new QVBoxLayout;
  note->setContentsMargins(24, 8, 24, 0);
  note->addWidget(passwordNote_);
  column->addLayout(note);

  oAyuda1_ = new QGroupBox(QStringLiteral("Ayuda "), backdrop);
  oAyuda1_->setObjectName(QStringLiteral("oAyuda1"));
  auto* help = new QVBoxLayout(oAyuda1_);
  oAyuda_ = new QPlainTextEdit(oAyuda1_);
  oAyuda_->setObjectName(QStringLiteral("oAyuda"));
  oAyuda_->setReadOnly(true);
  oAyuda_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  oAyuda_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The help keeps its own line breaks, and the fixed-width font set below keeps its columns
  // aligned.
  oAyuda_->setLineWrapMode(QPlainTextEdit::NoWrap);
  oAyuda_->setFont(QFont(QStringLiteral("Liberation Mono"), 9));
  help->addWidget(oAyuda_);
  auto* helpRow = new QVBoxLayout;
  helpRow->setContentsMargins(16, 12, 16, 0);
  helpRow->addWidget(oAyuda1_);
  column->addLayout(helpRow, 1);
  oAyuda_->hide();
  oAyuda1_->hide();
  // While the help is hidden this takes up the spare height and keeps the header bar at the top.
  // Once the help is shown, its row gets the room, being the one with a stretch factor.
  column->addStretch();

  oStatusBar1_ = new QStatusBar(this);
  oStatusBar1_->setObjectName(QStringLiteral("oStatusBar1"));
  oStatusBar1_->setSizeGripEnabled(false);
  statusLabel_ =
      new widgets::StatusText(QStringLiteral("Sistema Instalador de Control de  Asistencia  "), oStatusBar1_);
  oStatusBar1_->addWidget(statusLabel_, 1);
  outer->addWidget(oStatusBar1_);
  // Comes after the memo has been created, since it writes into it.
  fcargaayuda();
}

void Instalador_Velmora::fcargaayuda() {
  const widgets::MethodTrace trace;
  // The memo shows lines, not line ends: the CR of each CR LF would show as
  // a stray mark.
  QString text = q(helpText());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // A closing line end would show as an empty last line.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  oAyuda_->setPlainText(text);
}

// Both need showing: the memo was hidden on its own in CreateForm, so showing the group alone
// would not bring it back. A mode that starts later hides only the group.
void Instalador_Velmora::fverayuda() {
  const widgets::MethodTrace trace;
  oAyuda1_->show();
  oAyuda_->show();
}

void Instalador_Velmora::fsalida() {
  const widgets::MethodTrace trace;
  close();
}

namespace {

// What a mode settles once, before its first dialog. A later change of the current directory
// therefore does not move the source of the copying.
struct ModeStart {
  fs::path source;
  platform::PathMap paths;
  fs::path systemFolder;
};

ModeStart startMode(QGroupBox* help, QLabel* note) {
  help->hide();
  note->clear();
  note->hide();
  platform::PathMap paths(platform::Settings().cRoot().toStdString());
  // Asked for before the map is moved into the result below; afterwards the map must not be used.
  fs::path systemFolder = paths.systemFolder();
  return {fs::path(QDir::currentPath().toStdString()), std::move(paths), std::move(systemFolder)};
}

} // namespace

// Goes through three dialogs, then copies: it offers to create a missing destination, lets the
// person pick another folder, and asks for confirmation. Then come the program files and the
// drivers, both with the same report and the same progress step.
void Instalador_Velmora::instalar() {
  const widgets::MethodTrace trace;
  const ModeStart start = startMode(oAyuda1_, passwordNote_);
  Report report;

  auto destination = start.paths.map(q(CDESTINO));
  // The destination is empty when CDESTINO has no place on this machine. Answering no to the
  // question does not end the installation, as the folder dialog still follows.
  if (!destination || !fs::is_directory(*destination)) {
    if (platform::dialogs().question(this, QStringLiteral("Desea Generarlo ?"),
                                     QStringLiteral("El Directorio ") + q(CDESTINO) + QStringLiteral("No existe "))) {
      // With its parents: "C:\asistencia" for the default folder, and every
      // level of a folder typed deeper than that.
      if (destination) makeFolder(*destination, report);
    }
  }
  // Looked at again because the person may have declined or the folder may not have been made. The
  // dialog needs a start that exists, so it falls back to the root of the C: drive.
  const bool there = destination && fs::is_directory(*destination);
  const QString chosen =
      oCarpetadestino_.browse(this, platform::displayPath(there ? *destination : start.paths.cRoot()));
  // Cancelling the folder dialog keeps the destination as it stood; it is the next question that
  // can stop the installation.
  if (!chosen.isEmpty()) CDESTINO = chosen.toStdString();
  if (!platform::dialogs().question(this, kConfirm,
                                    QStringLiteral("Desea Copiar los Archivoa al Directorio ") + q(CDESTINO) +
                                        QStringLiteral("?")))
    return;

  TForm::Busy busy(*this, {oHeader1_});
  // One range for both file lists, since the same step is handed to both copying calls.
  oProgressBar1_->setRange(0, static_cast<int>(kProgramFiles.size() + clocks::kDriverFiles.size()));
  oProgressBar1_->setValue(0);
  oProgressBar1_->show();
  oLabel1_->show();
  // The copying runs on the window's own thread, so the bar would not be redrawn before the method
  // returned unless painting is given its turn here and in each step.
  widgets::keepPainted();
  const auto step = [this] {
    oProgressBar1_->setValue(oProgressBar1_->value() + 1);
    widgets::keepPainted();
  };

  fs::path target;
  // Mapped again, as the folder dialog may have changed CDESTINO. If the folder cannot be mapped
  // or made, the target stays empty and the report carries the reason.
  destination = start.paths.map(q(CDESTINO));
  if (!destination)
    report.foldersNotCreated.push_back({CDESTINO, "no es una carpeta de este equipo"});
  else if (makeFolder(*destination, report))
    target = *destination;
  const platform::Settings settings;
  AdminPassword admin{settings.cipherKey().toStdString(), std::nullopt};
  // Stays without a value when the settings hold no password, which is a different thing from
  // holding an empty one.
  if (const auto given = settings.adminPassword()) admin.given = given->toStdString();
  copyProgramFiles(start.source, target, admin, report, step);
  installDrivers(start.source, start.paths, start.systemFolder, report, step);

  oProgressBar1_->hide();
  oLabel1_->hide();
  // The busy state ends before the messages, so they open over a window that is back in use.
  busy.done();
  if (report.failed()) platform::dialogs().information(this, kAviso, q(failureText(report)));
  // Shown even if parts of the installation failed, because the failure message does not stand in
  // for it.
  if (report.generatedPassword) {
    // Both values go into one arg call, which fills the places in a single pass. With two chained
    // calls, a "%2" inside the first value would be replaced as well.
    passwordNote_->setText(QStringLiteral("Operador: %1   Contraseña: %2\nAnótela: no se volverá a mostrar.")
                               .arg(q(report.adminCode), q(*report.generatedPassword)));
    passwordNote_->show();
  }
}

// Asks first, so declining changes nothing on the disk. The rest is the tail of the full
// installation, with the bar counting the driver files alone.
void Instalador_Velmora::fdrivers() {
  const widgets::MethodTrace trace;
  const ModeStart start = startMode(oAyuda1_, passwordNote_);
  if (!platform::dialogs().question(this, kConfirm,
                                    QStringLiteral("Desea Instalar los Drivers del Equipo en Este Computador?")))
    return;

  TForm::Busy busy(*this, {oHeader1_});
  oProgressBar1_->setRange(0, static_cast<int>(clocks::kDriverFiles.size()));
  oProgressBar1_->setValue(0);
  oProgressBar1_->show();
  oLabel1_->show();
  widgets::keepPainted();
  Report report;
  installDrivers(start.source, start.paths, start.systemFolder, report, [this] {
    oProgressBar1_->setValue(oProgressBar1_->value() + 1);
    widgets::keepPainted();
  });
  oProgressBar1_->hide();
  oLabel1_->hide();
  busy.done();
  if (report.failed()) platform::dialogs().information(this, kAviso, q(failureText(report)));
}

} // namespace installer
