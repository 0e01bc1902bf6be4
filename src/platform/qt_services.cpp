#include "platform/services.h"

#include "platform/previewwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QStorageInfo>
#include <QSysInfo>

#include <unistd.h>

namespace platform {
namespace {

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
    box.exec();
  }
  bool question(QWidget* parent, const QString& title, const QString& text) override {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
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
  void preview(QWidget* parent, const QString& title, const std::function<void(QPrinter&)>& paint) override {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter* p) { paint(*p); });
    dialog.exec();
  }
  void preview(QWidget* parent, const QString& title, const PrintDocument& document) override {
    PreviewWindow window(document, title, parent);
    window.exec();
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

Services& services() {
  static Services current = qtServices();
  return current;
}

void setServices(Services s) { services() = std::move(s); }

} // namespace platform
