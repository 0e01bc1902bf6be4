#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
  int exitCode = -1;
  std::string out; // standard output
  std::string err; // standard error
};

// Runs a program with arguments (no shell) and collects what it printed.
RunResult run(const std::vector<std::string>& argv);

} // namespace testsupport
