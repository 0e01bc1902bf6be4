#pragma once

#include <filesystem>

namespace testsupport {

// A fresh folder of the test's own, removed with everything in it at the end.
class TempDir {
public:
  // Memory: on the memory file system when the host has one. A test that
  // stops a program dead and looks at what it left wants that: the stopped
  // process's writes outlive it in the system's cache all the same, and
  // the hundreds of waits for the disk a run takes cost nothing there.
  enum class Where { Disk, Memory };
  explicit TempDir(Where where = Where::Disk);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};


} // namespace testsupport
