#pragma once

#include <QIcon>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QGroupBox;
class QLabel;
class QMenuBar;
class QProgressBar;
class QStatusBar;

namespace widgets {
class HeaderBar;
class TForm;
} // namespace widgets

namespace shell {

class Menuvelmora;

// The windows the main window opens, found by class name ("TPERSONAL",
// "TOperadores", ...). A window joins when its code exists; until then the
// entries that open it stay in the menus, disabled. The program enters its
// windows before the main window builds its menus.
using WindowFactory = std::function<std::unique_ptr<widgets::TForm>(QWidget* owner)>;
void registerWindow(std::string_view className, WindowFactory factory);
void unregisterWindow(std::string_view className);
// The factory of that class; an empty function while it has none.
WindowFactory opener(std::string_view className);
// The classes that have a factory, in name order.
std::vector<std::string> registeredWindows();

// The driver installation runs inside the main window, on its hidden panel
// `oPanta`; its entry stays disabled until the installation is entered here.
using DriverInstallation = std::function<void(Menuvelmora& window)>;
void setDriverInstallation(DriverInstallation install);
bool hasDriverInstallation();

// What an entry asks of the operator: nothing, every number (the next one is
// tried only while all before it passed), or any of them (tried in order,
// the first that passes is enough).
struct PermissionTest {
  enum class Join { None, All, Any };
  Join join = Join::None;
  std::vector<int> numbers;
};
bool passes(const PermissionTest& test, const std::function<bool(int permission)>& holds);

// Makes kProgramVersion the application's version, which the error log
// reports; called once at start-up, before anything can fail.
void takeProgramVersion();

// The main window: the one window that is not a dialog. It logs the
// operator in before it is ever shown; every menu entry and header button
// then opens one window modally, after the permission test of its entry.
class Menuvelmora : public QMainWindow {
  Q_OBJECT

public:
  // Answers whether the login was accepted; it runs modally over `owner`.
  using Login = std::function<bool(QWidget* owner)>;

  // Runs the creation event and lays the window out; nothing is shown.
  explicit Menuvelmora(Login login, QWidget* parent = nullptr);
  ~Menuvelmora() override;

  // The initialisation: the login, then the menus, then the window shows
  // maximised. A refused login closes the window without its ever being
  // shown, and the answer is false.
  bool open();

  // The permission test behind the entries: FAPROBAR of the logged-in
  // operator on the working folder's operators table, unless replaced.
  void setPermissionTest(std::function<bool(int permission)> holds);

  // The window's methods, found by name in their declaration order.
  std::vector<std::string> methodNames() const;
  bool hasMethod(std::string_view name) const;
  // std::out_of_range for a name the window has no method by.
  void call(std::string_view method);

  QMenuBar* oMenu1() const { return oMenu1_; }
  QStatusBar* oStatusBar1() const { return oStatusBar1_; }
  widgets::HeaderBar* oHeader1() const { return oHeader1_; }
  QGroupBox* oPanta() const { return oPanta_; }
  QProgressBar* oProgressBar1() const { return oProgressBar1_; }
  QLabel* oLabel1() const { return oLabel1_; }
  // The status bar's text (its panel aside).
  QString statusText() const;

private:
  struct Method;
  void declareMethods();
  void createForm();
  void fcargaparam();
  void finguser();
  void fmenu();
  bool canAct(const Method& method) const;
  const Method& method(std::string_view name) const;
  void run(const Method& method);
  void openWindow(const std::string& className, const char* caption);

  Login login_;
  std::function<bool(int)> holds_;
  std::string cipherKey_;
  std::vector<Method> methods_;
  bool accepted_ = false;
  bool menusBuilt_ = false;

  QMenuBar* oMenu1_ = nullptr;
  QStatusBar* oStatusBar1_ = nullptr;
  widgets::HeaderBar* oHeader1_ = nullptr;
  QGroupBox* oPanta_ = nullptr;
  QProgressBar* oProgressBar1_ = nullptr;
  QLabel* oLabel1_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  // Declared by the window and never created: kept so the names stay taken.
  QWidget* oHeader1Column1_ = nullptr;
  QWidget* oStatusBar1Panel1_ = nullptr;
};

} // namespace shell
