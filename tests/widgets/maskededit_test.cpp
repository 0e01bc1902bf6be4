#include "widgets/maskededit.h"

#include "window_events.h"

#include <QDialog>
#include <QVBoxLayout>

#include <cstring>
#include <string>

using namespace widgets;

namespace {

// A masked edit alone in a shown, active window, focused for typing.
struct Typing {
  QDialog dialog;
  MaskedEdit* edit;

  explicit Typing(const QString& picture) : edit(new MaskedEdit(picture, &dialog)) {
    (new QVBoxLayout(&dialog))->addWidget(edit);
  }
  ::testing::AssertionResult ready() {
    auto shown = widgettests::showActive(dialog);
    edit->setFocus();
    return shown;
  }
};

} // namespace

TEST(MaskedEditTest, TypingFollowsThePicture) {
  struct Case {
    const char* picture;
    const char* typed;
    const char* kept;
  };
  const Case cases[] = {
      {"!!!!!", "abc1z9", "ABC1Z"},                                   // any character, upper case, five at most
      {"!!!!!!!!!!!!!", "operador principal", "OPERADOR PRIN"},       // the login code: 13
      {"!!!!", "ñáü ", "ÑÁÜ "},                                       // Spanish letters too
      {"!!!!", "a✓b中c", "ABC"},                                      // no Windows-1252 form: refused
      {"99999", "1a2 b3c456", "12345"},                               // digits only
      {"99999999999", "123456789012", "12345678901"},                 // eleven digits
      {"99999", "12.5", "125"},                                       // no point where the picture has none
      {"999999.99", "1234567.891", "123456.89"},                      // each side of the point to its length
      {"999999.99", "12.3.45", "12.34"},                              // one point
      {"999999.99", "-1,5", "15"},                                    // no sign, no other separator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture + std::string(" <- ") + c.typed);
    Typing t(QString::fromUtf8(c.picture));
    ASSERT_TRUE(t.ready());
    widgettests::typeText(t.edit, QString::fromUtf8(c.typed));
    EXPECT_EQ(t.edit->text(), QString::fromUtf8(c.kept));
  }
}

TEST(MaskedEditTest, LengthIsThePicturesAndPastedTextIsCheckedWhole) {
  for (const char* picture : {"!!", "!!!!!!!!", "!!!!!!!!!!!!!", "99999", "999999.99", "99999999999"}) {
    SCOPED_TRACE(picture);
    EXPECT_EQ(MaskedEdit(QString::fromLatin1(picture)).maxLength(), static_cast<int>(std::strlen(picture)));
  }
  Typing digits(QStringLiteral("99999999"));
  ASSERT_TRUE(digits.ready());
  digits.edit->insert(QStringLiteral("12ab34")); // a paste that does not fit is refused
  EXPECT_EQ(digits.edit->text(), QString());
  digits.edit->insert(QStringLiteral("123456789")); // cut to the length, then accepted
  EXPECT_EQ(digits.edit->text(), QStringLiteral("12345678"));
}

TEST(MaskedEditTest, NumericValue) {
  struct Case {
    const char* picture;
    const char* text;
    bool numeric;
    double value;
  };
  const Case cases[] = {
      {"999999.99", "1500.5", true, 1500.5},  {"999999.99", "123456.89", true, 123456.89},
      {"999999.99", "", true, 0.0},           {"999999.99", "  250.00", true, 250.0}, // as a table pads it
      {"99999", "00042", true, 42.0},         {"99999999999", "20123456789", true, 20123456789.0},
      {"!!!!!", "12", false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture + std::string(" = ") + c.text);
    MaskedEdit edit(QString::fromLatin1(c.picture));
    edit.setText(QString::fromLatin1(c.text));
    EXPECT_EQ(edit.isNumeric(), c.numeric);
    EXPECT_DOUBLE_EQ(edit.value(), c.value);
  }
}

TEST(MaskedEditTest, SetValueWritesThePicturesDecimals) {
  MaskedEdit salary(QStringLiteral("999999.99"));
  salary.setValue(1500.5);
  EXPECT_EQ(salary.text(), QStringLiteral("1500.50"));
  EXPECT_DOUBLE_EQ(salary.value(), 1500.5);
  MaskedEdit code(QStringLiteral("99999"));
  code.setValue(42);
  EXPECT_EQ(code.text(), QStringLiteral("42"));
}

TEST(MaskedEditTest, IsAnEditControl) {
  // Keys and focus look come from the edit control.
  QDialog dialog;
  auto* first = new MaskedEdit(QStringLiteral("!!!!"), &dialog);
  auto* second = new MaskedEdit(QStringLiteral("9999"), &dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(first);
  layout->addWidget(second);
  ASSERT_TRUE(widgettests::showActive(dialog));
  first->setFocus();
  QTest::keyClick(first, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), second);
  EXPECT_EQ(second->grab().toImage().pixel(0, second->height() / 2), QColor(73, 218, 120).rgb());
}
