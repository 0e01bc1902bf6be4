/*
 * Exercises the date and time pickers: display formats, the look of the focused one, and typing by
 * parts such as day, month or hour. The typing tests place a picker between two line edits in a
 * PickerWindow, click on a character range of its text, send keys and compare the resulting value
 * or focus. Clicks are aimed through partAt(), which measures the text as drawn, so no pixel
 * positions depend on the font.
 */
#include "widgets/pickers.h"

#include "widgets/form.h"

#include "window_events.h"

#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace widgets;

TEST(PickerTest, DateDisplayFormats) {
  struct Case {
    QString format;
    QString shown;
  };
  for (const Case& c :
       {Case{kDateDashes, QStringLiteral("02-03-2026")}, Case{kDateSlashes, QStringLiteral("02/03/2026")}}) {
    SCOPED_TRACE(c.format.toStdString());
    DatePicker picker(c.format);
    picker.setDate(QDate(2026, 3, 2));
    EXPECT_EQ(picker.displayFormat(), c.format);
    EXPECT_EQ(picker.text(), c.shown);
    EXPECT_TRUE(picker.calendarPopup());
  }
  EXPECT_EQ(DatePicker().displayFormat(), QStringLiteral("dd-MM-yyyy"));
}

TEST(PickerTest, TimeShowsHoursAndMinutes) {
  TimePicker picker;
  // The 59 seconds are left out of the text, not rounded up: it reads 08:05.
  picker.setTime(QTime(8, 5, 59));
  EXPECT_EQ(picker.displayFormat(), QStringLiteral("HH:mm"));
  EXPECT_EQ(picker.text(), QStringLiteral("08:05"));
  picker.setTime(QTime(23, 30));
  EXPECT_EQ(picker.text(), QStringLiteral("23:30"));
}

TEST(PickerTest, FocusedPickerWearsTheFocusLook) {
  QDialog dialog;
  auto* date = new DatePicker(&dialog);
  auto* time = new TimePicker(&dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(date);
  layout->addWidget(time);
  ASSERT_TRUE(widgettests::showActive(dialog));
  const QRgb border = QColor(73, 218, 120).rgb();
  const QRgb pane = QColor(255, 255, 192).rgb();
  // Renders the widget and returns two pixels: one on the left edge at half height for the border,
  // and one near the right end of the inner line edit, away from the start of the text, for the
  // background.
  const auto edgeAndInside = [](QWidget* w) {
    const QImage image = w->grab().toImage();
    const QLineEdit* text = w->findChild<QLineEdit*>();
    // The line edit's geometry is in the picker's coordinates, which are those of the grabbed
    // image too.
    const QPoint inside = text->geometry().topLeft() + QPoint(text->width() - 3, text->height() / 2);
    return std::pair{image.pixel(0, image.height() / 2), image.pixel(inside)};
  };
  for (QWidget* focused : {static_cast<QWidget*>(date), static_cast<QWidget*>(time)}) {
    QWidget* other = focused == date ? static_cast<QWidget*>(time) : date;
    SCOPED_TRACE(focused->metaObject()->className());
    focused->setFocus();
    EXPECT_EQ(edgeAndInside(focused).first, border);
    EXPECT_EQ(edgeAndInside(focused).second, pane);
    // The unfocused picker is compared each time as well, so the look has to go away again when
    // the focus moves.
    EXPECT_NE(edgeAndInside(other).first, border);
    EXPECT_NE(edgeAndInside(other).second, pane);
  }
}

namespace {

// A picker between two other controls, in a window that has the focus.
template <typename Picker> struct PickerWindow {
  QDialog dialog;
  QLineEdit* before = new QLineEdit(&dialog);
  // Created between the two line edits, because members are initialised in the order declared.
  // That puts it between them in the focus chain, as the Tab tests need.
  Picker* picker;
  QLineEdit* after = new QLineEdit(&dialog);

  explicit PickerWindow(const QString& format) : picker(new Picker(format, &dialog)) {
    auto* layout = new QVBoxLayout(&dialog);
    for (QWidget* w : std::initializer_list<QWidget*>{before, picker, after}) layout->addWidget(w);
  }
  ::testing::AssertionResult ready() { return widgettests::showActive(dialog); }

  // The middle of the characters [first, end) of the shown text, where a
  // person clicks to reach that part.
  QPoint partAt(int first, int end) {
    QLineEdit* text = picker->template findChild<QLineEdit*>();
    const int y = text->height() / 2;
    // The cursor moves to a position from the middle of the character before it.
    const auto middleOf = [&](int character) {
      // Walks right one pixel at a time until the cursor position passes the character, which
      // happens at its middle. The width bounds the walk if that point is never reached.
      int x = 0;
      while (x < text->width() && text->cursorPositionAt(QPoint(x, y)) <= character) ++x;
      return x;
    };
    // Averages the middles of the first and last characters. For the month, {3, 5}, these are
    // characters 3 and 4, so the click lands between its two digits.
    return QPoint((middleOf(first) + middleOf(end - 1)) / 2, y);
  }

  void clickPart(int first, int end, widgettests::ClickPath path) {
    // The click goes to the inner line edit because partAt() returns a point in that widget's
    // coordinates.
    widgettests::clickAt(picker->template findChild<QLineEdit*>(), partAt(first, end), path);
  }
};

// A range of characters in the shown text, with `end` excluded.
struct Part {
  int first;
  int end;
};

} // namespace

TEST(PickerTyping, AClickOnAPartAndItsDigitsReplaceItAndMoveOn) {
  // The separators stand at characters 2 and 5 in both date formats, so the same ranges serve for
  // slashes and dashes.
  const Part day{0, 2}, month{3, 5}, year{6, 10};
  struct Case {
    Part part;
    const char* typed;
    QDate expected;
  };
  const Case cases[] = {
      {day, "01", QDate(2011, 10, 1)},
      {month, "05", QDate(2011, 5, 21)},
      {year, "2012", QDate(2012, 10, 21)},
      {day, "0105", QDate(2011, 5, 1)},       // the day complete, the month comes next
      {day, "09032014", QDate(2014, 3, 9)},   // and then the year
      {month, "3", QDate(2011, 3, 21)},       // a month that takes no second digit
      {day, "7", QDate(2011, 10, 7)},         // a day still open to a second digit
  };
  for (const QString& format : {kDateSlashes, kDateDashes}) {
    for (const auto path : {widgettests::ClickPath::Window, widgettests::ClickPath::Widget}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(format.toStdString() + " " + widgettests::name(path) + " " + c.typed);
        PickerWindow<DatePicker> w(format);
        w.picker->setDate(QDate(2011, 10, 21));
        ASSERT_TRUE(w.ready());
        // The focus starts outside the picker, so the single click must both bring it in and
        // select the part.
        w.before->setFocus();
        w.clickPart(c.part.first, c.part.end, path);
        ASSERT_EQ(QApplication::focusWidget(), w.picker);
        QTest::keyClicks(w.picker, QString::fromLatin1(c.typed));
        w.after->setFocus(); // an open part is taken as it stands on leaving
        EXPECT_EQ(w.picker->date(), c.expected);
      }
    }
  }
}

TEST(PickerTyping, AClickOnTheHourOrTheMinuteAndItsDigitsReplaceIt) {
  const Part hour{0, 2}, minute{3, 5};
  struct Case {
    Part part;
    const char* typed;
    QTime expected;
  };
  // Starting from 08:30, the part not typed keeps its value: 17 in the hour gives 17:30. In 0745
  // the first two digits fill the hour and the rest go on to the minute.
  for (const Case& c : {Case{hour, "17", QTime(17, 30)}, Case{minute, "05", QTime(8, 5)},
                        Case{hour, "0745", QTime(7, 45)}, Case{minute, "7", QTime(8, 7)}}) {
    SCOPED_TRACE(c.typed);
    PickerWindow<TimePicker> w(kHoursMinutes);
    w.picker->setTime(QTime(8, 30));
    ASSERT_TRUE(w.ready());
    w.before->setFocus();
    w.clickPart(c.part.first, c.part.end, widgettests::ClickPath::Window);
    ASSERT_EQ(QApplication::focusWidget(), w.picker);
    QTest::keyClicks(w.picker, QString::fromLatin1(c.typed));
    w.after->setFocus();
    EXPECT_EQ(w.picker->time(), c.expected);
  }
}

TEST(PickerTyping, ArrowsStepThePartAndMoveBetweenParts) {
  PickerWindow<DatePicker> w(kDateSlashes);
  w.picker->setDate(QDate(2011, 10, 21));
  ASSERT_TRUE(w.ready());
  w.clickPart(3, 5, widgettests::ClickPath::Window);
  // Up raises the selected month from 10 to 11. Right then selects the year, which Down lowers
  // from 2011 to 2010.
  QTest::keyClick(w.picker, Qt::Key_Up);
  EXPECT_EQ(w.picker->date(), QDate(2011, 11, 21));
  QTest::keyClick(w.picker, Qt::Key_Right);
  QTest::keyClick(w.picker, Qt::Key_Down);
  EXPECT_EQ(w.picker->date(), QDate(2010, 11, 21));
  QTest::keyClick(w.picker, Qt::Key_Right); // the year is the last part: it stays selected
  QTest::keyClicks(w.picker, QStringLiteral("2013"));
  EXPECT_EQ(w.picker->date(), QDate(2013, 11, 21));
  // From the year, two steps reach the day, and the third has nowhere to go and must not leave the
  // field. Typing 05 then changes only the day.
  QTest::keyClick(w.picker, Qt::Key_Left);
  QTest::keyClick(w.picker, Qt::Key_Left);
  QTest::keyClick(w.picker, Qt::Key_Left); // the day is the first
  QTest::keyClicks(w.picker, QStringLiteral("05"));
  EXPECT_EQ(w.picker->date(), QDate(2013, 11, 5));
  EXPECT_EQ(QApplication::focusWidget(), w.picker);
}

// A Qt date edit normally uses Tab to step through its parts; these pickers must leave at once,
// whichever part is selected.
TEST(PickerTyping, TabLeavesTheFieldFromAnyPart) {
  for (const Part part : {Part{0, 2}, Part{3, 5}, Part{6, 10}}) {
    SCOPED_TRACE(part.first);
    PickerWindow<DatePicker> w(kDateSlashes);
    ASSERT_TRUE(w.ready());
    w.clickPart(part.first, part.end, widgettests::ClickPath::Window);
    ASSERT_EQ(QApplication::focusWidget(), w.picker);
    QTest::keyClick(w.picker, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.after);
    // Clicks back into the picker from the field after it, so that Backtab is tried from the same
    // part.
    w.clickPart(part.first, part.end, widgettests::ClickPath::Window);
    QTest::keyClick(w.picker, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), w.before);
  }
  PickerWindow<TimePicker> w(kHoursMinutes);
  ASSERT_TRUE(w.ready());
  w.clickPart(0, 2, widgettests::ClickPath::Window);
  QTest::keyClick(w.picker, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w.after);
}

TEST(PickerTyping, TabStaysWhileTheFieldsCheckRefuses) {
  PickerWindow<DatePicker> w(kDateSlashes);
  bool allow = false;
  int checks = 0;
  setLeaveCheck(w.picker, [&] {
    ++checks;
    return allow;
  });
  ASSERT_TRUE(w.ready());
  w.clickPart(0, 2, widgettests::ClickPath::Window);
  QTest::keyClick(w.picker, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w.picker);
  EXPECT_EQ(checks, 1);
  // Refused, the focus stays; typing still goes to the part that was selected.
  QTest::keyClicks(w.picker, QStringLiteral("03"));
  // Only the day is compared, since no date was set at the start.
  EXPECT_EQ(w.picker->date().day(), 3);
  allow = true;
  QTest::keyClick(w.picker, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w.after);
  EXPECT_EQ(checks, 2);
}
