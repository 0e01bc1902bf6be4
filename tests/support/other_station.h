#pragma once

#include "dbf/table.h"

#include <csignal>
#include <filesystem>
#include <stdexcept>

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

} // namespace testsupport
