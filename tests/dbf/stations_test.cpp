// Several programs on one working folder: each test forks the other
// station, so the locks are seen across processes as they are in an office.
#include "dbf/error.h"
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using dbf::Table;
using testsupport::TempDir;

namespace {

const std::vector<dbf::FieldDef> kPunch = {
    {"codpersona", 'C', 8, 0}, {"fecha", 'D', 8, 0}, {"hora", 'C', 8, 0}, {"nota", 'M', 10, 0}};
constexpr const char* kPunchKey = "asiste->codpersona+dtos(asiste->fecha)+asiste->hora";

// Another station: runs `body` in a child process, which reports through its
// exit code (0 for success) and can wait for the parent between steps.
class Station {
public:
  explicit Station(std::function<int(Station&)> body) {
    ::signal(SIGPIPE, SIG_IGN); // a child that stopped early fails the test, not the program
    if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toParent_[0]);
      ::close(toChild_[1]);
      int rc = 1;
      try {
        rc = body(*this);
      } catch (...) {
        rc = 99;
      }
      ::_exit(rc);
    }
    // Only the child keeps these ends: a child that stops early is seen as
    // the end of its pipe, not waited for for ever.
    ::close(toParent_[1]);
    ::close(toChild_[0]);
  }
  ~Station() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Child and parent take turns: each says when it has done its step.
  void tellParent() { (void)!::write(toParent_[1], "x", 1); }
  void waitParent() {
    char c;
    (void)!::read(toChild_[0], &c, 1);
  }
  void tellChild() { (void)!::write(toChild_[1], "x", 1); }
  void waitChild() {
    char c;
    (void)!::read(toParent_[0], &c, 1);
  }
  int exitCode() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  int toChild_[2];
  int toParent_[2];
  pid_t pid_ = -1;
  bool waited_ = false;
};

template <class F>
dbf::ErrorKind errorOf(F f) {
  try {
    f();
  } catch (const dbf::Error& e) {
    return e.kind();
  }
  return dbf::ErrorKind::InvalidArgument; // no error at all: never the kind expected
}

std::string code(int station, int i) {
  char b[16];
  std::snprintf(b, sizeof b, "%d%07d", station, i);
  return b;
}

} // namespace

TEST(Stations, ExclusiveAndSharedOpensExcludeEachOther) {
  TempDir dir;
  Table::create(dir / "asiste", kPunch);
  struct Case {
    dbf::OpenMode held;
    dbf::OpenMode wanted;
    bool refused;
  } cases[] = {
      {dbf::OpenMode::Exclusive, dbf::OpenMode::Shared, true},
      {dbf::OpenMode::Exclusive, dbf::OpenMode::Exclusive, true},
      {dbf::OpenMode::Shared, dbf::OpenMode::Exclusive, true},
      {dbf::OpenMode::Shared, dbf::OpenMode::Shared, false},
  };
  for (const auto& c : cases) {
    Station other([&](Station& s) {
      auto t = Table::open(dir / "asiste", {"", c.held, false});
      s.tellParent();
      s.waitParent();
      return 0;
    });
    other.waitChild();
    const auto attempt = [&] { (void)Table::open(dir / "asiste", {"", c.wanted, false}); };
    if (c.refused)
      EXPECT_EQ(errorOf(attempt), dbf::ErrorKind::InUse);
    else
      EXPECT_NO_THROW(attempt());
    // The table open elsewhere cannot be replaced, packed or emptied either.
    EXPECT_EQ(errorOf([&] { Table::create(dir / "asiste", kPunch); }), dbf::ErrorKind::InUse);
    other.tellChild();
    EXPECT_EQ(other.exitCode(), 0);
  }
  // Within one program too: a second handle of the file is another holder,
  // and closing it does not release the first one's lock.
  auto a = Table::open(dir / "asiste", dbf::exclusive());
  EXPECT_EQ(errorOf([&] { (void)Table::open(dir / "asiste"); }), dbf::ErrorKind::InUse);
  EXPECT_EQ(errorOf([&] { (void)Table::open(dir / "asiste"); }), dbf::ErrorKind::InUse);
  a.close();
  auto b = Table::open(dir / "asiste");
  auto c = Table::open(dir / "asiste");
  c.close();
  EXPECT_EQ(errorOf([&] { (void)Table::open(dir / "asiste", dbf::exclusive()); }), dbf::ErrorKind::InUse);
}

TEST(Stations, TwoStationsAppendingTogetherLoseNothing) {
  TempDir dir;
  Table::create(dir / "asiste", kPunch);
  {
    auto t = Table::open(dir / "asiste", dbf::exclusive());
    t.createIndex(dir / "iasiscod", kPunchKey);
  }
  constexpr int kEach = 10000;
  const auto station = [&](int id) {
    return [&, id](Station& s) {
      auto t = Table::open(dir / "asiste");
      t.setIndexes({dir / "iasiscod"});
      for (int i = 0; i < kEach; ++i) {
        // On a loaded machine the other station may hold the lock longer
        // than one wait; the import would report it, this test tries again.
        for (int tries = 0; !t.lockAppend(); ++tries)
          if (tries == 20) return 2;
        t.append();
        t.setText("codpersona", code(id, i));
        t.setText("hora", "08:00:00");
        if (i % 500 == 0) t.setMemo("nota", "estación " + std::to_string(id) + " registro " + std::to_string(i));
        t.unlockAppend();
      }
      s.tellParent();
      s.waitParent(); // both have finished
      for (int other = 1; other <= 2; ++other)
        for (int i = 0; i < kEach; ++i)
          if (!t.seek(code(other, i)) || t.text("codpersona") != code(other, i)) return 3;
      return 0;
    };
  };
  Station one(station(1));
  Station two(station(2));
  one.waitChild();
  two.waitChild();
  one.tellChild();
  two.tellChild();
  EXPECT_EQ(one.exitCode(), 0);
  EXPECT_EQ(two.exitCode(), 0);

  auto t = Table::open(dir / "asiste", dbf::exclusive());
  EXPECT_EQ(t.recCount(), 2u * kEach);
  EXPECT_EQ(fs::file_size(dir / "asiste.dbf"),
            static_cast<std::uintmax_t>(t.headerLength()) + 2u * kEach * static_cast<unsigned>(t.recordLength()) + 1);
  t.setIndexes({dir / "iasiscod"});
  int memos = 0;
  std::uint32_t walked = 0;
  std::string last;
  for (t.goTop(); !t.eof(); t.skip(), ++walked) {
    const std::string k = t.text("codpersona");
    EXPECT_LT(last, k);
    last = k;
    const std::string memo = t.memo("nota");
    if (!memo.empty()) {
      ++memos;
      const int id = k[0] - '0';
      const int i = std::stoi(k.substr(1));
      EXPECT_EQ(memo, "estación " + std::to_string(id) + " registro " + std::to_string(i));
    }
  }
  EXPECT_EQ(walked, 2u * kEach);
  EXPECT_EQ(memos, 2 * (kEach / 500));
}

TEST(Stations, AFailedAppendLockWritesNothingAnywhere) {
  TempDir dir;
  Table::create(dir / "asiste", kPunch);
  {
    auto t = Table::open(dir / "asiste");
    t.append();
    t.setText("codpersona", "00000001");
  }
  Station holder([&](Station& s) {
    auto t = Table::open(dir / "asiste");
    if (!t.lockAppend()) return 2;
    s.tellParent();
    s.waitParent();
    t.unlockAppend();
    return 0;
  });
  holder.waitChild();
  auto t = Table::open(dir / "asiste");
  t.goTop();
  EXPECT_FALSE(t.lockAppend());
  EXPECT_TRUE(t.eof()); // no record to write into by mistake
  EXPECT_EQ(errorOf([&] { t.setText("codpersona", "99999999"); }), dbf::ErrorKind::InvalidArgument);
  EXPECT_EQ(errorOf([&] { t.append(); }), dbf::ErrorKind::InUse);
  EXPECT_EQ(errorOf([&] { t.setText("codpersona", "99999999"); }), dbf::ErrorKind::InvalidArgument);
  holder.tellChild();
  EXPECT_EQ(holder.exitCode(), 0);
  t.close();
  t = Table::open(dir / "asiste");
  EXPECT_EQ(t.recCount(), 1u);
  EXPECT_EQ(t.text("codpersona"), "00000001");
}

TEST(Stations, EachSeesWhatTheOtherWroteAndRebuilt) {
  TempDir dir;
  Table::create(dir / "personal", {{"codperson", 'C', 8, 0}, {"nomperson", 'C', 20, 0}});
  {
    auto t = Table::open(dir / "personal", dbf::exclusive());
    t.createIndex(dir / "icodpers", "personal->codperson");
  }
  auto t = Table::open(dir / "personal");
  t.setIndexes({dir / "icodpers"});
  EXPECT_FALSE(t.seek("00000005"));

  Station other([&](Station& s) {
    auto o = Table::open(dir / "personal");
    o.setIndexes({dir / "icodpers"});
    o.append();
    o.setText("codperson", "00000005");
    o.goTop();
    s.tellParent();
    s.waitParent();
    // This station rebuilds the index file (a new file renamed into place).
    o.createIndex(dir / "icodpers", "personal->codperson");
    s.tellParent();
    s.waitParent();
    return o.seek("00000007") ? 0 : 4;
  });
  other.waitChild();
  EXPECT_TRUE(t.seek("00000005"));
  other.tellChild();
  other.waitChild();
  // Our handle of the old index file is stale: the next change must reach
  // the new file, where the other station looks.
  t.append();
  t.setText("codperson", "00000007");
  t.goTop();
  other.tellChild();
  EXPECT_EQ(other.exitCode(), 0);
  EXPECT_TRUE(t.seek("00000007"));
  EXPECT_TRUE(t.seek("00000005"));
}

TEST(Stations, AnAppendCutShortIsSetRightUnderTheLock) {
  TempDir dir;
  Table::create(dir / "asiste", kPunch);
  {
    auto t = Table::open(dir / "asiste");
    t.append();
    t.setText("codpersona", "00000001");
  }
  const auto counted = fs::file_size(dir / "asiste.dbf");
  {
    // A station died after writing a record and a half past the count.
    std::ofstream out(dir / "asiste.dbf", std::ios::binary | std::ios::app);
    out << std::string(60, 'X');
  }
  auto t = Table::open(dir / "asiste");
  EXPECT_EQ(t.recCount(), 1u);
  ASSERT_TRUE(t.lockAppend());
  EXPECT_EQ(fs::file_size(dir / "asiste.dbf"), counted);
  t.append();
  t.setText("codpersona", "00000002");
  t.unlockAppend();
  t.close();
  t = Table::open(dir / "asiste");
  EXPECT_EQ(t.recCount(), 2u);
  t.goBottom();
  EXPECT_EQ(t.text("codpersona"), "00000002");
  EXPECT_EQ(t.raw("hora"), std::string(8, ' ')); // nothing of the cut-short append came back
  EXPECT_EQ(fs::file_size(dir / "asiste.dbf"), counted + static_cast<unsigned>(t.recordLength()));
}

TEST(Stations, RecordsAndIndexPagesAddedByOneAreSeenByTheOthersNextStep) {
  TempDir dir;
  // Keys this wide fill an index page with a few entries: the other
  // station's appends split pages under the ones this station has read.
  Table::create(dir / "clave", {{"clave", 'C', 60, 0}});
  const auto key = [](int i) {
    char b[8];
    std::snprintf(b, sizeof b, "K%04d", i);
    return std::string(b);
  };
  {
    auto t = Table::open(dir / "clave", dbf::exclusive());
    for (int i = 0; i < 400; i += 2) {
      t.append();
      t.setText("clave", key(i));
    }
    t.createIndex(dir / "iclave", "clave->clave");
  }
  const auto indexSize = fs::file_size(dir / "iclave.ntx");

  // Three readers caught in the middle of their walks: in key order, record
  // by record, and by record numbers going up.
  auto byKey = Table::open(dir / "clave");
  byKey.setIndexes({dir / "iclave"});
  ASSERT_TRUE(byKey.seek(key(100)));
  byKey.skip(5);
  ASSERT_EQ(byKey.text("clave").substr(0, 5), key(110));
  auto byRecord = Table::open(dir / "clave");
  for (int i = 1; i < 150; ++i) byRecord.skip();
  ASSERT_EQ(byRecord.recNo(), 150u);
  auto byNumber = Table::open(dir / "clave");
  for (std::uint32_t n = 1; n <= 150; ++n) byNumber.go(n);

  Station other([&](Station& s) {
    auto o = Table::open(dir / "clave");
    o.setIndexes({dir / "iclave"});
    if (!o.lockAppend()) return 2;
    for (int i = 101; i < 220; i += 2) {
      o.append();
      o.setText("clave", key(i));
    }
    o.unlockAppend();
    s.tellParent();
    return 0;
  });
  other.waitChild();
  EXPECT_EQ(other.exitCode(), 0);
  ASSERT_GT(fs::file_size(dir / "iclave.ntx"), indexSize) << "no page was split";

  byKey.skip();
  EXPECT_EQ(byKey.text("clave").substr(0, 5), key(111));
  byKey.skip(-2);
  EXPECT_EQ(byKey.text("clave").substr(0, 5), key(109));
  EXPECT_TRUE(byKey.seek(key(219)));
  EXPECT_EQ(byKey.recNo(), 260u);
  std::vector<std::string> walked;
  for (byKey.goTop(); !byKey.eof(); byKey.skip()) walked.push_back(byKey.text("clave").substr(0, 5));
  EXPECT_EQ(walked.size(), 260u);
  EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
  EXPECT_EQ(std::adjacent_find(walked.begin(), walked.end()), walked.end());

  std::uint32_t last = byRecord.recNo();
  for (byRecord.skip(); !byRecord.eof(); byRecord.skip()) last = byRecord.recNo();
  EXPECT_EQ(last, 260u);
  EXPECT_EQ(byRecord.recCount(), 260u);

  for (std::uint32_t n = 151; n <= 260; ++n) {
    byNumber.go(n);
    ASSERT_FALSE(byNumber.eof()) << n;
    const int expected = n <= 200 ? 2 * (static_cast<int>(n) - 1) : 101 + 2 * (static_cast<int>(n) - 201);
    EXPECT_EQ(byNumber.text("clave").substr(0, 5), key(expected)) << n;
  }
  byNumber.go(261);
  EXPECT_TRUE(byNumber.eof());
}
