/*
 * Builds a maintenance window with a leave check on its code field and pins down which user
 * actions run that check. Clicks on other controls and focus-moving keys ask it; header bar items,
 * menus, message boxes, a picker's calendar, closing and focus set by the program do not. Each
 * test makes a fresh CodeWindow, calls ready() so that the code field holds the focus, sends
 * events and reads the counters raised by CodeForm's methods. Most click tests run along both
 * ClickPath values, because the check meets the press at a different moment on each.
 */
#include "widgets/form.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"
#include "widgets/tedit.h"

#include "platform/scripted.h"

#include "window_events.h"

#include <QCalendarWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace widgets;
using widgettests::ClickPath;

namespace {

// Declared ahead because CodeForm keeps a reference to the record while the record holds the
// CodeForm by value. The method bodies therefore stand below the complete struct.
struct CodeWindow;

// The window's own methods; what they do is counted in the test's record.
class CodeForm : public TForm {
  Q_OBJECT

public:
  // Only the reference is stored here: the form is the record's first member, so the counters are
  // not initialised yet when this runs.
  explicit CodeForm(CodeWindow& record) : record_(record) {}

private:
  // The bindings name these methods by string, so they need Q_INVOKABLE to be in the meta-object.
  // Renaming one means changing its string in CodeWindow's constructor too.
  Q_INVOKABLE void fgrabar();
  Q_INVOKABLE void fprocesa();
  Q_INVOKABLE void faviso();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE bool fvalidacodigo();

  CodeWindow& record_;
};

// A maintenance window whose code field may not be left while its check
// refuses: a menu, a header bar, three edit fields and a "Grabar" button, in
// focus order first, code, name, Grabar.
struct CodeWindow {
  // Must stay the first member, since the initialisers below use it as parent. Being destroyed
  // last, it also deletes the child widgets; the raw pointers own nothing.
  CodeForm form{*this};
  QMenuBar* menuBar = new QMenuBar(&form);
  QMenu* archivos = menuBar->addMenu(QStringLiteral("Archivos"));
  QAction* procesar = archivos->addAction(QStringLiteral("Procesar"));
  HeaderBar* header = new HeaderBar(&form);
  int itemProcesar = header->addItem(QIcon(), QStringLiteral("Procesar"));
  int itemAviso = header->addItem(QIcon(), QStringLiteral("Aviso"));
  int itemSalir = header->addItem(QIcon(), QStringLiteral("Salir"));
  TEdit* first = new TEdit(&form);
  TEdit* code = new TEdit(&form);
  TEdit* name = new TEdit(&form);
  QPushButton* grabar = new QPushButton(QStringLiteral("Grabar"), &form);
  // Null until faviso() runs and null again once the box is deleted, so a test can ask for it at
  // any time.
  QPointer<QMessageBox> box;

  // The answer fvalidacodigo() gives. A new window refuses; tests turn this on for a second
  // attempt that must succeed.
  bool allow = false;
  int checks = 0;
  int saves = 0;
  int processed = 0;
  // Optional work done inside the check before it answers; left empty, it is skipped.
  std::function<void()> duringCheck;

  CodeWindow() {
    auto* layout = new QVBoxLayout(&form);
    layout->setMenuBar(menuBar);
    // This order only places the widgets. Qt's focus chain follows the order of creation, so the
    // edit fields and the button must also be declared in this order.
    for (QWidget* w : std::initializer_list<QWidget*>{header, first, code, name, grabar}) layout->addWidget(w);
    grabar->setDefault(true);

    // fprocesa is bound to both the menu action and the header item, so `processed` counts either
    // route.
    form.bind(grabar, "fgrabar");
    form.bind(procesar, "fprocesa");
    form.bind(header, itemProcesar, "fprocesa");
    form.bind(header, itemAviso, "faviso");
    form.bind(header, itemSalir, "fsalir");
    form.setLeaveCheck(code, "fvalidacodigo");
  }

  ::testing::AssertionResult ready() {
    // The window has to be active first, because QApplication::focusWidget() reports nothing for a
    // window without activation.
    auto shown = widgettests::showActive(form);
    // Focus given by the program does not run the check, so the counter is still 0 when a test
    // begins.
    code->setFocus();
    // Setting the text leaves the cursor at its end, which the test with Backspace and Left relies
    // on.
    code->setText(QStringLiteral("00000001"));
    // Focus is judged only if the window came up, so a window that failed to show is reported as
    // that.
    if (shown && QApplication::focusWidget() != code)
      return ::testing::AssertionFailure() << "the code field has no focus";
    return shown;
  }
};

void CodeForm::fgrabar() {
  const MethodTrace trace;
  ++record_.saves;
}

void CodeForm::fprocesa() {
  const MethodTrace trace;
  ++record_.processed;
}

void CodeForm::faviso() {
  const MethodTrace trace;
  record_.box = new QMessageBox(QMessageBox::Information, QStringLiteral("Aviso "), QStringLiteral("Sin cambios "),
                                QMessageBox::Ok, this);
  record_.box->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once instead of waiting for an answer, so the test can go on and click Ok
  // itself.
  record_.box->open();
}

void CodeForm::fsalir() {
  const MethodTrace trace;
  close();
}

bool CodeForm::fvalidacodigo() {
  const MethodTrace trace;
  // Counted before the optional work and the answer, so refused and allowed attempts count alike.
  ++record_.checks;
  if (record_.duringCheck) record_.duringCheck();
  return record_.allow;
}

// Counts the times a widget receives the focus.
struct FocusIns : QObject {
  int count = 0;
  // The filter sees events before the widget does, and eventFilter() returns false so that the
  // widget still receives them. It catches a focus that arrives and is taken back at once, which
  // the final focusWidget() cannot show.
  explicit FocusIns(QWidget* w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) ++count;
    return false;
  }
};

} // namespace

TEST(LeavingFieldTest, RefusedClickKeepsTheFocusAndIsSwallowed) {
  for (ClickPath path : {ClickPath::Widget, ClickPath::Window}) {
    for (bool onButton : {false, true}) {
      SCOPED_TRACE(std::string(widgettests::name(path)) + (onButton ? " on Grabar" : " on another field"));
      CodeWindow w;
      ASSERT_TRUE(w.ready());
      QWidget* target = onButton ? static_cast<QWidget*>(w.grabar) : w.name;
      // Installed after ready(), so focus changes during set-up are not counted.
      FocusIns targetFocused(target);

      widgettests::click(target, path);
      EXPECT_EQ(QApplication::focusWidget(), w.code);
      // One check exactly, even where the focus had moved and was put back: restoring it must not
      // ask again.
      EXPECT_EQ(w.checks, 1);
      EXPECT_EQ(w.saves, 0); // the button's click never happened
      // A click through the window is refused before Qt moves the focus; one
      // handed to the widget finds it moved, and it is put back.
      if (path == ClickPath::Window) {
        EXPECT_EQ(targetFocused.count, 0);
      }

      // The same click now goes through: the count rises from 1 to 2, and only the click on Grabar
      // adds a save.
      w.allow = true;
      widgettests::click(target, path);
      EXPECT_EQ(QApplication::focusWidget(), target);
      EXPECT_EQ(w.checks, 2);
      EXPECT_EQ(w.saves, onButton ? 1 : 0);
    }
  }
}

TEST(LeavingFieldTest, RefusedDoubleClickKeepsTheFocus) {
  for (ClickPath path : {ClickPath::Widget, ClickPath::Window}) {
    SCOPED_TRACE(widgettests::name(path));
    CodeWindow w;
    ASSERT_TRUE(w.ready());
    widgettests::doubleClick(w.grabar, path);
    EXPECT_EQ(QApplication::focusWidget(), w.code);
    // A double click contains more than one press and each may ask, so the count has only a lower
    // bound.
    EXPECT_GE(w.checks, 1);
    EXPECT_EQ(w.saves, 0);
  }
}

TEST(LeavingFieldTest, KeysThatLeaveTheFieldRunTheCheck) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
    bool forward;
  };
  // `forward` picks the expected neighbour: name after the code field, first before it. Going back
  // is tried as Key_Backtab and as Tab with Shift, which are different key events.
  const Case cases[] = {
      {Qt::Key_Tab, Qt::NoModifier, "Tab", true},       {Qt::Key_Backtab, Qt::NoModifier, "Backtab", false},
      {Qt::Key_Tab, Qt::ShiftModifier, "Shift+Tab", false}, {Qt::Key_Return, Qt::NoModifier, "Return", true},
      {Qt::Key_Enter, Qt::KeypadModifier, "Enter", true}, {Qt::Key_Down, Qt::NoModifier, "Down", true},
      {Qt::Key_Up, Qt::NoModifier, "Up", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodeWindow w;
    ASSERT_TRUE(w.ready());

    QTest::keyClick(w.code, c.key, c.modifiers);
    EXPECT_EQ(QApplication::focusWidget(), w.code);
    EXPECT_EQ(w.checks, 1);
    EXPECT_EQ(w.code->text(), QStringLiteral("00000001"));
    // Grabar is the default button, so this shows that Return and Enter are used up by the field
    // instead of pressing it.
    EXPECT_EQ(w.saves, 0);
    EXPECT_TRUE(w.form.isVisible());

    w.allow = true;
    QTest::keyClick(w.code, c.key, c.modifiers);
    EXPECT_EQ(QApplication::focusWidget(), c.forward ? w.name : w.first);
    EXPECT_EQ(w.checks, 2);
    EXPECT_EQ(w.saves, 0);
  }
}

TEST(LeavingFieldTest, OtherKeysAndPressesInsideTheFieldDoNotRunIt) {
  for (ClickPath path : {ClickPath::Widget, ClickPath::Window}) {
    SCOPED_TRACE(widgettests::name(path));
    CodeWindow w;
    ASSERT_TRUE(w.ready());
    // Backspace turns 00000001 into 0000000, Left puts the cursor before the last 0, and the 7
    // typed there gives 00000070. The click comes last so that it cannot move the cursor before
    // the typing.
    QTest::keyClick(w.code, Qt::Key_Backspace);
    QTest::keyClick(w.code, Qt::Key_Left);
    QTest::keyClicks(w.code, QStringLiteral("7"));
    widgettests::click(w.code, path);
    EXPECT_EQ(w.code->text(), QStringLiteral("00000070"));
    EXPECT_EQ(w.checks, 0);
  }
}

TEST(LeavingFieldTest, NotRunForHeaderBarItems) {
  for (ClickPath path : {ClickPath::Widget, ClickPath::Window}) {
    SCOPED_TRACE(widgettests::name(path));
    CodeWindow w;
    ASSERT_TRUE(w.ready());
    widgettests::click(w.header->button(w.itemProcesar), path);
    EXPECT_EQ(w.processed, 1);
    EXPECT_EQ(w.checks, 0);
    EXPECT_EQ(QApplication::focusWidget(), w.code);
  }
}

TEST(LeavingFieldTest, NotRunForMenus) {
  for (ClickPath path : {ClickPath::Widget, ClickPath::Window}) {
    SCOPED_TRACE(widgettests::name(path));
    CodeWindow w;
    ASSERT_TRUE(w.ready());
    // actionGeometry() is relative to the menu bar or menu itself, so each click is aimed at the
    // widget that owns the action.
    widgettests::clickAt(w.menuBar, w.menuBar->actionGeometry(w.archivos->menuAction()).center(), path);
    ASSERT_TRUE(w.archivos->isVisible());
    widgettests::clickAt(w.archivos, w.archivos->actionGeometry(w.procesar).center(), path);
    EXPECT_FALSE(w.archivos->isVisible());
    EXPECT_EQ(w.processed, 1);
    EXPECT_EQ(w.checks, 0);
    EXPECT_EQ(QApplication::focusWidget(), w.code);
  }
}

TEST(LeavingFieldTest, NotRunForAMessageBox) {
  for (ClickPath path : {ClickPath::Widget, ClickPath::Window}) {
    SCOPED_TRACE(widgettests::name(path));
    CodeWindow w;
    ASSERT_TRUE(w.ready());
    widgettests::click(w.header->button(w.itemAviso), path);
    ASSERT_TRUE(w.box);
    ASSERT_TRUE(widgettests::becameActive(*w.box));
    // The focus has really left the code field for the box's window, yet the count below must
    // still be 0.
    EXPECT_NE(QApplication::focusWidget(), w.code);
    widgettests::click(w.box->button(QMessageBox::Ok), path);
    // Deletion on close may be deferred, so a box that still exists but is hidden is accepted as
    // well.
    EXPECT_FALSE(w.box && w.box->isVisible());
    // The form must be active again before the focus is compared; it then returns to the field
    // that had it.
    ASSERT_TRUE(widgettests::showActive(w.form));
    EXPECT_EQ(QApplication::focusWidget(), w.code);
    EXPECT_EQ(w.checks, 0);
  }
}

TEST(LeavingFieldTest, NotRunForAPickersCalendar) {
  for (ClickPath path : {ClickPath::Widget, ClickPath::Window}) {
    SCOPED_TRACE(widgettests::name(path));
    CodeWindow w;
    auto* date = new DatePicker(&w.form);
    date->setDate(QDate(2026, 3, 2));
    w.form.layout()->addWidget(date);
    int dateChecks = 0;
    // This check refuses every time, so a run by mistake would be counted and would also hold the
    // focus.
    setLeaveCheck(date, [&dateChecks] {
      ++dateChecks;
      return false;
    });
    ASSERT_TRUE(w.ready());
    date->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), date);

    widgettests::clickAt(date, QPoint(date->width() - 6, date->height() / 2), path); // the drop-down arrow
    QCalendarWidget* calendar = date->calendarWidget();
    ASSERT_TRUE(calendar->isVisible());
    // The calendar stands in a window of its own, so moving into it is not leaving the picker for
    // another field.
    ASSERT_TRUE(calendar->window() != &w.form);
    QWidget* days = QApplication::focusWidget();
    ASSERT_TRUE(days && calendar->isAncestorOf(days));
    // Right moves the selected day from 2 to 3 March, and Return takes it and closes the calendar.
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(date->date(), QDate(2026, 3, 3));
    EXPECT_TRUE(widgettests::becameActive(w.form));
    EXPECT_EQ(QApplication::focusWidget(), date);
    EXPECT_EQ(dateChecks, 0);
  }
}

TEST(LeavingFieldTest, ACheckMayWarnThroughTheDialogService) {
  platform::ScriptedServices scripted;
  // The text comes first and the title second here, while information() below takes the title
  // before the text.
  scripted.dialogs().expectInformation(QStringLiteral("Ya se encuentra registrado "), QStringLiteral(" Aviso "));
  CodeWindow w;
  w.duringCheck = [&w] {
    platform::dialogs().information(&w.form, QStringLiteral(" Aviso "), QStringLiteral("Ya se encuentra registrado "));
  };
  ASSERT_TRUE(w.ready());
  widgettests::click(w.name, ClickPath::Window);
  EXPECT_EQ(QApplication::focusWidget(), w.code);
  EXPECT_EQ(w.checks, 1);
  // Shown once, nothing expected left over and no problem noted: together these prove that the
  // check warned exactly once with these texts.
  EXPECT_EQ(scripted.dialogs().shown().size(), 1u);
  EXPECT_EQ(scripted.dialogs().pending(), 0u);
  EXPECT_TRUE(scripted.dialogs().problems().isEmpty()) << scripted.dialogs().problems().join('\n').toStdString();
}

TEST(LeavingFieldTest, NotRunWhenTheWindowCloses) {
  struct Case {
    const char* name;
    std::function<void(CodeWindow&)> close;
  };
  const Case cases[] = {
      {"header item", [](CodeWindow& w) { widgettests::click(w.header->button(w.itemSalir), ClickPath::Window); }},
      {"Escape", [](CodeWindow& w) { QTest::keyClick(w.code, Qt::Key_Escape); }},
      {"close", [](CodeWindow& w) { w.form.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodeWindow w;
    ASSERT_TRUE(w.ready());
    // `allow` is still false, so a check run on closing would have refused as well as been
    // counted.
    c.close(w);
    EXPECT_FALSE(w.form.isVisible());
    EXPECT_EQ(w.checks, 0);
  }
}

TEST(LeavingFieldTest, NotRunForFocusSetByTheProgram) {
  CodeWindow w;
  ASSERT_TRUE(w.ready());
  w.name->setFocus();
  EXPECT_EQ(QApplication::focusWidget(), w.name);
  w.code->setFocus();
  w.grabar->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(QApplication::focusWidget(), w.grabar);
  EXPECT_EQ(w.checks, 0);
}

TEST(LeavingFieldTest, ChecksCanBeRemovedAndGoWithTheirField) {
  CodeWindow w;
  ASSERT_TRUE(w.ready());
  EXPECT_TRUE(hasLeaveCheck(w.code));
  // An empty function removes the check. Tab then moves on although `allow` is still false.
  w.form.setLeaveCheck(w.code, std::function<bool()>());
  EXPECT_FALSE(hasLeaveCheck(w.code));
  QTest::keyClick(w.code, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w.name);
  EXPECT_EQ(w.checks, 0);

  // A check given directly, on a field that is then destroyed.
  int asked = 0;
  // Refuses the first request and would allow a second, so `asked` at 1 shows a single call.
  setLeaveCheck(w.name, [&asked] { return ++asked > 1; });
  QTest::keyClick(w.name, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w.name);
  EXPECT_EQ(asked, 1);
  // Keeps the address for the question asked after deletion. Deleting the field also takes it out
  // of the form's children, so the form does not delete it again.
  QWidget* gone = w.name;
  delete w.name;
  EXPECT_FALSE(hasLeaveCheck(gone));
}

#include "leavefield_test.moc"
