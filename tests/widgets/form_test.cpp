#include "widgets/form.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"
#include "widgets/tedit.h"

#include "window_events.h"

#include "platform/errorsys.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

using namespace widgets;

namespace {

// A window whose event methods only say that they ran, and which has a
// check, a signal and plain functions under names a method might have.
class Recorder : public TForm {
  Q_OBJECT

public:
  std::vector<std::string> calls;
  std::vector<std::vector<platform::TraceFrame>> stacks; // at each call
  bool answer = false;
  int validaAt = 0;

  Q_INVOKABLE void fsalir() { note("fsalir"); }
  Q_INVOKABLE bool fvalida() {
    const MethodTrace trace;
    validaAt = __LINE__ - 1;
    note("fvalida");
    return answer;
  }

signals:
  void fcerrado();

private:
  void note(const char* name) {
    calls.emplace_back(name);
    stacks.push_back(platform::callStack());
  }
  Q_INVOKABLE void fgrabar() {
    const MethodTrace trace;
    note("fgrabar");
  }
  Q_INVOKABLE void fgraba() {
    const MethodTrace trace;
    note("fgraba");
  }
  Q_INVOKABLE void fcambio() {
    const MethodTrace trace;
    note("fcambio");
  }
  Q_INVOKABLE void fvalitipo() {
    const MethodTrace trace;
    note("fvalitipo");
  }
  Q_INVOKABLE void ffecha() {
    const MethodTrace trace;
    note("ffecha");
  }
  Q_INVOKABLE void factivo() {
    const MethodTrace trace;
    note("factivo");
  }
  Q_INVOKABLE void fprocesa() {
    const MethodTrace trace;
    note("fprocesa");
  }
  // Returns a value: neither an event method nor a check.
  Q_INVOKABLE int fcuenta() { return static_cast<int>(calls.size()); }
  // Takes a parameter: not a method to bind.
  Q_INVOKABLE void fmarca(int) { note("fmarca"); }
  // Not invokable.
  void fborra() { note("fborra"); }
};

} // namespace

TEST(FormTest, CaptionIsPrefixAndTitle) {
  TForm form;
  form.setCaption(QStringLiteral("Velmora 2.0.0.19 "), QStringLiteral(" - Mantenimiento Empresas"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Velmora 2.0.0.19  - Mantenimiento Empresas"));
}

TEST(FormTest, OpenModalReturnsWhenTheWindowCloses) {
  TForm form;
  int shownModal = 0;
  // Posted before the modal loop starts; runs inside it.
  QTimer::singleShot(0, &form, [&] {
    shownModal += form.isVisible() && form.isModal() ? 1 : 0;
    form.accept();
  });
  EXPECT_EQ(form.openModal(), QDialog::Accepted);
  EXPECT_EQ(shownModal, 1);
  EXPECT_FALSE(form.isVisible());
}

TEST(FormTest, ControlsCallTheirMethodsByName) {
  Recorder form;
  auto& calls = form.calls;

  auto* grabar = new QPushButton(QStringLiteral("Grabar"), &form);
  auto* code = new TEdit(&form);
  auto* type = new QComboBox(&form);
  type->addItems({QStringLiteral("ADMINISTRADOR"), QStringLiteral("OPERADOR")});
  auto* date = new DatePicker(&form);
  auto* active = new QCheckBox(QStringLiteral("Activo"), &form);
  auto* header = new HeaderBar(&form);
  const int salir = header->addItem(QIcon(), QStringLiteral("Salir"));
  auto* procesa = new QAction(QStringLiteral("Procesar"), &form);
  auto* layout = new QVBoxLayout(&form);
  for (QWidget* w : std::initializer_list<QWidget*>{header, grabar, code, type, date, active}) layout->addWidget(w);

  form.bind(grabar, "fgrabar");
  form.bind(grabar, "fgraba", TForm::On::DoubleClick);
  form.bind(code, "fcambio", TForm::On::Change);
  form.bind(type, "fvalitipo", TForm::On::Change);
  form.bind(date, "ffecha", TForm::On::Change);
  form.bind(active, "factivo", TForm::On::Change);
  form.bind(procesa, "fprocesa");
  form.bind(header, salir, "fsalir");
  ASSERT_TRUE(widgettests::showActive(form));

  QTest::mouseClick(grabar, Qt::LeftButton);
  EXPECT_EQ(calls, std::vector<std::string>{"fgrabar"});
  calls.clear();
  QTest::mouseDClick(grabar, Qt::LeftButton);
  EXPECT_EQ(calls.front(), "fgraba");
  calls.clear();

  code->setText(QStringLiteral("set by the program")); // not a change by the person
  code->setFocus();
  QTest::keyClicks(code, QStringLiteral("ab"));
  type->setCurrentIndex(1);
  date->setDate(QDate(2026, 3, 2));
  QTest::mouseClick(active, Qt::LeftButton, {}, QPoint(6, active->height() / 2)); // on its box
  procesa->trigger();
  QTest::mouseClick(header->button(salir), Qt::LeftButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"fcambio", "fcambio", "fvalitipo", "ffecha", "factivo", "fprocesa",
                                             "fsalir"}));
}

TEST(FormTest, UnknownNamesAndEventsAreRefused) {
  Recorder form;
  auto* label = new TEdit(&form);
  auto* button = new QPushButton(&form);
  EXPECT_THROW(form.bind(button, "fgrabr"), std::invalid_argument);
  EXPECT_THROW(form.bind(label, "fgrabar", TForm::On::Click), std::invalid_argument); // an edit has no click
  EXPECT_THROW(form.bind(button, "fgrabar", TForm::On::Change), std::invalid_argument); // not checkable
  EXPECT_THROW(form.setLeaveCheck(label, std::string_view("fvalidar")), std::invalid_argument);
  EXPECT_THROW(form.call("fgrabr"), std::out_of_range);
  EXPECT_THROW(form.callCheck("fvalidar"), std::out_of_range);
  EXPECT_TRUE(form.hasMethod("fgrabar"));
  EXPECT_TRUE(form.hasCheck("fvalida"));
  EXPECT_TRUE(form.calls.empty());
}

// A name is a method only when it is an invokable member of the window that
// takes nothing and returns nothing, and a check only when it returns bool.
TEST(FormTest, MethodsAndChecksAreTheWindowsInvokableMembersOfTheirKind) {
  struct Case {
    const char* name;
    bool method;
    bool check;
  };
  const Case cases[] = {
      {"fgrabar", true, false},                                 // private
      {"fsalir", true, false},                                  // public
      {"fvalida", false, true},                                 // a check is not a method
      {"fcerrado", false, false},                               // a signal
      {"fcuenta", false, false},                                // returns int
      {"fmarca", false, false},                                 // takes a parameter
      {"fborra", false, false},                                 // not invokable
      {"note", false, false},     {"deleteLater", true, false}, // a slot every object has
      {"FGRABAR", false, false},                                // names are spelt exactly
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder form;
    EXPECT_EQ(form.hasMethod(c.name), c.method);
    EXPECT_EQ(form.hasCheck(c.name), c.check);
    auto* button = new QPushButton(&form);
    if (c.method) {
      EXPECT_NO_THROW(form.bind(button, c.name));
    } else {
      EXPECT_THROW(form.bind(button, c.name), std::invalid_argument);
      EXPECT_THROW(form.call(c.name), std::out_of_range);
    }
    if (c.check) {
      EXPECT_NO_THROW(form.setLeaveCheck(new TEdit(&form), std::string_view(c.name)));
    } else {
      EXPECT_THROW(form.setLeaveCheck(new TEdit(&form), std::string_view(c.name)), std::invalid_argument);
      EXPECT_THROW(form.callCheck(c.name), std::out_of_range);
    }
    EXPECT_TRUE(form.calls.empty());
  }
}

TEST(FormTest, ACheckAnswersWithWhatItsMethodReturns) {
  Recorder form;
  EXPECT_FALSE(form.callCheck("fvalida"));
  form.answer = true;
  EXPECT_TRUE(form.callCheck("fvalida"));
  EXPECT_EQ(form.calls, (std::vector<std::string>{"fvalida", "fvalida"}));
}

// The method names itself in the call stack while it runs, once: the form
// adds no frame of its own around it, whether it calls, checks or runs a
// bound control's method.
TEST(FormTest, ACalledMethodIsOnTheCallStackOnlyThroughItsOwnTrace) {
  Recorder form;
  auto* grabar = new QPushButton(&form);
  form.bind(grabar, "fgrabar");
  form.answer = true;
  const platform::Trace outer("FUERA", 7);

  EXPECT_TRUE(form.callCheck("fvalida"));
  grabar->click();
  form.call("fsalir"); // it has no trace of its own

  ASSERT_EQ(form.stacks.size(), 3u);
  for (const auto& stack : form.stacks) {
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(stack.back().routine, QStringLiteral("FUERA"));
  }
  ASSERT_EQ(form.stacks[0].size(), 2u);
  EXPECT_EQ(form.stacks[0][0].routine, QStringLiteral("RECORDER:FVALIDA"));
  EXPECT_EQ(form.stacks[0][0].line, form.validaAt);
  ASSERT_EQ(form.stacks[1].size(), 2u);
  EXPECT_EQ(form.stacks[1][0].routine, QStringLiteral("RECORDER:FGRABAR"));
  EXPECT_EQ(form.stacks[2].size(), 1u);
  EXPECT_EQ(platform::callStack().size(), 1u);
}

#include "form_test.moc"
