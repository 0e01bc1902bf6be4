#include "widgets/pickers.h"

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
  const auto edgeAndInside = [](QWidget* w) {
    const QImage image = w->grab().toImage();
    const QLineEdit* text = w->findChild<QLineEdit*>();
    const QPoint inside = text->geometry().topLeft() + QPoint(text->width() - 3, text->height() / 2);
    return std::pair{image.pixel(0, image.height() / 2), image.pixel(inside)};
  };
  for (QWidget* focused : {static_cast<QWidget*>(date), static_cast<QWidget*>(time)}) {
    QWidget* other = focused == date ? static_cast<QWidget*>(time) : date;
    SCOPED_TRACE(focused->metaObject()->className());
    focused->setFocus();
    EXPECT_EQ(edgeAndInside(focused).first, border);
    EXPECT_EQ(edgeAndInside(focused).second, pane);
    EXPECT_NE(edgeAndInside(other).first, border);
    EXPECT_NE(edgeAndInside(other).second, pane);
  }
}
