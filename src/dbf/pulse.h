#pragma once

#include <functional>

namespace dbf {

// Keeps whoever drives the engine alive through its long passes: while a
// WorkPulse lives, the engine calls it, on the same thread, after each block
// of records a pass over a table reads (scans, key gathering for an index,
// pack, copies) and every so often while it sorts and writes an index. A
// window uses it to keep itself painted through a pack or a re-index of a
// large table. The innermost pulse of a thread is the one called; a pass
// run from inside the pulse does not call it again.
class WorkPulse {
public:
  explicit WorkPulse(std::function<void()> pulse);
  ~WorkPulse();
  WorkPulse(const WorkPulse&) = delete;
  WorkPulse& operator=(const WorkPulse&) = delete;

  // Calls this thread's pulse, when one lives.
  static void beat();

private:
  std::function<void()> pulse_;
  WorkPulse* outer_;
};

} // namespace dbf
