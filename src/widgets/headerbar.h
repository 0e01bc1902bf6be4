#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace widgets {

// The bar of picture buttons along the top of a window. Its items never take
// the focus, so choosing one leaves the field being edited where it is and
// runs no leaving-the-field check. An item acts on a click, or only on a
// double click when it is bound that way.
class HeaderBar : public QWidget {
  Q_OBJECT

public:
  enum class Trigger { Click, DoubleClick };

  explicit HeaderBar(QWidget* parent = nullptr);

  // The new item's number, counting from 0 left to right.
  int addItem(const QIcon& icon, const QString& caption, std::function<void()> action = {},
              Trigger trigger = Trigger::Click);
  void setAction(int item, std::function<void()> action);
  // What an item that acts on a click does besides on a double click (the
  // click has acted first, as its first press is a click).
  void setDoubleClickAction(int item, std::function<void()> action);
  void setTrigger(int item, Trigger trigger);
  Trigger trigger(int item) const;
  void setItemEnabled(int item, bool enabled);
  bool isItemEnabled(int item) const;
  void setItemToolTip(int item, const QString& tip);
  // The bar's own caption, shown at its far end past the items.
  void setTitle(const QString& title);
  QString title() const;

  int count() const { return static_cast<int>(items_.size()); }
  QString caption(int item) const;
  // -1 when no item has that caption.
  int indexOf(const QString& text) const;
  // The item's button, for placing the pointer on it.
  QToolButton* button(int item) const;

signals:
  // The item acted (after the enabled test, before its action runs).
  void triggered(int item);

private:
  struct Item {
    QToolButton* button = nullptr;
    std::function<void()> action;
    Trigger trigger = Trigger::Click;
    std::function<void()> doubleAction;
  };
  void act(int item, Trigger how);

  QHBoxLayout* layout_ = nullptr;
  QLabel* title_ = nullptr;
  std::vector<Item> items_;
};

} // namespace widgets
