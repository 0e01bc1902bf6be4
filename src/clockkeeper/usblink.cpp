/*
 * Opens the link to a USB clock as a local socket, whose path is derived from the folder and the
 * machine number, and hands the connected socket to the caller, who owns it.
 */
#include "clockkeeper/links.h"
#include "clockkeeper/protocol.h"

#include <QLocalSocket>

namespace clockkeeper {

std::unique_ptr<QIODevice> openUsbLink(const QString& folder, int machine, int timeoutMs, QString* why) {
  if (machine < 1 || machine > 255) {
    if (why) *why = QStringLiteral("numero de maquina no valido: %1").arg(machine);
    return nullptr;
  }
  if (folder.isEmpty()) {
    if (why) *why = QStringLiteral("no hay carpeta de enlaces USB");
    return nullptr;
  }
  const QString path = clockproto::usbSocketPath(folder, machine);
  auto socket = std::make_unique<QLocalSocket>();
  socket->connectToServer(path);
  if (!socket->waitForConnected(timeoutMs)) {
    // The error text is taken before abort(), which may change the socket's state.
    if (why) *why = QStringLiteral("%1: %2").arg(path, socket->errorString());
    socket->abort();
    return nullptr;
  }
  return socket;
}

} // namespace clockkeeper
