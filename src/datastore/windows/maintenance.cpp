#include "datastore/windows/maintenance.h"

#include "dbf/error.h"
#include "platform/errorsys.h"
#include "platform/services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>

namespace datastore {

void MaintenanceForm::keepPainted() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MaintenanceForm::beginBusy() {
  busy_ = true;
  setCommandsEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  keepPainted();
}

void MaintenanceForm::endBusy() {
  QApplication::restoreOverrideCursor();
  setCommandsEnabled(true);
  busy_ = false;
}

void MaintenanceForm::tellFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const dbf::Error& e) {
    if (e.kind() == dbf::ErrorKind::InUse) {
      platform::showTableInUse(QFileInfo(QString::fromStdString(e.path())).completeBaseName());
      return;
    }
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("El proceso no termino: %1").arg(QString::fromStdString(e.what())));
  } catch (const std::exception& e) {
    platform::dialogs().information(this, QStringLiteral("Aviso "),
                                    QStringLiteral("El proceso no termino: %1").arg(QString::fromLocal8Bit(e.what())));
  }
}

void MaintenanceForm::closeEvent(QCloseEvent* event) {
  if (busy_)
    event->ignore();
  else
    widgets::TForm::closeEvent(event);
}

void MaintenanceForm::keyPressEvent(QKeyEvent* event) {
  if (busy_) return;
  widgets::TForm::keyPressEvent(event);
}

void MaintenanceForm::reject() {
  if (!busy_) widgets::TForm::reject();
}

} // namespace datastore
