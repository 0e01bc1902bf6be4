#pragma once

#include "widgets/tedit.h"

#include <QDateEdit>
#include <QTimeEdit>

namespace widgets {

// The display formats the windows' pickers use.
inline const QString kDateDashes = QStringLiteral("dd-MM-yyyy");
inline const QString kDateSlashes = QStringLiteral("dd/MM/yyyy");
inline const QString kHoursMinutes = QStringLiteral("HH:mm");

// The pickers take typing as desktop date fields do: a click selects the
// part under the pointer (day, month, year, hour, minute), typed digits
// replace it and move on to the next part once it is complete, Left and
// Right select the neighbouring part, Up and Down step the selected one, and
// Tab leaves the field for the next control.

// A date field with a calendar that drops down; it wears the edit fields'
// focus look.
class DatePicker : public QDateEdit {
  Q_OBJECT
  Q_PROPERTY(QColor nClrPaneFocus READ nClrPaneFocus WRITE setNClrPaneFocus)
  Q_PROPERTY(QColor nClrBorder READ nClrBorder WRITE setNClrBorder)

public:
  explicit DatePicker(QWidget* parent = nullptr) : DatePicker(kDateDashes, parent) {}
  explicit DatePicker(const QString& format, QWidget* parent = nullptr);

  QColor nClrPaneFocus() const { return look_.paneFocus; }
  void setNClrPaneFocus(const QColor& colour);
  QColor nClrBorder() const { return look_.border; }
  void setNClrBorder(const QColor& colour);

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  FocusLook look_;
};

// A time-of-day field, hours and minutes unless told otherwise.
class TimePicker : public QTimeEdit {
  Q_OBJECT
  Q_PROPERTY(QColor nClrPaneFocus READ nClrPaneFocus WRITE setNClrPaneFocus)
  Q_PROPERTY(QColor nClrBorder READ nClrBorder WRITE setNClrBorder)

public:
  explicit TimePicker(QWidget* parent = nullptr) : TimePicker(kHoursMinutes, parent) {}
  explicit TimePicker(const QString& format, QWidget* parent = nullptr);

  QColor nClrPaneFocus() const { return look_.paneFocus; }
  void setNClrPaneFocus(const QColor& colour);
  QColor nClrBorder() const { return look_.border; }
  void setNClrBorder(const QColor& colour);

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  FocusLook look_;
};

} // namespace widgets
