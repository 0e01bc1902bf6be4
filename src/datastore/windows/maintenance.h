#pragma once

#include "widgets/form.h"

#include <QString>

#include <exception>

class QCloseEvent;
class QKeyEvent;

namespace datastore {

// A window that runs a long maintenance job on the GUI thread: while it
// works the window keeps painting and its bars move, but it takes no input
// and cannot be closed.
class MaintenanceForm : public widgets::TForm {
  Q_OBJECT

public:
  using widgets::TForm::TForm;
  bool busy() const { return busy_; }

protected:
  // Runs `job` with the window's commands disabled; false when it threw,
  // after the operator has been told why in an "Aviso ".
  template <class Job> bool runBusy(Job&& job) {
    beginBusy();
    try {
      job();
    } catch (...) {
      endBusy();
      tellFailure(std::current_exception());
      return false;
    }
    endBusy();
    return true;
  }
  // Lets the window paint what changed, without letting any input in.
  void keepPainted();
  // The window's commands (menus, header bar) while it works.
  virtual void setCommandsEnabled(bool enabled) = 0;

  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

private:
  void beginBusy();
  void endBusy();
  void tellFailure(std::exception_ptr failure);

  bool busy_ = false;
};

} // namespace datastore
