/*
 * Two guards that undo process-wide changes in their destructors. ScopedEnv records a variable's
 * state before each change and replays the records backwards; ScopedCurrentFolder returns to the
 * folder that was current when it was built.
 */
#pragma once

#include <QByteArray>
#include <QDir>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Environment variables and the current folder belong to the whole test
// program: a test that changes them puts them back when it ends.
class ScopedEnv {
public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    // Newest first, so a variable changed twice ends at its oldest value: with 1 set to 2 and then
    // 3, the records 1 and 2 restore 2, then 1.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        qputenv(it->first.c_str(), *it->second);
      else
        qunsetenv(it->first.c_str());
    }
  }

  ScopedEnv& set(const char* name, const QByteArray& value) {
    save(name);
    qputenv(name, value);
    return *this;
  }
  ScopedEnv& unset(const char* name) {
    save(name);
    qunsetenv(name);
    return *this;
  }

private:
  void save(const char* name) {
    // Left empty for a variable that was not set, which is not the same as one set to an empty
    // text.
    std::optional<QByteArray> old;
    if (qEnvironmentVariableIsSet(name)) old = qgetenv(name);
    saved_.emplace_back(name, std::move(old));
  }
  std::vector<std::pair<std::string, std::optional<QByteArray>>> saved_;
};

class ScopedCurrentFolder {
public:
  ScopedCurrentFolder() : old_(QDir::currentPath()) {}
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;
  ~ScopedCurrentFolder() { QDir::setCurrent(old_); }

private:
  QString old_;
};
