/*
 * Checks that only one holder at a time gets the lock file of a folder and title, both within one
 * process and across processes. Forked children try the same lock and report through their exit
 * code, which the parent reads.
 */
#include "platform/instance.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kTitle = QStringLiteral("velmoralite");

QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Runs `child` in a forked copy of this program; its exit code.
int inChild(const std::function<int()>& child) {
  const pid_t pid = ::fork();
  // _exit skips destructors of statics and exit handlers, so the child neither repeats the test
  // program's cleanup nor releases a lock it leaked.
  if (pid == 0) ::_exit(child());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which matches neither expected result.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, ASecondHolderIsRefusedUntilTheFirstEnds) {
  const testsupport::TempDir dir;
  const QString folder = q(dir / "run/locks");
  auto first = std::make_unique<platform::SingleInstance>(folder, kTitle);
  EXPECT_EQ(first->lockFile(), q(dir / "run/locks/velmoralite.lock"));
  ASSERT_TRUE(first->tryAcquire()) << first->problem().toStdString();
  EXPECT_TRUE(first->held());

  platform::SingleInstance second(folder, kTitle);
  EXPECT_FALSE(second.tryAcquire());
  EXPECT_TRUE(second.problem().isEmpty()) << "held by another, not broken";
  EXPECT_EQ(inChild([&] { return platform::SingleInstance(folder, kTitle).tryAcquire() ? 1 : 0; }), 0)
      << "another process is refused";

  // Destroying the first holder releases the lock, so the same second object succeeds on its next
  // try.
  first.reset();
  EXPECT_TRUE(second.tryAcquire());
  EXPECT_EQ(inChild([&] { return platform::SingleInstance(folder, kTitle).tryAcquire() ? 1 : 0; }), 0);
}

TEST(SingleInstance, TheLockOfAProgramThatDiedIsTakenOver) {
  const testsupport::TempDir dir;
  const QString folder = q(dir.path());
  // The child ends without releasing, as a program that crashed.
  const int took = inChild([&] {
    // Never deleted, so the lock file stays behind with a dead owner.
    auto* leaked = new platform::SingleInstance(folder, kTitle);
    return leaked->tryAcquire() ? 1 : 0;
  });
  ASSERT_EQ(took, 1);
  ASSERT_TRUE(std::filesystem::exists(dir / "velmoralite.lock"));

  platform::SingleInstance next(folder, kTitle);
  EXPECT_TRUE(next.tryAcquire());
}

TEST(SingleInstance, ALockThatCannotBeMadeSaysWhy) {
  const testsupport::TempDir dir;
  // A plain file stands where the lock folder's parent should be, so the folder cannot be created.
  std::ofstream(dir / "plain") << "x";
  platform::SingleInstance instance(q(dir / "plain/locks"), kTitle);
  EXPECT_FALSE(instance.tryAcquire());
  EXPECT_FALSE(instance.problem().isEmpty());
}

} // namespace
