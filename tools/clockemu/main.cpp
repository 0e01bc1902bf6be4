// clockemu: an emulated time clock on the network and on a "USB" socket,
// with a control socket that takes the commands of commands.h.

#include "commands.h"
#include "emulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Written by onSignal and read by the notifier in main. It is global because a signal handler gets
// no argument to carry it; both ends stay -1 until main makes the pair.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  // A handler may only call async-signal-safe functions, which write() is and Qt's quit() is not.
  // One byte of any value is enough to wake the notifier.
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

// A success carries its value under "result", a failure its message under "error". The compact
// form holds no line breaks, so the one added marks the end of the reply for a client that reads
// by line.
QByteArray reply(bool ok, const QJsonValue& value) {
  QJsonObject o{{QStringLiteral("ok"), ok}};
  o.insert(ok ? QStringLiteral("result") : QStringLiteral("error"), value);
  return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// One command per line: a JSON list of words, or words separated by blanks.
QByteArray runLine(clockemu::Emulator& emu, const QByteArray& line, bool& quit) {
  try {
    QStringList words;
    // A leading bracket picks the JSON form, which can carry blanks inside a word: ["a b","c"] is
    // two words. Both quit and ["quit"] become the same one-word list.
    if (line.trimmed().startsWith('[')) {
      const QJsonDocument doc = QJsonDocument::fromJson(line);
      if (!doc.isArray()) throw std::invalid_argument("not a JSON list of words");
      for (const auto& w : doc.array()) {
        if (!w.isString()) throw std::invalid_argument("not a JSON list of words");
        words << w.toString();
      }
    } else {
      words = clockemu::splitWords(QString::fromUtf8(line));
    }
    // Handled here and not by runCommand, since the caller must send the reply first and then stop
    // the event loop.
    if (words == QStringList{QStringLiteral("quit")}) {
      quit = true;
      return reply(true, QJsonValue());
    }
    return reply(true, clockemu::runCommand(emu, words));
  } catch (const std::exception& e) {
    return reply(false, QString::fromStdString(e.what()));
  }
}

} // namespace

// Returns 2 for a bad port or a --next-free that does not fit the address, 1 when the emulator or
// the control socket cannot start, else the event loop's result.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("clockemu"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "An emulated time clock: it keeps users, cards, fingerprint templates, the attendance log and the "
      "clock's time in a state file and answers the clock component over TCP (port 4370) and a local "
      "\"USB\" socket."));
  parser.addHelpOption();
  const QCommandLineOption state({QStringLiteral("s"), QStringLiteral("state")},
                                 QStringLiteral("State file (created when missing)."), QStringLiteral("file"));
  const QCommandLineOption listen({QStringLiteral("l"), QStringLiteral("listen")},
                                  QStringLiteral("Dotted IPv4 address[:port] of the network link."),
                                  QStringLiteral("address"));
  const QCommandLineOption nextFree(QStringLiteral("next-free"),
                                    QStringLiteral("When the 127.x.y.z address is taken, listen on the next free one "
                                                   "after it (the ready line tells which)."));
  const QCommandLineOption usb({QStringLiteral("u"), QStringLiteral("usb-folder")},
                               QStringLiteral("Folder of the USB socket usb<machine>.sock."), QStringLiteral("folder"));
  const QCommandLineOption machine({QStringLiteral("m"), QStringLiteral("machine")},
                                   QStringLiteral("Machine number (overrides the state file)."), QStringLiteral("n"));
  const QCommandLineOption serial(QStringLiteral("serial"), QStringLiteral("Serial number (overrides the state file)."),
                                  QStringLiteral("text"));
  const QCommandLineOption plain(QStringLiteral("plain"), QStringLiteral("A clock without the SSR_ calls."));
  const QCommandLineOption tft(QStringLiteral("tft"), QStringLiteral("A clock with the SSR_ calls."));
  const QCommandLineOption control({QStringLiteral("c"), QStringLiteral("control")},
                                   QStringLiteral("Control socket for commands (clockemu-ctl)."),
                                   QStringLiteral("socket"));
  const QCommandLineOption maxSessions(QStringLiteral("max-sessions"),
                                       QStringLiteral("Sessions served at once (0: no limit)."), QStringLiteral("n"),
                                       QStringLiteral("0"));
  parser.addOptions({state, listen, nextFree, usb, machine, serial, plain, tft, control, maxSessions});
  parser.process(app);

  clockemu::Emulator::Options options;
  options.stateFile = parser.value(state);
  if (parser.isSet(listen)) {
    const QString text = parser.value(listen);
    const qsizetype colon = text.indexOf(u':');
    options.address = colon < 0 ? text : text.left(colon);
    if (colon >= 0) {
      bool ok = false;
      const uint port = text.mid(colon + 1).toUInt(&ok);
      if (!ok || port == 0 || port > 65535) {
        std::fprintf(stderr, "clockemu: bad port in %s\n", qPrintable(text));
        return 2;
      }
      options.port = static_cast<quint16>(port);
    }
  }
  if (parser.isSet(nextFree)) {
    // Beyond 127/8 the following addresses are other hosts' to answer.
    if (!options.address.startsWith(QStringLiteral("127."))) {
      std::fprintf(stderr, "clockemu: --next-free needs a 127.x.y.z address in --listen\n");
      return 2;
    }
    options.nextAddresses = 250;
  }
  // Made absolute so that the path in the ready line holds for a program started in another
  // folder.
  if (parser.isSet(usb)) options.usbFolder = QFileInfo(parser.value(usb)).absoluteFilePath();
  if (parser.isSet(machine)) options.machine = parser.value(machine).toInt();
  if (parser.isSet(serial)) options.serial = parser.value(serial);
  // With neither option the value in the state stands; with both, tft is set last and wins.
  if (parser.isSet(plain)) options.tft = false;
  if (parser.isSet(tft)) options.tft = true;
  options.maxSessions = parser.value(maxSessions).toInt();

  std::unique_ptr<clockemu::Emulator> emu;
  try {
    emu = std::make_unique<clockemu::Emulator>(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "clockemu: %s\n", e.what());
    return 1;
  }

  QLocalServer controlServer;
  if (parser.isSet(control)) {
    const QString path = QFileInfo(parser.value(control)).absoluteFilePath();
    QLocalSocket probe;
    probe.connectToServer(path);
    // removeServer below would take the socket file from an emulator still using it, so a live one
    // is looked for first. Returning from here still shuts this clock down through emu's
    // destructor.
    if (probe.waitForConnected(500)) {
      std::fprintf(stderr, "clockemu: another emulator answers on %s\n", qPrintable(path));
      return 1;
    }
    QLocalServer::removeServer(path);
    controlServer.setSocketOptions(QLocalServer::UserAccessOption);
    if (!controlServer.listen(path)) {
      std::fprintf(stderr, "clockemu: cannot listen on %s: %s\n", qPrintable(path),
                   qPrintable(controlServer.errorString()));
      return 1;
    }
    QObject::connect(&controlServer, &QLocalServer::newConnection, [&] {
      while (QLocalSocket* s = controlServer.nextPendingConnection()) {
        QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QLocalSocket::readyRead, s, [s, &emu, &app] {
          // A line that has come in only partly stays buffered until its end arrives; several at
          // once are answered in order.
          while (s->canReadLine()) {
            bool quit = false;
            s->write(runLine(*emu, s->readLine(), quit));
            if (quit) {
              // quit() ends the event loop that would have sent the buffered reply, so it is
              // pushed out first.
              s->flush();
              app.quit();
            }
          }
        });
      }
    });
  }

  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // Installed only once the pair exists, so onSignal has a real descriptor to write to. The byte
    // makes quit() run in the event loop, and the emulator then ends through emu.reset() below.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
  }

  // Printed only when the requested links listen, so a program that starts the emulator can wait
  // for this line. The address comes from emu because --next-free may have moved it, and the flush
  // below is needed since output to a pipe is buffered.
  std::printf("clockemu ready: machine %d%s%s\n", emu->state().identity.machine,
              emu->address().isEmpty() ? "" : qPrintable(QStringLiteral(", net %1:%2").arg(emu->address()).arg(options.port)),
              emu->usbSocket().isEmpty() ? "" : qPrintable(QStringLiteral(", usb %1").arg(emu->usbSocket())));
  std::fflush(stdout);
  const int rc = QCoreApplication::exec();
  // Ends the sessions and writes the state file while the QCoreApplication still exists.
  emu.reset();
  return rc;
}
