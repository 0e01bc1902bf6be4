/*
 * Checks the keyboard, focus look and accepted characters of the edit controls TEdit and TMemo.
 * Fields puts three controls of one type over a default button, so a test can start in the middle
 * one and see focus go either way, or start in the last and see whether Enter presses the button.
 * Colours are read from pixels of the painted control by lookOf(). Each test first waits for its
 * window to be active when it depends on focus, since setFocus() has no visible effect before
 * that.
 */
#include "widgets/tedit.h"

#include "window_events.h"

#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

using namespace widgets;
using widgettests::showActive;

namespace {

// A dialog with three edit fields and a default button, in that focus order.
template <class Edit>
struct Fields {
  // Must come before the controls, which take it as parent. They are created in the order of the
  // Tab chain.
  QDialog dialog;
  Edit* first = new Edit(&dialog);
  Edit* middle = new Edit(&dialog);
  Edit* last = new Edit(&dialog);
  QPushButton* accept = new QPushButton(QStringLiteral("Aceptar"), &dialog);
  int accepted = 0;

  Fields() {
    auto* layout = new QVBoxLayout(&dialog);
    // The casts give the list one element type; with Edit* and QPushButton* mixed it could not be
    // deduced.
    for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(middle), static_cast<QWidget*>(last),
                       static_cast<QWidget*>(accept)})
      layout->addWidget(w);
    accept->setDefault(true);
    // Counts presses however they come about, by mouse or by Enter through the dialog.
    QObject::connect(accept, &QPushButton::clicked, [this] { ++accepted; });
  }
};

struct Look {
  QRgb outer;  // on the control's edge
  QRgb second; // one pixel in
  QRgb inside; // the background, away from text and cursor
};

// Paints the control into an image and samples the row at half its height. The inside sample lies
// 8 pixels from the right edge, clear of short text on the left and of the frame.
Look lookOf(QWidget* control) {
  const QImage image = control->grab().toImage();
  const int y = image.height() / 2;
  return {image.pixel(0, y), image.pixel(1, y), image.pixel(image.width() - 8, y)};
}

} // namespace

TEST(TEditTest, EnterAndDownGoToTheNextFieldUpToThePrevious) {
  struct Case {
    Qt::Key key;
    const char* name;
    bool forward;
  };
  for (const Case& c : {Case{Qt::Key_Return, "Return", true}, Case{Qt::Key_Enter, "keypad Enter", true},
                        Case{Qt::Key_Down, "Down", true}, Case{Qt::Key_Up, "Up", false}}) {
    SCOPED_TRACE(c.name);
    // A new window for each key, so neither the focus nor the count carries over from the last
    // case.
    Fields<TEdit> w;
    ASSERT_TRUE(showActive(w.dialog));
    w.middle->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w.middle);
    QTest::keyClick(w.middle, c.key);
    EXPECT_EQ(QApplication::focusWidget(), c.forward ? w.last : w.first);
    EXPECT_EQ(w.accepted, 0);
    EXPECT_TRUE(w.dialog.isVisible());
  }
}

TEST(TEditTest, EnterNeverPressesTheDefaultButton) {
  // A plain line edit lets Enter through to the dialog, which presses its
  // default button; the edit control keeps it.
  {
    // Shows that the dialog really has a working default button; without this, the zero expected
    // of TEdit below would prove little.
    Fields<QLineEdit> plain;
    ASSERT_TRUE(showActive(plain.dialog));
    plain.last->setFocus();
    QTest::keyClick(plain.last, Qt::Key_Return);
    EXPECT_EQ(plain.accepted, 1);
  }
  Fields<TEdit> w;
  ASSERT_TRUE(showActive(w.dialog));
  w.last->setFocus();
  QTest::keyClick(w.last, Qt::Key_Return);
  EXPECT_EQ(w.accepted, 0);
  EXPECT_EQ(QApplication::focusWidget(), w.accept); // the next control, not pressed
  EXPECT_TRUE(w.dialog.isVisible());
}

TEST(TEditTest, OtherKeysAreTheEditsOwn) {
  Fields<TEdit> w;
  ASSERT_TRUE(showActive(w.dialog));
  w.middle->setFocus();
  // Traced: "abcd", Left puts the cursor before d, Backspace takes c, Home goes to the start and
  // Delete takes a, leaving "bd".
  QTest::keyClicks(w.middle, QStringLiteral("abcd"));
  QTest::keyClick(w.middle, Qt::Key_Left);
  QTest::keyClick(w.middle, Qt::Key_Backspace);
  QTest::keyClick(w.middle, Qt::Key_Home);
  QTest::keyClick(w.middle, Qt::Key_Delete);
  EXPECT_EQ(w.middle->text(), QStringLiteral("bd"));
  EXPECT_EQ(QApplication::focusWidget(), w.middle);
}

TEST(TEditTest, FocusedFieldHasTheFocusBackgroundAndATwoPixelFrame) {
  Fields<TEdit> w;
  ASSERT_TRUE(showActive(w.dialog));
  w.middle->setFocus();

  const Look focused = lookOf(w.middle);
  EXPECT_EQ(focused.outer, QColor(73, 218, 120).rgb());
  EXPECT_EQ(focused.second, QColor(73, 218, 120).rgb());
  EXPECT_EQ(focused.inside, QColor(255, 255, 192).rgb());

  // An unfocused field in the same window, compared with the palette so that the test holds under
  // any style's base colour.
  const Look normal = lookOf(w.first);
  EXPECT_NE(normal.outer, QColor(73, 218, 120).rgb());
  EXPECT_NE(normal.inside, QColor(255, 255, 192).rgb());
  EXPECT_EQ(normal.inside, w.first->palette().color(QPalette::Base).rgb());

  // The look follows the focus.
  QTest::keyClick(w.middle, Qt::Key_Down);
  const Look left = lookOf(w.middle);
  EXPECT_EQ(left.outer, normal.outer);
  EXPECT_EQ(left.inside, normal.inside);
  EXPECT_EQ(lookOf(w.last).outer, QColor(73, 218, 120).rgb());
}

TEST(TEditTest, FocusColoursAreProperties) {
  Fields<TEdit> w;
  // The defaults can be read before the window is shown.
  EXPECT_EQ(w.middle->nClrPaneFocus(), QColor(255, 255, 192));
  EXPECT_EQ(w.middle->nClrBorder(), QColor(73, 218, 120));
  ASSERT_TRUE(showActive(w.dialog));
  w.middle->setFocus();
  // Changed while focused, by the accessor and through the property system.
  w.middle->setNClrPaneFocus(QColor(200, 230, 255));
  // setProperty returns true only for a property declared with Q_PROPERTY, so a misspelt or
  // undeclared name fails here.
  ASSERT_TRUE(w.middle->setProperty("nClrBorder", QColor(200, 0, 0)));
  const Look look = lookOf(w.middle);
  EXPECT_EQ(look.outer, QColor(200, 0, 0).rgb());
  EXPECT_EQ(look.second, QColor(200, 0, 0).rgb());
  EXPECT_EQ(look.inside, QColor(200, 230, 255).rgb());
}

TEST(TEditTest, TextWithoutAWindows1252FormIsRefused) {
  Fields<TEdit> w;
  ASSERT_TRUE(showActive(w.dialog));
  w.middle->setFocus();
  // The euro sign has a place in Windows-1252 though not in Latin-1, so it stays. The check mark
  // and the Chinese character are dropped one by one, and the spaces around them remain: hence two
  // spaces before the 5.
  widgettests::typeText(w.middle, QStringLiteral("Año ✓ 5€ 中"));
  EXPECT_EQ(w.middle->text(), QStringLiteral("Año  5€ "));
}

TEST(TEditMemoTest, EnterStartsANewLineUpAndDownMoveTheFocus) {
  Fields<TMemo> w;
  ASSERT_TRUE(showActive(w.dialog));
  w.middle->setFocus();
  QTest::keyClicks(w.middle, QStringLiteral("uno"));
  QTest::keyClick(w.middle, Qt::Key_Return);
  QTest::keyClicks(w.middle, QStringLiteral("dos"));
  EXPECT_EQ(w.middle->toPlainText(), QStringLiteral("uno\ndos"));
  EXPECT_EQ(QApplication::focusWidget(), w.middle);
  EXPECT_EQ(w.accepted, 0);

  // The cursor is on the second of two lines, where a plain multi-line editor would just move it
  // up.
  QTest::keyClick(w.middle, Qt::Key_Up); // not to the first line
  EXPECT_EQ(QApplication::focusWidget(), w.first);
  w.middle->setFocus();
  QTest::keyClick(w.middle, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), w.last);
  QTest::keyClick(w.last, Qt::Key_Tab); // Tab leaves a memo too
  EXPECT_EQ(QApplication::focusWidget(), w.accept);
}

TEST(TEditMemoTest, FocusedMemoHasTheFocusLook) {
  Fields<TMemo> w;
  ASSERT_TRUE(showActive(w.dialog));
  w.middle->setFocus();
  // Grabbed whole, frame included, so the same sampling serves the memo as serves the single-line
  // field.
  const Look focused = lookOf(w.middle);
  EXPECT_EQ(focused.outer, QColor(73, 218, 120).rgb());
  EXPECT_EQ(focused.second, QColor(73, 218, 120).rgb());
  EXPECT_EQ(focused.inside, QColor(255, 255, 192).rgb());
  const Look normal = lookOf(w.first);
  EXPECT_NE(normal.outer, QColor(73, 218, 120).rgb());
  EXPECT_NE(normal.inside, QColor(255, 255, 192).rgb());
}

TEST(TEditMemoTest, TextWithoutAWindows1252FormIsRefusedTypedOrPasted) {
  Fields<TMemo> w;
  ASSERT_TRUE(showActive(w.dialog));
  w.middle->setFocus();
  widgettests::typeText(w.middle, QStringLiteral("Año ✓ 5€ 中"));
  EXPECT_EQ(w.middle->toPlainText(), QStringLiteral("Año  5€ "));
  // Pasting is all or nothing, unlike typing: "nota " could be stored, but the two characters
  // after it keep the whole paste out.
  QApplication::clipboard()->setText(QStringLiteral("nota 中文"));
  w.middle->paste();
  EXPECT_EQ(w.middle->toPlainText(), QStringLiteral("Año  5€ "));
  // This text fits and goes in at the cursor, after the trailing space left by the typing, which
  // makes two spaces before the P.
  QApplication::clipboard()->setText(QStringLiteral(" Peña"));
  w.middle->paste();
  EXPECT_EQ(w.middle->toPlainText(), QStringLiteral("Año  5€  Peña"));
}
