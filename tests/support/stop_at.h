#pragma once

#include "dbf/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Runs `operation` in a child process that stops dead (as a killed program
// would, nothing flushed or closed) just before its n-th file step of
// `kind`. True when it stopped there; false when the operation ended first,
// having taken fewer such steps. An operation that threw is a test failure.
inline bool stoppedBefore(dbf::FileStep kind, int n, const std::function<void()>& operation) {
  const pid_t child = ::fork();
  if (child == 0) {
    int seen = 0;
    dbf::setFileStepHook([&](dbf::FileStep s, const std::filesystem::path&) {
      if (s == kind && ++seen == n) ::_exit(0);
    });
    try {
      operation();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the operation failed";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace testsupport
