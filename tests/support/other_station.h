#pragma once

#include "dbf/file.h"
#include "dbf/table.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Another station of the office holding a table open exclusive: a child
// process opens it and keeps it until this goes, so that the table's locks
// are met across processes as they are between two programs.
class TableHeldElsewhere {
public:
  explicit TableHeldElsewhere(const std::filesystem::path& table) {
    ::signal(SIGPIPE, SIG_IGN);
    if (::pipe(ready_) != 0 || ::pipe(release_) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready_[0]);
      ::close(release_[1]);
      try {
        const dbf::Table held = dbf::Table::open(table, dbf::exclusive());
        (void)!::write(ready_[1], "y", 1);
        char c;
        (void)!::read(release_[0], &c, 1); // until the parent lets go
      } catch (...) {
        (void)!::write(ready_[1], "n", 1);
      }
      ::_exit(0);
    }
    ::close(ready_[1]);
    ::close(release_[0]);
    char c = 'n';
    held_ = ::read(ready_[0], &c, 1) == 1 && c == 'y';
  }
  ~TableHeldElsewhere() {
    // A word rather than the pipe's end: a station started after this one
    // holds a copy of the write end, so closing ours alone would never end
    // the child while the later one lives.
    (void)!::write(release_[1], "x", 1);
    ::close(release_[1]);
    ::close(ready_[0]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  TableHeldElsewhere(const TableHeldElsewhere&) = delete;
  TableHeldElsewhere& operator=(const TableHeldElsewhere&) = delete;

  // Whether the other station got the table.
  bool held() const { return held_; }

private:
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

// A station's program still at work on a shared folder: a child process
// runs `operation` and, at the first file step `at` picks, waits there
// until it is killed, its files left as they are at that moment.
class RunElsewhere {
public:
  RunElsewhere(std::function<bool(dbf::FileStep, const std::filesystem::path&)> at,
               const std::function<void()>& operation) {
    ::signal(SIGPIPE, SIG_IGN);
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      dbf::setFileStepHook([&](dbf::FileStep s, const std::filesystem::path& p) {
        if (!at(s, p)) return;
        (void)!::write(ready[1], "y", 1);
        for (;;) ::pause();
      });
      try {
        operation();
      } catch (...) {}
      ::_exit(1);
    }
    ::close(ready[1]);
    char c = 'n';
    waiting_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
    if (!waiting_) kill();
  }
  ~RunElsewhere() { kill(); }
  RunElsewhere(const RunElsewhere&) = delete;
  RunElsewhere& operator=(const RunElsewhere&) = delete;

  // Whether the run reached the step it waits at.
  bool waiting() const { return waiting_; }
  pid_t pid() const { return pid_; }
  // Ends it dead, as a station switched off.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
  bool waiting_ = false;
};

// A process id no process here has any more.
inline pid_t endedProcess() {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  return ended;
}

// Gives the files of `folder` that a run of process `pid` named the names a
// run on another station might give them: its process id there is one that
// runs nothing here. Returns how many were renamed.
inline std::size_t renameAsAnotherStations(const std::filesystem::path& folder, pid_t pid) {
  const std::string mine = std::to_string(pid) + "x";
  const std::string theirs = std::to_string(endedProcess()) + "x";
  std::vector<std::pair<std::string, std::size_t>> found; // each name, where the id stands in it
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    for (auto at = name.find(mine); at != std::string::npos; at = name.find(mine, at + 1))
      if (at > 0 && (name[at - 1] == '-' || name[at - 1] == '.')) {
        found.emplace_back(name, at);
        break;
      }
  }
  for (const auto& [name, at] : found) {
    std::string other = name;
    other.replace(at, mine.size(), theirs);
    std::filesystem::rename(folder / name, folder / other);
  }
  return found.size();
}

} // namespace testsupport
