#pragma once

#include <QDialog>
#include <QPointer>

#include "widgets/methodtrace.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QAction;
class QKeyEvent;

namespace widgets {

class HeaderBar;

// Leaving the field. Qt cannot refuse a focus change once it is under way,
// so one event filter on the application (installed with the first check)
// runs the focused field's check before the person moves the focus away
// inside the field's window: a mouse press on another widget of that window
// that would take the focus, Tab and Backtab, the keys by which an edit
// field moves the focus itself (Enter, Up, Down), and Alt with the letter of
// another field's label. A check that answers false keeps the focus in the
// field, and the press or key is dropped.
//
// Nothing else runs it: the focus set by the program, menus and header-bar
// items chosen by click or by their keys (they take no focus that way),
// message boxes and other windows, a picker's drop-down calendar, closing the
// window.
//
// Tests get the same behaviour whether they click through the window
// (QTest::mouseClick on its QWindow, as the platform delivers a real click)
// or on the widget itself; in the latter case Qt has moved the focus before
// any filter sees the press, and a refused move is put back.
//
// An empty check removes the field's check; a field's check goes with it.
void setLeaveCheck(QWidget* field, std::function<bool()> check);
bool hasLeaveCheck(const QWidget* field);

// Lets the windows paint what a long job changed (bars, labels, the grid's
// current row) and lets the clock's events in, but no key or click: a job
// runs on the GUI thread and must not be re-entered by the person.
void keepPainted();

// The base of the program's windows: a dialog, shown modally, whose event
// methods and field checks are found by name, as the windows bind them to
// their controls.
//
// A window declares them in its class (any access; private is usual) as
// invokable members with no parameters, an event method returning nothing
// and a check returning whether the field may be left:
//
//   class TEMPRESA : public widgets::TForm {
//     Q_OBJECT
//     ...
//   private:
//     Q_INVOKABLE void fgrabar();
//     Q_INVOKABLE bool fvalidacod();
//   };
//
// and each begins with the trace that names it in the error log:
//
//   void TEMPRESA::fgrabar() {
//     const widgets::MethodTrace trace;
//     ...
//
// The window then binds them by that name: bind(oGrabar, "fgrabar"),
// setLeaveCheck(ocCodigo, "fvalidacod").
class TForm : public QDialog {
  Q_OBJECT

public:
  // What of a control calls its method: a click (buttons), a double click
  // (any control), or a change: text typed into an edit (not text the
  // program sets), a new choice in a list, a new date or time in a picker,
  // a new state of a check box or option button.
  enum class On { Click, DoubleClick, Change };

  // Each time it is shown, the window's labels that name a field get their
  // mnemonic, and its fields and grids their names for screen readers
  // (widgets/controlnames.h).
  explicit TForm(QWidget* parent = nullptr);

  // The caption is the prefix (the program's version caption, or a
  // person's name) followed by the window's title.
  void setCaption(const QString& prefix, const QString& title);
  // Shows the window modally and returns when it closes, with its result.
  int openModal();

  // Event methods and field checks, found by name among the window's
  // invokable members (void for a method, bool for a check).
  bool hasMethod(std::string_view name) const;
  bool hasCheck(std::string_view name) const;
  // Runs the method or check itself, which names itself in the error log
  // with its trace; std::out_of_range for a name the window does not have.
  void call(std::string_view method);
  bool callCheck(std::string_view check);
  // Runs the method as a bound event runs it: a fault inside is reported
  // through the program's error handling and never carried out through
  // Qt's event loop. For handlers a window connects or calls from its own
  // event functions.
  void callGuarded(std::string_view method);

  // The window must have the method (std::invalid_argument otherwise, as for
  // a control that has no such event).
  void bind(QWidget* control, std::string_view method, On on = On::Click);
  void bind(QAction* action, std::string_view method);
  // The item acts as the bar says: on a click, or on a double click.
  void bind(HeaderBar* bar, int item, std::string_view method);

  void setLeaveCheck(QWidget* field, std::function<bool()> check);
  void setLeaveCheck(QWidget* field, std::string_view check);

  // A long job of the window, for as long as one of these lives (or until
  // done()): the window's commands it names are disabled, keys are dropped
  // and the window refuses to close, by the person or by a reject(); the
  // job calls keepPainted() as it goes. Scoped, so that a job that fails
  // gives the window back as it found it. The wait pointer is for jobs that
  // show nothing of their progress but bars.
  class Busy {
  public:
    enum class Pointer { Unchanged, Wait };
    Busy(TForm& form, const std::vector<QWidget*>& commands, Pointer pointer = Pointer::Unchanged);
    ~Busy() { done(); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    void done();

  private:
    QPointer<TForm> form_;
    std::vector<std::pair<QPointer<QWidget>, bool>> commands_; // and whether each was enabled
    bool wait_ = false;
    bool ended_ = false;
  };
  bool busy() const { return busy_ > 0; }

  void reject() override;

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void requireMethod(std::string_view name) const;
  // The index in the meta-object of the invokable member `name()` that
  // returns `result`; -1 when there is none.
  int invokableIndex(std::string_view name, int result) const;

  int busy_ = 0;
};

} // namespace widgets
