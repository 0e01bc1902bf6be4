/*
 * Turns the in-use refusal of a table into a notice and a false result, while every other
 * exception passes on to the caller unchanged.
 */
#include "widgets/tablestep.h"

#include "dbf/error.h"
#include "platform/errorsys.h"

#include <QFileInfo>

namespace widgets {

bool tableStep(const std::function<void()>& step, const QString& table) {
  try {
    step();
    return true;
  } catch (const dbf::Error& e) {
    if (e.kind() != dbf::ErrorKind::InUse) throw;
    platform::showTableInUse(table.isEmpty() ? QFileInfo(QString::fromStdString(e.path())).completeBaseName() : table);
    return false;
  }
}

} // namespace widgets
