#pragma once

#include "dbf/pulse.h"
#include "widgets/form.h"
#include "widgets/tablestep.h"

#include <exception>
#include <vector>

namespace datastore {

// A window that runs a long maintenance job on the GUI thread, as the
// window's busy job (widgets::TForm::Busy, with the wait pointer).
class MaintenanceForm : public widgets::TForm {
  Q_OBJECT

public:
  using widgets::TForm::TForm;

protected:
  // Runs `job`; false when it failed, after the operator has been told why
  // in an "Aviso " once the window is back.
  template <class Job> bool runBusy(Job&& job) {
    try {
      return widgets::tableStep([&] {
        const Busy busy(*this, commands(), Busy::Pointer::Wait);
        // A pack or a re-index of a large table reads and sorts for
        // seconds between the steps the window shows.
        const dbf::WorkPulse painted([] { widgets::keepPainted(); });
        widgets::keepPainted();
        job();
      });
    } catch (const std::exception& e) {
      tellFailure(e);
      return false;
    }
  }
  // The window's commands (menus, header bar), off while it works.
  virtual std::vector<QWidget*> commands() const = 0;

private:
  void tellFailure(const std::exception& failure);
};

} // namespace datastore
