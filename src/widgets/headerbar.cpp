#include "widgets/headerbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

namespace widgets {

namespace {

// A tool button that also tells of double clicks, which buttons otherwise
// take as a second press.
class HeaderItem : public QToolButton {
public:
  using QToolButton::QToolButton;
  std::function<void()> onDoubleClick;

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QPointer<HeaderItem> alive(this);
    if (event->button() == Qt::LeftButton && isEnabled() && onDoubleClick) onDoubleClick();
    if (alive) QToolButton::mouseDoubleClickEvent(event);
  }
};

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
  button->setFocusPolicy(Qt::NoFocus);
  connect(button, &QToolButton::clicked, this, [this, index] { act(index, Trigger::Click); });
  button->onDoubleClick = [this, index] { act(index, Trigger::DoubleClick); };
  layout_->insertWidget(index, button);
  items_.push_back({button, std::move(action), trigger, {}});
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
  button(item)->setToolTip(tip);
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
