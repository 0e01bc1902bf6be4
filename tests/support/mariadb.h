#pragma once

#include "support/run.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// A MariaDB server of the test program's own (scripts/mariadb-scratch): a
// data folder, a socket and a 127.x.y.z address nobody else uses, the
// database VELMORA201 with its two tables and a user "lector" that may only
// read them, under a password made for this server. Stopped, and its folder
// removed, when the object goes.
class ScratchMariaDb {
public:
  ScratchMariaDb() {
    const RunResult started = run({script(), "start"});
    if (started.exitCode != 0) throw std::runtime_error("the MariaDB server did not start: " + started.err);
    std::size_t at = 0;
    while (at < started.out.size()) {
      const std::size_t end = started.out.find('\n', at);
      const std::string line = started.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) values_[line.substr(0, equals)] = line.substr(equals + 1);
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  ~ScratchMariaDb() { run({script(), "stop", folder()}); }
  ScratchMariaDb(const ScratchMariaDb&) = delete;
  ScratchMariaDb& operator=(const ScratchMariaDb&) = delete;

  std::string folder() const { return value("FOLDER"); }
  std::string socket() const { return value("SOCKET"); }
  std::string address() const { return value("ADDRESS"); }
  std::string port() const { return value("PORT"); }
  std::string user() const { return value("USER"); }
  std::string password() const { return value("PASSWORD"); }

  // Runs statements in VELMORA201 as the server's administrator (the
  // read-only user cannot write the rows a test needs).
  void sql(const std::string& statements) const {
    const RunResult done = run({"mariadb", "--no-defaults", "--user=root", "--socket=" + socket(),
                                "--database=VELMORA201", "--execute=" + statements});
    if (done.exitCode != 0) throw std::runtime_error("SQL failed: " + done.err);
  }
  // Stops the server and keeps its folder until the object goes.
  void stopServer() const {
    run({"bash", "-c",
         "pid=$(cat \"$0/mariadbd.pid\") && kill \"$pid\" && while kill -0 \"$pid\" 2>/dev/null; do sleep 0.1; done",
         folder()});
  }

  static std::string script() { return std::string(VELMORA_FIXTURES) + "/../../scripts/mariadb-scratch"; }

private:
  std::string value(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
  }
  std::map<std::string, std::string> values_;
};

} // namespace testsupport
