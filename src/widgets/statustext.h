#pragma once

#include <QLabel>

namespace widgets {

// The text of a status line: one line, as wide as the window gives it. A text
// longer than that ends in "…" and shows whole as the tool tip; it never asks
// the window for more room, so a long message leaves every other control of
// the window as it was.
class StatusText : public QLabel {
  Q_OBJECT

public:
  explicit StatusText(const QString& text = {}, QWidget* parent = nullptr);

  // The text as the line shows it now.
  QString shownText() const;
  bool isCut() const { return shownText() != text(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QRect textArea() const;
};

} // namespace widgets
