// velmoralite-icon FOLDER: writes the program's icon into FOLDER in the
// layout of the hicolor icon theme (FOLDER/hicolor/NxN/apps/velmoralite.png),
// once for every size it is drawn at, so that the desktop shows the picture
// the program's windows show.

#include "shell/windows/glyphs.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <iostream>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 2) {
    std::cerr << "uso: velmoralite-icon CARPETA\n";
    return 2;
  }
  const QIcon icon = shell::programIcon();
  QList<QSize> sizes = icon.availableSizes();
  // The sizes menus and launchers ask for beyond the windows' own, when the
  // icon is drawn at any size asked.
  for (int side : {128, 256})
    if (!sizes.contains(QSize(side, side)) && icon.pixmap(QSize(side, side), 1.0).size() == QSize(side, side))
      sizes.append(QSize(side, side));
  for (const QSize& size : sizes) {
    const QString folder = QStringLiteral("%1/hicolor/%2x%3/apps").arg(args[1]).arg(size.width()).arg(size.height());
    // Drawn at its own size, never scaled from another one.
    const QPixmap picture = icon.pixmap(size, 1.0);
    if (!QDir().mkpath(folder) || picture.size() != size ||
        !picture.save(folder + QStringLiteral("/velmoralite.png"))) {
      std::cerr << "velmoralite-icon: no se pudo escribir " << folder.toStdString() << "\n";
      return 1;
    }
  }
  return 0;
}
