#include "platform/translations.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

bool loadSpanishTranslations(QApplication& app) {
  // Latin-American Spanish writes numbers as the program's pictures do
  // ("9,999.99"): a decimal point and commas between thousands.
  const QLocale spanish(QLocale::Spanish, QLocale::LatinAmerica);
  QLocale::setDefault(spanish);

  auto* translator = new QTranslator(&app);
  if (!translator->load(spanish, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

} // namespace platform
