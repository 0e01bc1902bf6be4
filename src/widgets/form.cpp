#include "widgets/form.h"

#include "platform/errors.h"

#include "widgets/controlnames.h"
#include "widgets/headerbar.h"
#include "widgets/tedit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWindow>

#include <stdexcept>
#include <unordered_map>

namespace widgets {

namespace {

QWidget* deepestProxy(QWidget* w) {
  while (w->focusProxy()) w = w->focusProxy();
  return w;
}

bool takesClickFocus(QWidget* w) {
  const auto clicks = [](const QWidget* x) { return (static_cast<int>(x->focusPolicy()) & Qt::ClickFocus) != 0; };
  const QWidget* proxy = deepestProxy(w);
  return clicks(w) && clicks(proxy);
}

// The widget a press at `local` on `hit` gives the focus to, the way Qt
// chooses it: the first enabled widget from `hit` outwards that takes focus
// by click; none when the walk meets the window or the focused widget first.
QWidget* clickFocusTarget(QWidget* hit, QPoint local) {
  for (QWidget* w = hit; w; w = w->parentWidget()) {
    if (w->isEnabled() && w->rect().contains(local) && takesClickFocus(w)) return deepestProxy(w);
    if (w->isWindow() || deepestProxy(w)->hasFocus()) return nullptr;
    local += w->pos();
  }
  return nullptr;
}

// Whether Tab leaves this widget rather than being typed into it.
bool tabLeaves(const QWidget* w) {
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return plain->tabChangesFocus();
  if (const auto* rich = qobject_cast<const QTextEdit*>(w)) return rich->tabChangesFocus();
  if (const auto* view = qobject_cast<const QAbstractItemView*>(w)) return !view->tabKeyNavigation();
  return true;
}

bool keyLeaves(const QWidget* focus, const QKeyEvent& key) {
  const bool tab = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
  if (tab) return !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && tabLeaves(focus);
  return focusStep(focus, key) != 0;
}

class LeaveGuard final : public QObject {
public:
  static LeaveGuard& instance() {
    static QPointer<LeaveGuard> guard;
    if (!guard) {
      if (!qApp) throw std::logic_error("leaving-the-field checks need the application object");
      guard = new LeaveGuard(qApp);
      qApp->installEventFilter(guard);
    }
    return *guard;
  }

  void set(QWidget* field, std::function<bool()> check) {
    if (!check) {
      checks_.erase(field);
      return;
    }
    const bool fresh = checks_.find(field) == checks_.end();
    checks_[field] = std::move(check);
    if (fresh) connect(field, &QObject::destroyed, this, [this, field] { checks_.erase(field); });
  }

  bool has(const QWidget* field) const { return checks_.count(field) != 0; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
    case QEvent::KeyPress: return onKey(watched, static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (watched->isWindowType())
        return onWindowPress(static_cast<QWindow*>(watched), static_cast<QMouseEvent*>(event));
      return watched->isWidgetType() && putBackRefused();
    case QEvent::Wheel: return watched->isWidgetType() && putBackRefused();
    case QEvent::Shortcut: return onMnemonic(watched);
    case QEvent::FocusAboutToChange:
      if (watched->isWidgetType())
        onFocusAboutToChange(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event));
      return false;
    default: return false;
    }
  }

private:
  explicit LeaveGuard(QObject* parent) : QObject(parent) {}

  // The field with a check that holds `w`: w itself or a widget around it in
  // the same window.
  QWidget* fieldOf(QWidget* w) const {
    for (; w; w = w->parentWidget()) {
      if (has(w)) return w;
      if (w->isWindow()) break;
    }
    return nullptr;
  }

  bool runCheck(QWidget* field) {
    const auto found = checks_.find(field);
    if (found == checks_.end()) return true;
    // A copy: the check may replace itself, or close the window.
    const auto check = found->second;
    struct Running {
      bool& flag;
      explicit Running(bool& f) : flag(f) { flag = true; }
      ~Running() { flag = false; }
      Running(const Running&) = delete;
      Running& operator=(const Running&) = delete;
    } running(running_);
    // A check that fails with an error keeps the focus where it is.
    bool passed = false;
    platform::runGuarded([&] { passed = check(); });
    return passed;
  }

  bool onKey(QObject* watched, QKeyEvent* key) {
    vetted_ = false;
    restoreTo_ = nullptr;
    if (running_ || checks_.empty()) return false;
    QWidget* focus = QApplication::focusWidget();
    // Keys travel on to the parents when the focused widget leaves them.
    if (watched != focus) return false;
    QWidget* field = fieldOf(focus);
    if (!field || !keyLeaves(focus, *key)) return false;
    return !runCheck(field);
  }

  // Alt and a label's letter put the focus in the label's field, a move out
  // of the focused one as Tab is.
  bool onMnemonic(QObject* watched) {
    const auto* label = qobject_cast<const QLabel*>(watched);
    if (!label || !label->buddy() || running_ || checks_.empty()) return false;
    QWidget* focus = QApplication::focusWidget();
    QWidget* field = focus ? fieldOf(focus) : nullptr;
    if (!field || field->window() != label->window()) return false;
    const QWidget* target = deepestProxy(label->buddy());
    if (target == field || field->isAncestorOf(target)) return false;
    return !runCheck(field);
  }

  // A press as the platform delivers it, before Qt hands out the focus.
  bool onWindowPress(QWindow* window, QMouseEvent* press) {
    vetted_ = false;
    restoreTo_ = nullptr;
    if (running_ || checks_.empty()) return false;
    // An open menu or drop-down takes the press for itself.
    if (QApplication::activePopupWidget() || QWidget::mouseGrabber()) return false;
    QWidget* focus = QApplication::focusWidget();
    QWidget* field = focus ? fieldOf(focus) : nullptr;
    if (!field) return false;
    QWidget* top = focus->window();
    if (top->windowHandle() != window) return false;
    const QPoint at = press->position().toPoint();
    QWidget* hit = top->childAt(at);
    if (!hit) hit = top;
    QWidget* target = clickFocusTarget(hit, hit->mapFrom(top, at));
    if (!target || target == field || field->isAncestorOf(target)) return false;
    // The press before a double click was refused, or the focus would have
    // moved; the double click is dropped with it, without asking again.
    if (press->type() == QEvent::MouseButtonDblClick) return true;
    if (!runCheck(field)) return true;
    vetted_ = true;
    return false;
  }

  // A press handed straight to a widget (not through its window) has already
  // moved the focus when filters see it; the check runs as the focus is about
  // to go, and a refusal is put right when the press arrives.
  void onFocusAboutToChange(QWidget* from, const QFocusEvent* change) {
    if (change->reason() != Qt::MouseFocusReason || running_) return;
    if (vetted_) return; // checked as the press came through the window
    if (QWidget* field = fieldOf(from); field && !runCheck(field)) restoreTo_ = field;
  }

  bool putBackRefused() {
    vetted_ = false;
    if (!restoreTo_) return false;
    QPointer<QWidget> field = restoreTo_;
    restoreTo_ = nullptr;
    if (field) field->setFocus(Qt::OtherFocusReason);
    return true;
  }

  std::unordered_map<const QWidget*, std::function<bool()>> checks_;
  bool running_ = false;
  bool vetted_ = false;
  QPointer<QWidget> restoreTo_;
};

// Calls back on a control's double clicks without taking them from it.
class DoubleClickRelay final : public QObject {
public:
  DoubleClickRelay(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      action_();
    return false;
  }

private:
  std::function<void()> action_;
};

} // namespace

void setLeaveCheck(QWidget* field, std::function<bool()> check) {
  if (!field) throw std::invalid_argument("leaving-the-field check without a field");
  LeaveGuard::instance().set(field, std::move(check));
}

bool hasLeaveCheck(const QWidget* field) {
  return LeaveGuard::instance().has(field);
}

void keepPainted() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

TForm::TForm(QWidget* parent) : QDialog(parent) {}

TForm::Busy::Busy(TForm& form, const std::vector<QWidget*>& commands, Pointer pointer)
    : form_(&form), wait_(pointer == Pointer::Wait) {
  ++form.busy_;
  for (QWidget* command : commands) {
    if (!command) continue;
    commands_.emplace_back(command, !command->testAttribute(Qt::WA_ForceDisabled));
    command->setEnabled(false);
  }
  if (wait_) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TForm::Busy::done() {
  if (ended_) return;
  ended_ = true;
  if (wait_) QApplication::restoreOverrideCursor();
  for (const auto& [command, enabled] : commands_)
    if (command) command->setEnabled(enabled);
  if (form_) --form_->busy_;
}

bool TForm::event(QEvent* event) {
  // Refused here rather than in closeEvent, so that no window's own closing
  // steps (a question before leaving) run in the middle of a job.
  if (busy() && event->type() == QEvent::Close) {
    event->ignore();
    return true;
  }
  // At every showing, as a window may add or re-caption controls between
  // two; what is already named or marked stays.
  if (event->type() == QEvent::Show) {
    giveMnemonics(this);
    nameControls(this);
  }
  return QDialog::event(event);
}

void TForm::keyPressEvent(QKeyEvent* event) {
  if (busy()) return;
  QDialog::keyPressEvent(event);
}

void TForm::reject() {
  if (!busy()) QDialog::reject();
}

void TForm::setCaption(const QString& prefix, const QString& title) {
  setWindowTitle(prefix + title);
}

int TForm::openModal() {
  return exec();
}

int TForm::invokableIndex(std::string_view name, int result) const {
  QByteArray signature(name.data(), static_cast<qsizetype>(name.size()));
  signature += "()";
  const QMetaObject* meta = metaObject();
  const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature.constData()).constData());
  if (index < 0) return -1;
  const QMetaMethod method = meta->method(index);
  // A signal is something the window announces, not one of its actions.
  if (method.methodType() == QMetaMethod::Signal || method.returnType() != result) return -1;
  return index;
}

bool TForm::hasMethod(std::string_view name) const { return invokableIndex(name, QMetaType::Void) >= 0; }

bool TForm::hasCheck(std::string_view name) const { return invokableIndex(name, QMetaType::Bool) >= 0; }

// The calls go through the window's own generated dispatcher rather than
// through QMetaMethod::invoke, so that an error the method throws unwinds
// through our code alone on its way to the top of the action.
void TForm::call(std::string_view method) {
  if (const int index = invokableIndex(method, QMetaType::Void); index >= 0) {
    void* argv[] = {nullptr};
    qt_metacall(QMetaObject::InvokeMetaMethod, index, argv);
    return;
  }
  throw std::out_of_range("no method " + std::string(method));
}

void TForm::callGuarded(std::string_view method) {
  platform::runGuarded([&] { call(method); });
}

bool TForm::callCheck(std::string_view check) {
  if (const int index = invokableIndex(check, QMetaType::Bool); index >= 0) {
    bool passed = false;
    void* argv[] = {&passed};
    qt_metacall(QMetaObject::InvokeMetaMethod, index, argv);
    return passed;
  }
  throw std::out_of_range("no check " + std::string(check));
}

void TForm::requireMethod(std::string_view name) const {
  if (!hasMethod(name)) throw std::invalid_argument("no method " + std::string(name));
}

void TForm::bind(QWidget* control, std::string_view method, On on) {
  requireMethod(method);
  auto run = [this, name = std::string(method)] { callGuarded(name); };
  switch (on) {
  case On::Click:
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      connect(button, &QAbstractButton::clicked, this, run);
      return;
    }
    break;
  case On::DoubleClick: {
    // A list or grid receives its clicks on its viewport.
    auto* area = qobject_cast<QAbstractScrollArea*>(control);
    QWidget* receiver = area ? area->viewport() : control;
    receiver->installEventFilter(new DoubleClickRelay(receiver, run));
    return;
  }
  case On::Change:
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      connect(edit, &QLineEdit::textEdited, this, run);
      return;
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
      connect(memo, &QPlainTextEdit::textChanged, this, run);
      return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      connect(combo, &QComboBox::currentIndexChanged, this, run);
      return;
    }
    if (auto* picker = qobject_cast<QDateTimeEdit*>(control)) {
      connect(picker, &QDateTimeEdit::dateTimeChanged, this, run);
      return;
    }
    if (auto* box = qobject_cast<QAbstractButton*>(control); box && box->isCheckable()) {
      connect(box, &QAbstractButton::toggled, this, run);
      return;
    }
    break;
  }
  throw std::invalid_argument("the control has no such event for " + std::string(method));
}

void TForm::bind(QAction* action, std::string_view method) {
  requireMethod(method);
  connect(action, &QAction::triggered, this,
          [this, name = std::string(method)] { callGuarded(name); });
}

void TForm::bind(HeaderBar* bar, int item, std::string_view method) {
  requireMethod(method);
  bar->setAction(item, [this, name = std::string(method)] { callGuarded(name); });
}

void TForm::setLeaveCheck(QWidget* field, std::function<bool()> check) {
  widgets::setLeaveCheck(field, std::move(check));
}

void TForm::setLeaveCheck(QWidget* field, std::string_view check) {
  if (!hasCheck(check)) throw std::invalid_argument("no check " + std::string(check));
  widgets::setLeaveCheck(field, [this, name = std::string(check)] { return callCheck(name); });
}

} // namespace widgets
