#pragma once

#include <QString>

#include <memory>

class QIODevice;

// Opening the two links to a clock. Each waits up to the timeout for the
// connection and returns it open, or nothing with the reason in `why`.
namespace clockkeeper {

// tcpcomm.dll: TCP to a clock's dotted IPv4 address ("192.168.1.201"; no
// names, so nothing is looked up and nothing leaves for a name server).
std::unique_ptr<QIODevice> openNetLink(const QString& address, int port, int timeoutMs, QString* why);

// True for four decimal numbers 0-255 separated by dots, nothing else.
bool isDottedIpv4(const QString& address);

// usbcomm.dll: the local socket that stands for the USB cable of machine n.
std::unique_ptr<QIODevice> openUsbLink(const QString& folder, int machine, int timeoutMs, QString* why);

} // namespace clockkeeper
