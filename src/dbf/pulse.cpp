#include "dbf/pulse.h"

#include <utility>

namespace dbf {

namespace {

thread_local WorkPulse* gPulse = nullptr;
// A pass the pulse itself runs (a window repainting reads a table) must not
// call it again, deeper and deeper.
thread_local bool gBeating = false;

} // namespace

WorkPulse::WorkPulse(std::function<void()> pulse) : pulse_(std::move(pulse)), outer_(gPulse) { gPulse = this; }

WorkPulse::~WorkPulse() { gPulse = outer_; }

void WorkPulse::beat() {
  if (!gPulse || gBeating || !gPulse->pulse_) return;
  gBeating = true;
  struct Done {
    ~Done() { gBeating = false; }
  } done;
  gPulse->pulse_();
}

} // namespace dbf
