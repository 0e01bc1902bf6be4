#include "platform/translations.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// The program's whole life runs in Spanish; the other tests of this program
// expect Qt's own texts, so the translations go again when the test ends.
class Translations : public testing::Test {
protected:
  void TearDown() override {
    for (auto* t : app().findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
      QCoreApplication::removeTranslator(t);
      delete t;
    }
    QLocale::setDefault(oldLocale);
  }
  static QApplication& app() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

  QLocale oldLocale;
};

TEST_F(Translations, StandardButtonsSpeakSpanish) {
  ASSERT_TRUE(platform::loadSpanishTranslations(app()));

  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirme "), QStringLiteral("¿Seguro?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Sí"));
  EXPECT_EQ(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("No"));
  EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove(u'&'), QStringLiteral("Aceptar"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("Cancelar"));
}

TEST_F(Translations, NumbersAndDatesAreFormattedInSpanish) {
  platform::loadSpanishTranslations(app());
  const QLocale locale;
  EXPECT_EQ(locale.language(), QLocale::Spanish);
  // The same separators as the windows' pictures.
  EXPECT_EQ(locale.toString(1234567.5, 'f', 2), QStringLiteral("1,234,567.50"));
  EXPECT_EQ(locale.dayName(1), QStringLiteral("lunes"));
  EXPECT_EQ(locale.monthName(3), QStringLiteral("marzo"));
}

} // namespace
