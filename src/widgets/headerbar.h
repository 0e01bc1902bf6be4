#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace widgets {

// The bar of picture buttons along the top of a window. A click on an item
// never takes the focus, so choosing one with the mouse leaves the field being
// edited where it is and runs no leaving-the-field check. An item acts on a
// click, or only on a double click when it is bound that way.
//
// From the keyboard, each item has a function key of its own, F2 onwards from
// left to right (F1 stays with help, as on every desktop), which acts as the
// item's click or double click does, without moving the focus either; Tab
// also reaches the items, and Space acts on the focused one the same way.
// The tooltip ends with that key, after "Doble clic o " for the items that
// act on a double click, so that the mouse user learns of both.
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
  // The window's own text for the item; the tooltip adds how to choose it.
  void setItemToolTip(int item, const QString& tip);
  QString itemToolTip(int item) const;
  QKeySequence shortcut(int item) const;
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
    QString tip;
    QKeySequence key;
  };
  void act(int item, Trigger how);
  // As the item's own key or Space choose it.
  void actFromKeyboard(int item);
  void showToolTip(int item);

  QHBoxLayout* layout_ = nullptr;
  QLabel* title_ = nullptr;
  std::vector<Item> items_;
};

} // namespace widgets
