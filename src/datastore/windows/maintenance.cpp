/*
 * Tells the operator in an "Aviso " why a job failed, reading the exception's text as local 8-bit.
 */
#include "datastore/windows/maintenance.h"

#include "platform/services.h"

namespace datastore {

void MaintenanceForm::tellFailure(const std::exception& failure) {
  platform::dialogs().information(
      this, QStringLiteral("Aviso "),
      QStringLiteral("El proceso no termino: %1").arg(QString::fromLocal8Bit(failure.what())));
}

} // namespace datastore
