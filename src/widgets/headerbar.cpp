#include "widgets/headerbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>

namespace widgets {

namespace {

// A tool button that also tells of double clicks, which buttons otherwise
// take as a second press, and of Space while it has the focus, which it
// would otherwise take as a click: an item bound to a double click must act
// on the key as well.
class HeaderItem : public QToolButton {
public:
  using QToolButton::QToolButton;
  std::function<void()> onDoubleClick;
  std::function<void()> onKey;

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QPointer<HeaderItem> alive(this);
    if (event->button() == Qt::LeftButton && isEnabled() && onDoubleClick) onDoubleClick();
    if (alive) QToolButton::mouseDoubleClickEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (isSpace(*event)) {
      if (!event->isAutoRepeat() && onKey) onKey();
      return;
    }
    QToolButton::keyPressEvent(event);
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    if (!isSpace(*event)) QToolButton::keyReleaseEvent(event);
  }

private:
  static bool isSpace(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Space || event.key() == Qt::Key_Select) && event.modifiers() == Qt::NoModifier;
  }
};

// F2 onwards; past F12 the same keys with Shift.
QKeySequence itemKey(int index) {
  constexpr int kPlain = Qt::Key_F12 - Qt::Key_F2 + 1;
  if (index < kPlain) return QKeySequence(Qt::Key_F2 + index);
  if (index < 2 * kPlain) return QKeySequence(Qt::SHIFT | static_cast<Qt::Key>(Qt::Key_F2 + index - kPlain));
  return {};
}

} // namespace

HeaderBar::HeaderBar(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
  setFocusPolicy(Qt::NoFocus);
  layout_->setContentsMargins(2, 2, 2, 2);
  layout_->setSpacing(2);
  layout_->addStretch(1);
}

int HeaderBar::addItem(const QIcon& icon, const QString& caption, std::function<void()> action, Trigger trigger) {
  const int index = count();
  auto* button = new HeaderItem(this);
  button->setIcon(icon);
  button->setText(caption);
  button->setIconSize(QSize(28, 28));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  // Tab reaches the item; a click does not take the focus from the field.
  button->setFocusPolicy(Qt::TabFocus);
  connect(button, &QToolButton::clicked, this, [this, index] { act(index, Trigger::Click); });
  button->onDoubleClick = [this, index] { act(index, Trigger::DoubleClick); };
  button->onKey = [this, index] { actFromKeyboard(index); };
  const QKeySequence key = itemKey(index);
  if (!key.isEmpty()) {
    // Held by the item, so that the key is dead while the item is disabled
    // or hidden, as a click would be.
    auto* shortcut = new QShortcut(key, button);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, index] { actFromKeyboard(index); });
  }
  layout_->insertWidget(index, button);
  items_.push_back({button, std::move(action), trigger, {}, {}, key});
  showToolTip(index);
  return index;
}

void HeaderBar::setAction(int item, std::function<void()> action) {
  items_.at(static_cast<std::size_t>(item)).action = std::move(action);
}

void HeaderBar::setDoubleClickAction(int item, std::function<void()> action) {
  items_.at(static_cast<std::size_t>(item)).doubleAction = std::move(action);
}

void HeaderBar::setTrigger(int item, Trigger trigger) {
  items_.at(static_cast<std::size_t>(item)).trigger = trigger;
  showToolTip(item);
}

HeaderBar::Trigger HeaderBar::trigger(int item) const {
  return items_.at(static_cast<std::size_t>(item)).trigger;
}

void HeaderBar::setItemEnabled(int item, bool enabled) {
  button(item)->setEnabled(enabled);
}

bool HeaderBar::isItemEnabled(int item) const {
  return button(item)->isEnabled();
}

void HeaderBar::setItemToolTip(int item, const QString& tip) {
  items_.at(static_cast<std::size_t>(item)).tip = tip;
  showToolTip(item);
}

QString HeaderBar::itemToolTip(int item) const { return items_.at(static_cast<std::size_t>(item)).tip; }

QKeySequence HeaderBar::shortcut(int item) const { return items_.at(static_cast<std::size_t>(item)).key; }

void HeaderBar::showToolTip(int item) {
  const Item& it = items_.at(static_cast<std::size_t>(item));
  QString how = it.key.toString(QKeySequence::NativeText);
  if (it.trigger == Trigger::DoubleClick)
    how = how.isEmpty() ? QStringLiteral("Doble clic") : QStringLiteral("Doble clic o ") + how;
  if (it.tip.isEmpty())
    it.button->setToolTip(how);
  else if (how.isEmpty())
    it.button->setToolTip(it.tip);
  else
    it.button->setToolTip(it.tip + QLatin1Char('\n') + how);
}

void HeaderBar::setTitle(const QString& title) {
  if (!title_) {
    title_ = new QLabel(this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // After the stretch, so that items added later still go before it.
    layout_->addWidget(title_);
  }
  title_->setText(title);
}

QString HeaderBar::title() const { return title_ ? title_->text() : QString(); }

QString HeaderBar::caption(int item) const {
  return button(item)->text();
}

int HeaderBar::indexOf(const QString& text) const {
  for (int i = 0; i < count(); ++i)
    if (caption(i) == text) return i;
  return -1;
}

QToolButton* HeaderBar::button(int item) const {
  return items_.at(static_cast<std::size_t>(item)).button;
}

void HeaderBar::actFromKeyboard(int item) { act(item, items_.at(static_cast<std::size_t>(item)).trigger); }

void HeaderBar::act(int item, Trigger how) {
  const Item& it = items_.at(static_cast<std::size_t>(item));
  if (!it.button->isEnabled()) return;
  if (how == Trigger::DoubleClick && it.trigger == Trigger::Click) {
    if (const auto second = it.doubleAction) second();
    return;
  }
  if (how != it.trigger) return;
  // The action may close the window and take the bar with it.
  const auto action = it.action;
  QPointer<HeaderBar> alive(this);
  emit triggered(item);
  if (alive && action) action();
}

} // namespace widgets
