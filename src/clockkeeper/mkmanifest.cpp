// Build step: writes the data parts of the component's installation into the
// folder where the libraries were made, and the manifest that lists them all.
#include "clockkeeper/clock.h"
#include "clockkeeper/manifest.h"
#include "clockkeeper/protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <cstdio>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkmanifest FOLDER\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  // The parts that carry no code: each names itself and what it belongs to,
  // and the manifest pins its bytes like those of the libraries.
  for (const char* name : {"plce.dll", "rscomm.dll", "rscagent.dll"}) {
    const QByteArray stamp = QByteArray("clockkeeper part ") + name + "\nprogid " + clockkeeper::kProgId +
                             "\ninterface " + QByteArray::number(clockkeeper::kInterfaceVersion) + "\nprotocol " +
                             QByteArray::number(clockproto::kVersion) + "\n";
    if (!writeFile(dir.filePath(QLatin1String(name)), stamp)) {
      std::fprintf(stderr, "mkmanifest: cannot write %s\n", name);
      return 1;
    }
  }
  const QString manifestPath = dir.filePath(QLatin1String(clockkeeper::manifest::kManifestName));
  if (!writeFile(manifestPath, clockkeeper::manifest::make(dir.path()).toUtf8())) {
    std::fprintf(stderr, "mkmanifest: cannot write the manifest\n");
    return 1;
  }
  if (const auto problem = clockkeeper::manifest::check(dir.path())) {
    std::fprintf(stderr, "mkmanifest: %s\n", qPrintable(*problem));
    return 1;
  }
  return 0;
}
