/*
 * Opens a TCP connection to a clock, checking the address and port before any socket exists. The
 * caller blocks until the link is up or the timeout passes, and then owns the returned device.
 */
#include "clockkeeper/links.h"

#include <QHostAddress>
#include <QStringList>
#include <QTcpSocket>

namespace clockkeeper {

bool isDottedIpv4(const QString& address) {
  const QStringList parts = address.split(u'.');
  if (parts.size() != 4) return false;
  for (const QString& p : parts) {
    // Three digits at most keep toInt from overflowing; "1..2.3" fails here on its empty part.
    if (p.isEmpty() || p.size() > 3) return false;
    for (const QChar c : p)
      if (c < u'0' || c > u'9') return false;
    if (p.toInt() > 255) return false;
  }
  return true;
}

std::unique_ptr<QIODevice> openNetLink(const QString& address, int port, int timeoutMs, QString* why) {
  if (!isDottedIpv4(address)) {
    if (why) *why = QStringLiteral("direccion IP no valida: \"%1\"").arg(address);
    return nullptr;
  }
  // Checked before the cast below, which would turn 65536 into port 0.
  if (port <= 0 || port > 65535) {
    if (why) *why = QStringLiteral("puerto no valido: %1").arg(port);
    return nullptr;
  }
  auto socket = std::make_unique<QTcpSocket>();
  // A QHostAddress, never a host name: the connection is made without any
  // look-up.
  socket->connectToHost(QHostAddress(address), static_cast<quint16>(port));
  if (!socket->waitForConnected(timeoutMs)) {
    if (why) *why = QStringLiteral("%1:%2: %3").arg(address).arg(port).arg(socket->errorString());
    socket->abort();
    return nullptr;
  }
  // Sends small frames at once instead of holding them back to fill a packet.
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  return socket;
}

} // namespace clockkeeper
