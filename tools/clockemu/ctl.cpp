// clockemu-ctl SOCKET COMMAND [ARG...]: sends one command to a running
// clockemu and prints its answer; exit code 0 when the command was done.

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <cstdio>

// Exit code 2 means no answer was had (wrong usage, no connection, or a wait that ran out); 1
// means the emulator answered and refused the command.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: clockemu-ctl SOCKET COMMAND [ARG...]\n");
    return 2;
  }
  QLocalSocket socket;
  // A bare name would be taken from the system's socket folder.
  socket.connectToServer(QFileInfo(args[1]).absoluteFilePath());
  if (!socket.waitForConnected(5000)) {
    std::fprintf(stderr, "clockemu-ctl: %s: %s\n", qPrintable(args[1]), qPrintable(socket.errorString()));
    return 2;
  }
  QJsonArray words;
  for (qsizetype i = 2; i < args.size(); ++i) words.append(args[i]);
  // One request is one line: compact JSON holds no raw line break, since one inside a word is
  // escaped, so the '\n' can end it.
  socket.write(QJsonDocument(words).toJson(QJsonDocument::Compact) + '\n');
  QByteArray line;
  while (!line.endsWith('\n')) {
    // An answer may come in pieces, so reading goes on up to the '\n'. Bytes already buffered are
    // taken first, because the wait looks for new data only. The 30 seconds apply to each wait,
    // not to the whole answer.
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(30000)) {
      std::fprintf(stderr, "clockemu-ctl: no answer\n");
      return 2;
    }
    line += socket.readAll();
  }
  // Text that is no JSON object becomes an empty object, so "ok" reads as false and the exit code
  // is 1.
  const QJsonObject answer = QJsonDocument::fromJson(line).object();
  if (!answer.value(QStringLiteral("ok")).toBool()) {
    std::fprintf(stderr, "clockemu-ctl: %s\n", qPrintable(answer.value(QStringLiteral("error")).toString()));
    return 1;
  }
  const QJsonValue result = answer.value(QStringLiteral("result"));
  if (result.isArray() || result.isObject()) {
    const QJsonDocument doc = result.isArray() ? QJsonDocument(result.toArray()) : QJsonDocument(result.toObject());
    std::fputs(doc.toJson(QJsonDocument::Indented).constData(), stdout);
  } else if (result.isString()) {
    std::printf("%s\n", qPrintable(result.toString()));
  } else if (result.isBool()) {
    std::printf("%s\n", result.toBool() ? "true" : "false");
  }
  return 0;
}
