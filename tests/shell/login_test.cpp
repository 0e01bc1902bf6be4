/*
 * Plays what a person does at the login window, such as typing, leaving fields, clicking and
 * closing, and checks the dialogs, the outcome and what the session holds afterwards. A Sequence
 * is a list of Acts with the expected result; runLogin() has shell::openLogin open the window and
 * performs the acts from a timer inside its modal loop. The session is shared by the whole
 * program, so a WorkFolder resets it and makes a new operators table for each sequence or test.
 * The last two tests build the window directly to look at its texts and its count of attempts.
 */
#include "shell/operators.h"
#include "shell/session.h"
#include "shell/windows/login.h"
#include "shell/windows/tingreso.h"

#include "dbf/table.h"
#include "platform/scripted.h"
#include "support/scripted_test.h"
#include "support/scoped_env.h"
#include "support/work_folder.h"
#include "widgets/maskededit.h"
#include "widgets/tedit.h"
#include "widgets/window_events.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using shell::Tingreso;
using widgettests::ClickPath;

namespace {

// Not the built-in default, so a window that ignored the setting would find
// nobody.
constexpr const char* kKey = "k3y!";

// The cipher key setting for one scope.
struct KeySetting {
  // Holds the setting for as long as the KeySetting lives. In WorkFolder it is declared first, so
  // it is in place before the table is made and is the last member to go.
  ScopedEnv env;
  KeySetting() { env.set("VELMORA_CIPHER_KEY", kKey); }
};

// A working folder whose operators table holds the shipped administrator
// ("ADMIN", "Secreto1"), two more operators and one whose password is
// still in the old reversible form.
struct WorkFolder {
  KeySetting key;
  testsupport::WorkFolder dir;

  // The administrator's table comes first because the other operators are added to it. The session
  // is replaced since the previous sequence leaves its login there, and the version caption is set
  // again on the new one.
  WorkFolder() {
    shell::createShippedOperators(dir.path(), kKey, "Secreto1");
    add("maria", "MARIA FERNANDA QUISPE HUAMANI", "maria77");
    add("operado1", "OCHO LETRAS", "ocho8888");
    addOldForm("VIEJO", "OPERADOR ANTIGUO", "abc12345");
    shell::session() = shell::Session{};
    shell::session().CVERSION = shell::kVersionCaption;
  }

  // Saves through the program's own Operators class, so the password is stored in the current
  // one-way form. All permissions are granted, which the later FAPROBAR check relies on. A failed
  // save is reported without stopping the test.
  void add(const std::string& code, const std::string& name, const std::string& password) const {
    shell::Operator op;
    op.code = code;
    op.name = name;
    op.permissions.fill(true);
    const auto problem = shell::Operators(dir.path(), kKey).save(op, password);
    if (problem) ADD_FAILURE() << problem->text;
  }

  // As the tables delivered before passwords were kept one-way.
  void addOldForm(const std::string& code, const std::string& name, const std::string& password) const {
    // Written field by field, since Operators would store the new form. CCAMP5 is not filled here;
    // it holds "H" once the password has been rewritten.
    auto t = dbf::Table::open(dir / "voperado.dbf", dbf::exclusive(shell::kOperatorsAlias));
    t.append();
    t.setRaw("CCAMP1", shell::codeKey(code, kKey));
    // The password is padded to 8 characters and the name to 25 before they are enciphered.
    t.setRaw("CCAMP2", shell::cipher(*shell::padded(password, 8), kKey));
    t.setRaw("CCAMP3", shell::cipher(*shell::padded(name, 25), kKey));
    t.setRaw("CCAMP4", "O");
    // Sets the ten fields CCAMP6 to CCAMP15, as add() fills every permission.
    for (int i = 6; i <= 15; ++i) t.setLogical("CCAMP" + std::to_string(i), true);
    t.close();
  }

  // Gives the password field and CCAMP5 joined by a bar, so that one comparison covers both. An
  // unknown code gives an empty string, which cannot pass for a result because it lacks the bar.
  std::string storedPassword(const std::string& code) const {
    auto t = dbf::Table::open(dir / "voperado.dbf", dbf::shared(shell::kOperatorsAlias));
    for (t.goTop(); !t.eof(); t.skip())
      if (t.raw("CCAMP1") == shell::codeKey(code, kKey)) return t.raw("CCAMP2") + "|" + t.raw("CCAMP5");
    return {};
  }
};

enum class Target { Login, Clave, Ingresar };

QWidget* widgetOf(Tingreso& w, Target target) {
  switch (target) {
  case Target::Login: return w.oLogin;
  case Target::Clave: return w.oClave;
  case Target::Ingresar: return w.oIngresar;
  }
  // Reached by none of the enumerators; it covers a value outside the enum.
  return nullptr;
}

// One thing the person does in the window (or one look at it).
struct Act {
  // The kind decides which of the other fields count: text for Type, key for Key, target for
  // Click, look for Look. The rest keep their defaults, so the helpers below name only what they
  // use.
  enum class Kind { Type, Key, Click, ProgramFocus, CloseBox, Look } kind;
  QString text = {};
  Qt::Key key = Qt::Key_unknown;
  Target target = Target::Login;
  std::function<void(Tingreso&)> look = {};
};

// Replaces the focused field's text by typing.
Act type(const QString& text) { return {.kind = Act::Kind::Type, .text = text}; }
Act tab() { return {.kind = Act::Kind::Key, .key = Qt::Key_Tab}; }
Act enter() { return {.kind = Act::Kind::Key, .key = Qt::Key_Return}; }
Act click(Target target) { return {.kind = Act::Kind::Click, .target = target}; }
// The focus put into the password field by the program, which runs no check.
Act focusClave() { return {.kind = Act::Kind::ProgramFocus}; }
Act closeBox() { return {.kind = Act::Kind::CloseBox}; }
Act look(std::function<void(Tingreso&)> f) { return {.kind = Act::Kind::Look, .look = std::move(f)}; }
// The target is copied into the check because it runs later, when the window is open and the acts
// before it are done.
Act focusIn(Target target) {
  return look([target](Tingreso& w) { EXPECT_EQ(QApplication::focusWidget(), widgetOf(w, target)); });
}

// The focus is asked for anew at each act, since the act before may have moved it. A failed ASSERT
// leaves this function only, and runLogin() goes on with the next act.
void perform(Tingreso& w, const Act& act) {
  QWidget* focus = QApplication::focusWidget();
  switch (act.kind) {
  case Act::Kind::Type:
    ASSERT_TRUE(focus == w.oLogin || focus == w.oClave) << "typing with the focus outside the fields";
    // Selects the whole text so that typing replaces it instead of adding to it.
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    widgettests::typeText(focus, act.text);
    break;
  case Act::Kind::Key:
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, act.key);
    break;
  case Act::Kind::Click: widgettests::click(widgetOf(w, act.target), ClickPath::Window); break;
  case Act::Kind::ProgramFocus: w.oClave->setFocus(); break;
  case Act::Kind::CloseBox: w.close(); break;
  case Act::Kind::Look: act.look(w); break;
  }
}

using Shown = std::pair<QString, QString>; // text, title
const Shown kUnknown{QStringLiteral("Operador No Registrado "), QStringLiteral("Error")};
const Shown kWrong{QStringLiteral("Clave Incorrecta "), QStringLiteral("Error")};

struct Sequence {
  const char* name;
  std::vector<Act> acts;
  // In the order they must appear.
  std::vector<Shown> dialogs = {};
  bool accepted = false;
  const char* coperador = ""; // when accepted
  int unreached = 0;          // acts left when the window closed by itself
  std::function<void(const WorkFolder&)> after = {};
};

// Runs the sequence in the window shell::openLogin opens, while it is open.
struct LoginRun {
  bool accepted = false;
  // Stays at -1 when the acts could not be played to the end, which no sequence expects, so the
  // comparison fails there as well.
  int unreached = -1;
  QString caption;
};

// openLogin() does not return until the window is closed, so the acts are put on a zero timer
// first and run once the window's own loop is going. The lambda may refer to run and acts because
// both outlive that loop.
LoginRun runLogin(const std::vector<Act>& acts) {
  LoginRun run;
  QTimer::singleShot(0, [&] {
    // An act can close the window, and closing may delete it; the QPointer then turns null instead
    // of dangling.
    QPointer<Tingreso> w = qobject_cast<Tingreso*>(QApplication::activeModalWidget());
    if (!w) {
      ADD_FAILURE() << "no login window open";
      // Closes whatever is open in its place, so that openLogin() can return and the test fails
      // rather than hangs.
      for (QWidget* top : QApplication::topLevelWidgets()) top->close();
      return;
    }
    run.caption = w->windowTitle();
    QApplication::setActiveWindow(w);
    w->activateWindow();
    // Without an active window there is no focus widget, and typing would have nowhere to go.
    if (!widgettests::becameActive(*w)) {
      ADD_FAILURE() << "the login window did not become active";
      w->close();
      return;
    }
    std::size_t done = 0;
    // Stops as soon as the window closes. The act that closed it counts as done: of five acts, a
    // window that closes on the fourth leaves one unreached.
    for (; done < acts.size() && w && w->isVisible(); ++done) perform(*w, acts[done]);
    // The sequence should have ended the window. It is closed here so that openLogin() returns,
    // and unreached keeps its -1.
    if (w && w->isVisible()) {
      ADD_FAILURE() << "the window was still open at the end of the sequence";
      w->close();
      return;
    }
    run.unreached = static_cast<int>(acts.size() - done);
  });
  run.accepted = shell::openLogin(nullptr);
  return run;
}

} // namespace

TEST(LoginWindow, ScriptedSequences) {
  // These two look at a field in the middle of a sequence. The code is typed in lower case and
  // expected in capitals.
  const auto nameShown = [](const char* name) {
    return look([name](Tingreso& w) { EXPECT_EQ(w.oNombre->text(), QString::fromLatin1(name)); });
  };
  const auto codeShown = [](const char* code) {
    return look([code](Tingreso& w) { EXPECT_EQ(w.oLogin->text(), QString::fromLatin1(code)); });
  };
  // The expected closings fit a limit of 4 on leaving the code field, where a registered code
  // weighs 1 and an unregistered one 2: two unregistered make 2 + 2, one unregistered and two
  // registered 2 + 1 + 1, four registered 1 + 1 + 1 + 1. Wrong passwords have a limit of four of
  // their own. Closing does not decide the outcome: it is accepted if both checks had passed by
  // then, and refused otherwise.
  const Sequence sequences[] = {
      {.name = "known code, right password, Ingresar",
       .acts = {type("admin"), tab(), codeShown("ADMIN"), nameShown("ADMINISTRADOR"), focusIn(Target::Clave),
                type("Secreto1"), tab(), focusIn(Target::Ingresar), click(Target::Ingresar)},
       .accepted = true,
       .coperador = "ADMIN"},
      {.name = "Enter moves on from the code as Tab does, and logs in from a right password",
       .acts = {type("admin"), enter(), focusIn(Target::Clave), type("Secreto1"), enter()},
       .accepted = true,
       .coperador = "ADMIN"},
      {.name = "Enter after a wrong password moves on to Ingresar, which Enter then presses",
       .acts = {type("admin"), enter(), type("secreto1"), enter(), focusIn(Target::Ingresar), click(Target::Clave),
                type("Secreto1"), enter()},
       .dialogs = {kWrong},
       .accepted = true,
       .coperador = "ADMIN"},
      {.name = "Enter on Ingresar after a wrong password leaves refused",
       .acts = {type("admin"), enter(), type("secreto1"), enter(), focusIn(Target::Ingresar), enter()},
       .dialogs = {kWrong}},
      {.name = "an unregistered code keeps the focus; a registered one after it logs in",
       .acts = {type("nadie"), tab(), focusIn(Target::Login), nameShown(""), type("admin"), tab(), type("Secreto1"),
                tab(), click(Target::Ingresar)},
       .dialogs = {kUnknown},
       .accepted = true,
       .coperador = "ADMIN"},
      {.name = "two unregistered codes close the window",
       .acts = {type("nadie"), tab(), type("otro"), tab(), type("admin")},
       .dialogs = {kUnknown, kUnknown},
       .unreached = 1},
      {.name = "one unregistered code and two departures with a known one close the window",
       .acts = {type("nadie"), tab(), type("admin"), tab(), click(Target::Login), tab(), type("admin")},
       .dialogs = {kUnknown, kWrong},
       .unreached = 1},
      {.name = "four departures close the window; both checks passed, so it is accepted",
       .acts = {type("admin"), tab(), type("Secreto1"), tab(), click(Target::Login), tab(), click(Target::Login), tab(),
                click(Target::Login), tab(), click(Target::Ingresar)},
       .accepted = true,
       .coperador = "ADMIN",
       .unreached = 1},
      {.name = "four departures without a right password close the window refused",
       .acts = {type("admin"), tab(), click(Target::Login), tab(), click(Target::Login), tab(), click(Target::Login),
                tab(), click(Target::Ingresar)},
       .dialogs = {kWrong, kWrong, kWrong},
       .unreached = 1},
      {.name = "letter case counts in a password; the focus moves on after a wrong one",
       .acts = {type("admin"), tab(), type("secreto1"), tab(), focusIn(Target::Ingresar), click(Target::Clave),
                type("Secreto1"), tab(), click(Target::Ingresar)},
       .dialogs = {kWrong},
       .accepted = true,
       .coperador = "ADMIN"},
      {.name = "four wrong passwords close the window",
       .acts = {type("admin"), tab(), type("x1"), tab(), click(Target::Clave), type("x2"), tab(), click(Target::Clave),
                type("x3"), tab(), click(Target::Clave), type("x4"), tab(), click(Target::Ingresar)},
       .dialogs = {kWrong, kWrong, kWrong, kWrong},
       .unreached = 1},
      {.name = "a password typed before any code was accepted counts as wrong",
       .acts = {focusClave(), type("Secreto1"), tab(), click(Target::Login), type("admin"), tab(), type("Secreto1"),
                tab(), click(Target::Ingresar)},
       .dialogs = {kWrong},
       .accepted = true,
       .coperador = "ADMIN"},
      {.name = "a password accepted for one code does not carry over to another",
       .acts = {type("admin"), tab(), type("Secreto1"), tab(), click(Target::Login), type("maria"), tab(),
                nameShown("MARIA FERNANDA QUISPE H"), click(Target::Ingresar)},
       .dialogs = {kWrong}},
      {.name = "the other operator's own password logs in as that operator",
       .acts = {type("admin"), tab(), type("Secreto1"), tab(), click(Target::Login), type("maria"), tab(),
                type("maria77"), tab(), click(Target::Ingresar)},
       .accepted = true,
       .coperador = "MARIA"},
      {.name = "closed after both checks passed: accepted, for the code whose password was checked",
       .acts = {type("admin"), tab(), type("Secreto1"), tab(), click(Target::Login), type("maria"), closeBox()},
       .accepted = true,
       .coperador = "ADMIN"},
      {.name = "Ingresar after typing another code checks that code first",
       .acts = {type("admin"), tab(), type("Secreto1"), tab(), click(Target::Login), type("maria"),
                click(Target::Ingresar)}},
      {.name = "an old reversible password: its first 7 characters count, and it is rewritten one-way",
       .acts = {type("viejo"), tab(), type("abc1235"), tab(), click(Target::Clave), type("abc1234X"), tab(),
                click(Target::Ingresar)},
       .dialogs = {kWrong},
       .accepted = true,
       .coperador = "VIEJO",
       .after =
           [](const WorkFolder& folder) {
             // The new value is made from what was typed, "abc1234X", and not from the old
             // "abc12345". Both begin with "abc1234", which is all the old form compares, while
             // "abc1235" differs in the seventh character and is refused.
             EXPECT_EQ(folder.storedPassword("VIEJO"), shell::passwordValue("abc1234X", kKey, "VIEJO") + "|H");
           }},
      {.name = "a code longer than 8 characters is sought by its first 8",
       .acts = {type("operado1xyz"), tab(), nameShown("OCHO LETRAS"), type("ocho8888"), tab(),
                click(Target::Ingresar)},
       .accepted = true,
       .coperador = "OPERADO1XYZ"},
      {.name = "closed at once: refused", .acts = {closeBox()}},
  };

  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    // Made inside the loop, so that neither the table nor the session carries anything over from
    // the sequence before.
    WorkFolder folder;
    platform::ScriptedServices scripted;
    // All the dialogs are queued before the window opens, because they come up while runLogin() is
    // still running.
    for (const auto& [text, title] : s.dialogs) scripted.dialogs().expectInformation(text, title);

    const LoginRun run = runLogin(s.acts);

    // openLogin() gives the window a longer caption than it has when built directly, as the next
    // test shows.
    EXPECT_EQ(run.caption, QStringLiteral("Velmora 2.0.0.19  - BASICO  "));
    EXPECT_EQ(run.accepted, s.accepted);
    // The session's flag has to agree with the value openLogin() returned, refusals included.
    EXPECT_EQ(shell::session().LINGRESO, s.accepted);
    if (s.accepted) {
      EXPECT_EQ(shell::session().COPERADOR, s.coperador);
      // The operator the program then works for holds what that code holds.
      EXPECT_TRUE(shell::FAPROBAR(2, shell::session().COPERADOR, folder.dir.path(), kKey));
    }
    EXPECT_EQ(run.unreached, s.unreached);
    // No folder is handed to openLogin(); the session must hold the current one.
    EXPECT_EQ(shell::session().CDIRL, fs::current_path().string());
    // Called by hand because this test has no ScriptedTest fixture.
    testsupport::expectScriptFollowed(scripted.dialogs());
    if (s.after) s.after(folder);
  }
}

class LoginWindowTest : public testsupport::ScriptedTest {
protected:
  WorkFolder folder;
};

TEST_F(LoginWindowTest, ShowsTheMachineThroughThePicturesAndTheVersion) {
  // The machine's data are put in place before the window is built, since it reads them while
  // being built.
  scripted.system().given.osName = QStringLiteral("Debian GNU/Linux 12");
  scripted.system().given.computerName = QStringLiteral("PUESTO1");
  scripted.system().given.freeDiskBytes = 1234567890123ull;
  scripted.system().given.freeMemoryBytes = 2048000000ull;
  Tingreso w;

  EXPECT_EQ(w.windowTitle(), QStringLiteral("Velmora 2.0.0.19 "));
  EXPECT_EQ(w.oVersion->title(), QStringLiteral("Velmora 2.0.0.19 "));
  ASSERT_EQ(w.oLista->count(), 1);
  EXPECT_EQ(w.oLista->item(0)->text(), QStringLiteral("Velmora 2.0.0.19 "));
  EXPECT_FALSE(w.oLista->isEnabled());
  EXPECT_EQ(w.oSistema->title(), QStringLiteral("DATOS DEL SISTEMA"));
  EXPECT_EQ(w.oUsuario->title(), QStringLiteral("Usuario "));
  EXPECT_EQ(w.oSistemaOperativo->text(), QStringLiteral("Debian GNU/Linux 12"));
  EXPECT_EQ(w.oEstacion->text(), QStringLiteral("PUESTO1"));
  // 1,234,567,890,123 divided by a million, cut to three decimals and filled with blanks on the
  // left.
  EXPECT_EQ(w.oEspacio->text(), QStringLiteral("    1,234,567.890M Bytes"));
  // 2,048,000,000 divided by 1024 is 2,000,000.
  EXPECT_EQ(w.oMemoria->text(), QStringLiteral("          2,000,000 Bytes"));
  EXPECT_EQ(w.oLogin->picture(), QStringLiteral("!!!!!!!!!!!!!"));
  EXPECT_EQ(w.oClave->echoMode(), QLineEdit::Password);
  // The window is passed along with the question because the star is the style's answer for this
  // one field, not for every line edit.
  EXPECT_EQ(w.oClave->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, w.oClave), '*');

  // Leaving the code field shows the program's name and the machine anew.
  ASSERT_TRUE(widgettests::showActive(w));
  ASSERT_EQ(QApplication::focusWidget(), w.oLogin);
  // Changed while the window is open, so PUESTO2 can appear only if the machine is read again on
  // leaving the field.
  scripted.system().given.computerName = QStringLiteral("PUESTO2");
  widgettests::typeText(w.oLogin, QStringLiteral("admin"));
  QTest::keyClick(w.oLogin, Qt::Key_Tab);
  EXPECT_EQ(w.oVersion->title(), QStringLiteral("CONTROL DE ASISTENCIA "));
  EXPECT_EQ(w.oLista->item(0)->text(), QStringLiteral("CONTROL DE ASISTENCIA "));
  EXPECT_EQ(w.oEstacion->text(), QStringLiteral("PUESTO2"));
  // One departure with a registered code counts as one attempt.
  EXPECT_EQ(w.nveceso, 1);
  EXPECT_TRUE(w.lokuser);
}

TEST_F(LoginWindowTest, AnUnreadableOperatorsTableCountsNoAttempt) {
  Tingreso w;
  ASSERT_TRUE(widgettests::showActive(w));
  // Removed once the window is up, so the failure falls on the check of the code and not on
  // opening the window.
  fs::remove(folder.dir / "voperado.dbf");
  scripted.dialogs().expectInformation(QStringLiteral("No se pudo usar la tabla de operadores"),
                                       QStringLiteral("Aviso "));
  widgettests::typeText(w.oLogin, QStringLiteral("admin"));
  QTest::keyClick(w.oLogin, Qt::Key_Tab);
  // The person stays on the code and can try again. The count is still zero, so trouble with the
  // table uses up none of the attempts.
  EXPECT_EQ(QApplication::focusWidget(), w.oLogin);
  EXPECT_EQ(w.nveceso, 0);
  EXPECT_FALSE(w.lokuser);
}
