// A program killed at any moment while it appends, changes keys, deletes and
// packs must leave tables that open, hold every record whose write had
// completed, and find each of them through every index.
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dbf::Table;

namespace {

// One record as the rounds compare it: a difference in the key, the deletion mark or the memo
// makes two models unequal.
struct Row {
  std::string key; // codpersona + hora, 16 characters
  bool deleted = false;
  std::string memo;
};
using Model = std::vector<Row>; // by record number - 1

// The text follows from the key alone, so the child reports just " m" and replay() rebuilds the
// 624 characters itself. A later change of key leaves the memo with the text of the key it was
// appended under.
std::string memoFor(const std::string& key) { return "nota de " + key + std::string(600, '.'); }

// The order of the list matters: iasiscod becomes order 1 and ihora order 2, and the checks after
// each kill pick their key layout by that number.
void openWithIndexes(Table& t, const fs::path& dir) {
  t = Table::open(dir / "asiste", dbf::exclusive());
  t.setIndexes({dir / "iasiscod", dir / "ihora"});
}

// The child: works on the table for ever, telling the parent what it is about
// to do and when each step has been written.
[[noreturn]] void work(const fs::path& dir, int out, unsigned seed) {
  std::minstd_rand rng(seed);
  // Each line goes out in one unbuffered write. Once in the pipe it outlives the killed child,
  // whereas text held in a stream buffer would die with it.
  const auto say = [&](const std::string& line) {
    const std::string l = line + "\n";
    (void)!::write(out, l.data(), l.size());
  };
  Table t;
  openWithIndexes(t, dir);
  for (;;) {
    const auto what = static_cast<unsigned>(rng() % 100);
    char key[32];
    // Exactly 16 characters and the terminator: 42, 7 and 5 give "0000004207:05:00". The order in
    // which the three numbers are drawn does not matter, since the parent learns the key from the
    // pipe.
    std::snprintf(key, sizeof key, "%08u%02u:%02u:00", static_cast<unsigned>(rng() % 300),
                  static_cast<unsigned>(rng() % 24), static_cast<unsigned>(rng() % 60));
    // An empty table forces an append, which also keeps the later rng() % t.recCount() from
    // dividing by zero.
    if (what < 55 || t.recCount() == 0) {
      const bool memo = rng() % 5 == 0;
      // The step is announced before the table is touched and acknowledged only after flush()
      // returns. A kill in between therefore shows in the log as a capital letter without its
      // small one.
      say(std::string("A ") + key + (memo ? " m" : " -"));
      t.append();
      t.setText("codpersona", std::string(key, 8));
      t.setText("hora", std::string(key + 8, 8));
      if (memo) t.setMemo("nota", memoFor(key));
      t.flush();
      say("a");
    } else if (what < 85) {
      const auto r = static_cast<std::uint32_t>(1 + rng() % t.recCount());
      // Only the key changes here. The deletion mark and memo of the record stay, and replay()
      // changes nothing else either.
      say("C " + std::to_string(r) + " " + key);
      t.go(r);
      t.setText("codpersona", std::string(key, 8));
      t.setText("hora", std::string(key + 8, 8));
      t.flush();
      say("c");
    } else if (what < 97) {
      const auto r = static_cast<std::uint32_t>(1 + rng() % t.recCount());
      say("D " + std::to_string(r));
      t.go(r);
      t.deleteRecord();
      t.flush();
      say("d");
    } else {
      // Packing has no flush() of its own here: "p" claims that the work is complete as soon as
      // pack() returns.
      say("P");
      t.pack();
      say("p");
    }
  }
}

// Survivors close up in their old order, so position + 1 goes on being the record number, as later
// "C" and "D" lines require.
void pack(Model& m) {
  std::erase_if(m, [](const Row& r) { return r.deleted; });
}

// Applies the reported steps; returns the model with every completed step and
// the one with the step in flight as well (the same when none was).
std::pair<Model, Model> replay(Model m, const std::string& log) {
  std::istringstream in(log);
  std::string op;
  Model pending;
  bool inFlight = false;
  while (in >> op) {
    if (op == "A" || op == "C" || op == "D" || op == "P") {
      // Each announced step starts from the acknowledged state, so pending is never more than one
      // step ahead of m.
      pending = m;
      if (op == "A") {
        std::string key, memo;
        in >> key >> memo;
        pending.push_back({key, false, memo == "m" ? memoFor(key) : ""});
      } else if (op == "C") {
        std::size_t r;
        std::string key;
        in >> r >> key;
        // Record numbers in the log start at 1, positions in the model at 0.
        pending[r - 1].key = key;
      } else if (op == "D") {
        std::size_t r;
        in >> r;
        pending[r - 1].deleted = true;
      } else {
        pack(pending);
      }
      inFlight = true;
    } else {
      // A small letter acknowledges the step before it, whichever kind it was. For example, "A k
      // -", "a", "D 1" ends with the record live in m and deleted in pending.
      m = pending;
      inFlight = false;
    }
  }
  return {m, inFlight ? pending : m};
}

Model read(Table& t) {
  Model m;
  for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
    t.go(r);
    // text() gives fields at their full width, and the child's keys fill both fields, so the
    // joined value equals the 16 characters reported.
    m.push_back({t.text("codpersona") + t.text("hora"), t.deleted(), t.memo("nota")});
  }
  return m;
}

bool operator==(const Row& a, const Row& b) {
  return a.key == b.key && a.deleted == b.deleted && a.memo == b.memo;
}

} // namespace

TEST(Crash, KilledAtAnyMomentLosesNoCompletedRecord) {
  testsupport::TempDir dir;
  Table::create(dir / "asiste", {{"codpersona", 'C', 8, 0}, {"hora", 'C', 8, 0}, {"nota", 'M', 10, 0}});
  {
    auto t = Table::open(dir / "asiste", dbf::exclusive());
    t.createIndex(dir / "ihora", "hora+codpersona");
    t.createIndex(dir / "iasiscod", "codpersona+hora");
  }
  Model model;
  // The seed fixes the delays, from 2 ms to just under 42 ms, but not how far a child gets in that
  // time, so the kill can fall on a different step in each run.
  std::mt19937 rng(2024);
  for (int round = 0; round < 30; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      // work() does not return, so the child never goes on into the parent's checks. Seeds run
      // from 1 to 30, giving each round its own sequence of steps.
      work(dir.path(), fds[1], static_cast<unsigned>(round) + 1);
    }
    ::close(fds[1]);
    ::usleep(static_cast<useconds_t>(2000 + rng() % 40000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::string log;
    char buf[4096];
    // This loop ends only because the parent has closed its own writing end and the child is dead:
    // read() then returns 0 once the pipe is drained. A child blocked on a full pipe is killed all
    // the same.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) log.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);

    const auto [done, withStep] = replay(model, log);
    Table t;
    ASSERT_NO_THROW(openWithIndexes(t, dir.path())) << "round " << round;
    const Model found = read(t);
    // The kill may fall before or after the step in flight reached the files, so either model will
    // do. A record with only one of its two key fields changed would match neither, unless the
    // other field's value was the same.
    ASSERT_TRUE(found == done || found == withStep)
        << "round " << round << ": " << found.size() << " records, expected " << done.size() << " or "
        << withStep.size();
    // The next child starts from the files as they are, so the model takes what was found, whether
    // or not that includes the step in flight.
    model = found;

    // Every index holds every record, in key order.
    for (int ix = 1; ix <= 2; ++ix) {
      t.setOrder(ix);
      std::vector<std::pair<std::string, std::uint32_t>> walked, expected;
      for (t.goTop(); !t.eof(); t.skip())
        walked.emplace_back(ix == 1 ? t.text("codpersona") + t.text("hora") : t.text("hora") + t.text("codpersona"),
                            t.recNo());
      for (std::uint32_t r = 1; r <= model.size(); ++r) {
        const auto& k = model[r - 1].key;
        // The second index puts the hour first: "0000004207:05:00" becomes "07:05:0000000042".
        expected.emplace_back(ix == 1 ? k : k.substr(8) + k.substr(0, 8), r);
      }
      // Pairs sort by key and then by record number, the order asked of the index among equal
      // keys. Deleted records are expected in it as well.
      std::sort(expected.begin(), expected.end());
      if (walked != expected) {
        // The first position where the two lists part is reported, with "-" for the list that
        // ended early.
        std::size_t i = 0;
        while (i < walked.size() && i < expected.size() && walked[i] == expected[i]) ++i;
        ADD_FAILURE() << "round " << round << ", index " << ix << ": " << walked.size() << " walked, "
                      << expected.size() << " expected; first difference at " << i << ": "
                      << (i < walked.size() ? walked[i].first + " " + std::to_string(walked[i].second) : "-") << " / "
                      << (i < expected.size() ? expected[i].first + " " + std::to_string(expected[i].second) : "-");
        return;
      }
    }
    for (std::uint32_t r = 1; r <= model.size(); ++r) {
      t.setOrder(1);
      // Keys may repeat, so this asks only that the key is found, not that the seek lands on
      // record r.
      ASSERT_TRUE(t.seek(model[r - 1].key)) << "round " << round << ", record " << r;
    }
  }
  EXPECT_GT(model.size(), 50u); // the children got real work done
}
