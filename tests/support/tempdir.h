#pragma once

#include <filesystem>

namespace testsupport {

// A fresh folder of the test's own, removed with everything in it at the end.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

// Puts the current folder back at the end of a scope, for tests of windows
// that make their working folder current.
class KeepCurrentFolder {
public:
  KeepCurrentFolder() : was_(std::filesystem::current_path()) {}
  ~KeepCurrentFolder() {
    std::error_code ec;
    std::filesystem::current_path(was_, ec);
  }
  KeepCurrentFolder(const KeepCurrentFolder&) = delete;
  KeepCurrentFolder& operator=(const KeepCurrentFolder&) = delete;

private:
  std::filesystem::path was_;
};

} // namespace testsupport
