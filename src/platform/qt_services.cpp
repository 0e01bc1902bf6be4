/*
 * Puts the real desktop behind the platform's service interfaces: Qt dialogs, the system clock,
 * timer intervals as asked for, and facts read from the machine. qtServices() builds a fresh set
 * of the four, while services() holds the one set in use and setServices() replaces its contents
 * in place, so the next call through services() sees the new ones. The dialogs block their caller
 * until answered, except showPreview(), which returns at once and leaves a window that deletes
 * itself on closing. printerSetup() passes its result on through the chosen printer's name, not
 * through an object.
 */
#include "platform/services.h"

#include "platform/previewwindow.h"
#include "platform/printdocument.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QStorageInfo>
#include <QStyle>
#include <QSysInfo>

#include <unistd.h>

namespace platform {
namespace {

// The window frame writes the title and cuts what does not fit, while a
// message box sizes itself for its message alone: a short message under a
// long title lost the middle of the title. A strut across the box keeps it as
// wide as its title in the frame's bold type, with room beside it for the
// frame's icon and buttons.
void widenForTitle(QMessageBox& box) {
  // The strut relies on QMessageBox laying itself out in a grid. With another layout the box keeps
  // its own width and still works.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  QFont frameType = box.font();
  frameType.setBold(true);
  // The allowance is four title bar heights: with a 24-pixel bar, a title 300 pixels wide asks for
  // 300 + 96 = 396.
  const int frameControls = 4 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  const int wanted = QFontMetrics(frameType).horizontalAdvance(box.windowTitle()) + frameControls;
  // The spacer has no height and goes in a new row under the last, spanning every column, so it
  // sets a least width without moving the text or buttons. The layout takes ownership of it.
  grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

class QtDialogs final : public Dialogs {
public:
  void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) override {
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case MessageKind::Information: icon = QMessageBox::Information; break;
    case MessageKind::Warning: icon = QMessageBox::Warning; break;
    case MessageKind::Plain: icon = QMessageBox::NoIcon; break;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    widenForTitle(box);
    box.exec();
  }
  bool question(QWidget* parent, const QString& title, const QString& text) override {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Pressing Enter without reading must not agree to anything. Closing the box also gives No,
    // the only button Qt can take as its escape button, so the result is false.
    box.setDefaultButton(QMessageBox::No);
    widenForTitle(box);
    return box.exec() == QMessageBox::Yes;
  }
  QString openFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter) override {
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
  }
  QString saveFile(QWidget* parent, const QString& title, const QString& suggested, const QString& filter) override {
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
  }
  QString openPicture(QWidget* parent, const QString& title, const QString& folder) override {
    return QFileDialog::getOpenFileName(parent, title, folder,
                                        QStringLiteral("Imágenes (*.jpg *.jpeg *.bmp *.png);;Todos (*)"));
  }
  QString browseFolder(QWidget* parent, const QString& title, const QString& start) override {
    return QFileDialog::getExistingDirectory(parent, title, start);
  }
  // Qt's own dialog, which has an edit box for the folder, so that the note
  // can stand as that box's label.
  QString browseFolderWithNote(QWidget* parent, const QString& title, const QString& note,
                               const QString& start) override {
    QFileDialog dialog(parent, title, start);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setLabelText(QFileDialog::FileName, note);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
  }
  void preview(QWidget* parent, const QString& title, const std::function<void(QPrinter&)>& paint) override {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    // Qt emits this each time the preview needs its pages again, for instance after a change of
    // orientation, so `paint` may run several times and has to draw from the first page each time.
    // Capturing by reference holds because exec() ends before `paint` goes out of scope.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter* p) { paint(*p); });
    dialog.exec();
  }
  void preview(QWidget* parent, const QString& title, const PrintDocument& document) override {
    // The window keeps only a reference to the document, which is enough here because the window
    // is gone before this call returns.
    PreviewWindow window(document, title, parent);
    window.exec();
  }
  bool printerSetup(QWidget* parent, const QString& title) override {
    QPrinter printer(QPrinter::HighResolution);
    if (!chosenPrinter().isEmpty()) printer.setPrinterName(chosenPrinter());
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Stored only on acceptance, so cancelling leaves the earlier choice standing.
    setChosenPrinter(printer.printerName());
    return true;
  }
  void showPreview(QWidget* parent, const QString& title, std::shared_ptr<const PrintDocument> document) override {
    // The window's reference is taken before the pointer is moved into keep(). Moving a shared_ptr
    // hands over ownership and leaves the document where it is, so the reference stays good. The
    // document must not be null.
    auto* window = new PreviewWindow(*document, title, parent);
    window->keep(std::move(document));
    // No caller holds this window, so closing it has to delete it, which also releases its share
    // of the document.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::NonModal);
    window->show();
  }
};

class QtClock final : public Clock {
public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class QtTimers final : public Timers {
public:
  int interval(int requestedMs) const override { return requestedMs; }
};

class QtSystem final : public System {
public:
  SystemFacts facts() const override {
    SystemFacts f;
    f.osName = QSysInfo::prettyProductName();
    f.computerName = QSysInfo::machineHostName();
    f.userName = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
    f.freeDiskBytes = static_cast<std::uint64_t>(QStorageInfo(QDir::currentPath()).bytesAvailable());
    // sysconf() answers -1 when it can't tell, so both values are checked before the unsigned
    // casts, and the field otherwise stays 0. For example, 262144 pages of 4096 bytes give 1 GiB.
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) f.freeMemoryBytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
    return f;
  }
  bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override {
    return QProcess::startDetached(program, arguments, workingFolder);
  }
};

} // namespace

Services qtServices() {
  return {std::make_shared<QtDialogs>(), std::make_shared<QtClock>(), std::make_shared<QtTimers>(),
          std::make_shared<QtSystem>()};
}

// The set is built on the first call, so code running before main() can use it too.
Services& services() {
  static Services current = qtServices();
  return current;
}

// Assigns into the shared set, so a reference taken earlier from dialogs() or clock() lasts only
// while someone still holds the old object.
void setServices(Services s) { services() = std::move(s); }

} // namespace platform
