#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QValidator>

class QKeyEvent;
class QPainter;

namespace widgets {

// The colours an edit field wears while it holds the focus.
inline const QColor kPaneFocusDefault{255, 255, 192};
inline const QColor kBorderDefault{73, 218, 120};

// -1 when the key moves the focus from `control` to the previous control of
// its window, +1 to the next one, 0 when the key belongs to the control.
// Only the edit fields (TEdit and what is built on it, TMemo) move the focus
// with their own keys; the leaving-the-field guard asks the same question.
int focusStep(const QWidget* control, const QKeyEvent& key);

// Whether the text can be stored: tables keep Windows-1252, so text with a
// character outside it is refused as it is typed or pasted.
bool hasCp1252Form(const QString& text);

class Cp1252Validator : public QValidator {
  Q_OBJECT
public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

// The focus look shared by the edit fields and the pickers: a background
// colour while focused, and a two-pixel frame that covers the normal border.
class FocusLook {
public:
  QColor paneFocus = kPaneFocusDefault;
  QColor border = kBorderDefault;

  // Called as the focus enters and leaves; the palette the control had
  // before is given back on leaving.
  void enter(QWidget* control);
  void leave(QWidget* control);
  // Re-applies the background after a colour change while focused.
  void refresh(QWidget* control);
  // Two one-pixel rectangles, the outer one on the control's edge.
  void paintFrame(QPainter& painter, const QRect& controlRect) const;

private:
  bool applied_ = false;
  bool ownPalette_ = false;
  QPalette before_;
};

// The program's single-line edit control.
class TEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QColor nClrPaneFocus READ nClrPaneFocus WRITE setNClrPaneFocus)
  Q_PROPERTY(QColor nClrBorder READ nClrBorder WRITE setNClrBorder)

public:
  explicit TEdit(QWidget* parent = nullptr);
  explicit TEdit(const QString& text, QWidget* parent = nullptr);

  QColor nClrPaneFocus() const { return look_.paneFocus; }
  void setNClrPaneFocus(const QColor& colour);
  QColor nClrBorder() const { return look_.border; }
  void setNClrBorder(const QColor& colour);

  // The control's own key handling: Up to the previous control, Down and
  // Enter to the next, consumed; true when the key was one of them.
  bool WMKeyDown(QKeyEvent* event);
  // The focus frame, drawn over the normal border while focused.
  void WMNCPaint(QPainter& painter);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  FocusLook look_;
};

// Multi-line memo on the rules of TEdit: Enter starts a new line, Up and Down
// move the focus like in a single-line field, Tab leaves the memo.
class TMemo : public QPlainTextEdit {
  Q_OBJECT
  Q_PROPERTY(QColor nClrPaneFocus READ nClrPaneFocus WRITE setNClrPaneFocus)
  Q_PROPERTY(QColor nClrBorder READ nClrBorder WRITE setNClrBorder)

public:
  explicit TMemo(QWidget* parent = nullptr);

  QColor nClrPaneFocus() const { return look_.paneFocus; }
  void setNClrPaneFocus(const QColor& colour);
  QColor nClrBorder() const { return look_.border; }
  void setNClrBorder(const QColor& colour);

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // Text the table could not store is refused, typed or pasted.
  void insertFromMimeData(const QMimeData* source) override;

private:
  FocusLook look_;
};

} // namespace widgets
