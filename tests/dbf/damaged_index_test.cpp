// Index files damaged in the ways a torn write or a stray program leaves
// them: every walk and seek ends in an error naming the file, or the engine
// builds the index again from its table; never a crash, a hang, or records
// silently missing.
#include "dbf/error.h"
#include "dbf/ntx.h"
#include "dbf/recordview.h"
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;
using dbf::Table;
using testsupport::TempDir;

namespace {

const std::vector<dbf::FieldDef> kPunch = {{"codpersona", 'C', 8, 0}, {"hora", 'C', 8, 0}};
constexpr const char* kKey = "asiste->codpersona+asiste->hora";
constexpr int kRecords = 300; // a root branch over leaves of some 40 entries

void fill(const fs::path& dir) {
  Table::create(dir / "asiste", kPunch);
  auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
  dbf::RecordBuffer rec(dbf::normalise(kPunch));
  std::string all;
  char code[16];
  for (int i = 0; i < kRecords; ++i) {
    std::snprintf(code, sizeof code, "%08d", (i * 7919) % kRecords);
    rec.clear();
    rec.setText(0, code);
    rec.setText(1, "08:00:00");
    all += rec.bytes();
  }
  t.appendRecords(all);
  t.createIndex(dir / "iasiscod", kKey);
}

// The index file's pages, to damage by hand: a page is a count, the
// offsets of its entries, and entries of (child, record number, key).
struct IndexBytes {
  fs::path path;
  std::string bytes;
  explicit IndexBytes(fs::path p) : path(std::move(p)) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ~IndexBytes() { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }
  std::uint32_t u32(std::size_t at) const {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
  }
  void put32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
  }
  void put16(std::size_t at, std::uint16_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
  }
  std::uint32_t root() const { return u32(4); }
  // Where entry j of the page at `page` lies.
  std::size_t entry(std::uint32_t page, int j) const {
    const std::size_t slot = page + 2 + 2 * static_cast<std::size_t>(j);
    return page + (static_cast<unsigned char>(bytes[slot]) |
                   static_cast<std::size_t>(static_cast<unsigned char>(bytes[slot + 1])) << 8);
  }
  std::uint32_t child(std::uint32_t page, int j) const { return u32(entry(page, j)); }
};

enum class Damage {
  Cycle,
  LastChildIsTheRoot,
  EmptyLeaf,
  EmptyBranch,
  RecordPastTheEnd,
  KeysOutOfOrder,
  KeysOutOfOrderAcrossPages
};

void damage(const fs::path& index, Damage d) {
  IndexBytes ix(index);
  const std::uint32_t root = ix.root();
  const std::uint32_t leaf = ix.child(root, 1);
  ASSERT_NE(leaf, 0u) << "the root is to be a branch";
  switch (d) {
  case Damage::Cycle: ix.put32(ix.entry(root, 0), root); break;
  case Damage::LastChildIsTheRoot: {
    // The walk from the top meets it only at the end; a seek of a key
    // above every other goes there at once.
    const int count = static_cast<unsigned char>(ix.bytes[root]) | static_cast<unsigned char>(ix.bytes[root + 1]) << 8;
    ix.put32(ix.entry(root, count), root);
    break;
  }
  case Damage::EmptyLeaf: ix.put16(leaf, 0); break;
  case Damage::EmptyBranch: ix.put16(root, 0); break;
  case Damage::RecordPastTheEnd: ix.put32(ix.entry(leaf, 3) + 4, kRecords + 50); break;
  case Damage::KeysOutOfOrder: {
    // Two keys of a leaf swapped, with their records.
    const std::size_t a = ix.entry(leaf, 1) + 4, b = ix.entry(leaf, 20) + 4;
    const std::string first = ix.bytes.substr(a, 20);
    ix.bytes.replace(a, 20, ix.bytes.substr(b, 20));
    ix.bytes.replace(b, 20, first);
    break;
  }
  case Damage::KeysOutOfOrderAcrossPages: {
    // The last entry of the first leaf and the first of the second
    // swapped: each page stays in order, the tree does not.
    const std::uint32_t left = ix.child(root, 0);
    const int count = static_cast<unsigned char>(ix.bytes[left]) | static_cast<unsigned char>(ix.bytes[left + 1]) << 8;
    const std::size_t a = ix.entry(left, count - 1) + 4, b = ix.entry(leaf, 0) + 4;
    const std::string first = ix.bytes.substr(a, 20);
    ix.bytes.replace(a, 20, ix.bytes.substr(b, 20));
    ix.bytes.replace(b, 20, first);
    break;
  }
  }
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The punch index as the table's standard one, for a test's length.
struct StandardPunchIndex {
  StandardPunchIndex() {
    dbf::setStandardIndexProvider([](std::string_view file) -> std::optional<dbf::StandardIndexes> {
      if (file != "asiste") return std::nullopt;
      return dbf::StandardIndexes{"asiste", {{"iasiscod", kKey, false}}};
    });
  }
  ~StandardPunchIndex() { dbf::setStandardIndexProvider({}); }
};

enum class Opener { Reader, SharedWriter, Alone };

Table openAs(const fs::path& dir, Opener how) {
  dbf::OpenOptions o = how == Opener::Alone ? dbf::exclusive("asiste") : dbf::shared("asiste");
  o.readOnly = how == Opener::Reader;
  return Table::open(dir / "asiste", o);
}

// Every record through the controlling index, in key order, and each
// person's punch found by a seek.
void expectWholeAndOrdered(Table& t, int records) {
  int walked = 0;
  std::string previous;
  for (t.goTop(); !t.eof(); t.skip()) {
    const std::string key = t.text("codpersona") + t.text("hora");
    EXPECT_LE(previous, key);
    previous = key;
    ++walked;
  }
  EXPECT_EQ(walked, records);
  for (int i = 0; i < kRecords; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "%08d", i);
    EXPECT_TRUE(t.seek(key)) << key;
  }
}

bool namesIndex(const dbf::Error& e) {
  return e.kind() == dbf::ErrorKind::BadFile && std::string(e.what()).find("iasiscod") != std::string::npos;
}

} // namespace

TEST(DamagedIndex, AWalkOrASeekEndsInAnErrorNamingItNeverInMissingRecords) {
  struct Case {
    Damage damage;
    const char* name;
    bool walkFails; // a walk meets the damage: a page it cannot pass, a record it cannot show
  };
  const Case cases[] = {
      {Damage::Cycle, "cycle", true},
      {Damage::LastChildIsTheRoot, "last child is the root", true},
      {Damage::EmptyLeaf, "empty leaf", true},
      {Damage::EmptyBranch, "empty branch", true},
      {Damage::RecordPastTheEnd, "record past the end", true},
      // A walk would meet every entry, but not in key order.
      {Damage::KeysOutOfOrder, "keys out of order", true},
      {Damage::KeysOutOfOrderAcrossPages, "keys out of order across pages", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fill(dir.path());
    damage(dir / "iasiscod.ntx", c.damage);
    int walked = -1;
    bool walkRefused = false;
    try {
      auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
      t.setIndexes({dir / "iasiscod"});
      walked = 0;
      for (t.goTop(); !t.eof(); t.skip()) ++walked;
    } catch (const dbf::Error& e) {
      EXPECT_TRUE(namesIndex(e)) << e.what();
      walkRefused = true;
    }
    EXPECT_EQ(walkRefused, c.walkFails) << walked;
    if (!walkRefused) {
      EXPECT_EQ(walked, kRecords);
    }
    // Every key sought is found, or the search is refused; the damage
    // refuses some.
    int refused = 0;
    Table t;
    for (int i = 0; i < kRecords; ++i) {
      char key[32];
      std::snprintf(key, sizeof key, "%08d08:00:00", i);
      try {
        if (!t.isOpen()) {
          t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
          t.setIndexes({dir / "iasiscod"});
        }
        EXPECT_TRUE(t.seek(key)) << key;
      } catch (const dbf::Error& e) {
        EXPECT_TRUE(namesIndex(e)) << e.what();
        ++refused;
        t.close();
      }
    }
    EXPECT_GT(refused, 0);
  }
}

TEST(DamagedIndex, AStandardIndexUnreadableOrMissingIsBuiltAgainByAWritingOpen) {
  dbf::setStandardIndexProvider([](std::string_view file) -> std::optional<dbf::StandardIndexes> {
    if (file != "asiste") return std::nullopt;
    return dbf::StandardIndexes{"asiste", {{"iasiscod", kKey, false}}};
  });
  for (const bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "missing" : "unreadable header");
    TempDir dir;
    fill(dir.path());
    if (missing) {
      fs::remove(dir / "iasiscod.ntx");
    } else {
      IndexBytes ix(dir / "iasiscod.ntx");
      ix.put16(0, 0x4242); // no index's signature
    }
    {
      auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
      t.append();
      t.setText("codpersona", "99999999");
    }
    auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
    t.setIndexes({dir / "iasiscod"});
    EXPECT_EQ(t.check(), std::vector<std::string>{});
    EXPECT_TRUE(t.seek("99999999"));
    EXPECT_EQ(t.recNo(), static_cast<std::uint32_t>(kRecords + 1));
  }
  dbf::setStandardIndexProvider({});
}

TEST(DamagedIndex, AStandardIndexFoundDamagedByAWriteIsBuiltAgainFromTheTable) {
  dbf::setStandardIndexProvider([](std::string_view file) -> std::optional<dbf::StandardIndexes> {
    if (file != "asiste") return std::nullopt;
    return dbf::StandardIndexes{"asiste", {{"iasiscod", kKey, false}}};
  });
  // Each with a new key whose place is down the damaged path.
  const std::pair<Damage, const char*> cases[] = {
      {Damage::Cycle, "0000000 "}, {Damage::LastChildIsTheRoot, "99999999"}, {Damage::EmptyBranch, "0000000 "}};
  for (const auto& [d, code] : cases) {
    TempDir dir;
    fill(dir.path());
    damage(dir / "iasiscod.ntx", d);
    {
      // Opened for writing by a window that attaches no index at all.
      auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
      t.append();
      t.setText("codpersona", code);
    }
    auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
    t.setIndexes({dir / "iasiscod"});
    EXPECT_EQ(t.check(), std::vector<std::string>{}) << static_cast<int>(d);
    ASSERT_TRUE(t.seek(code));
    EXPECT_EQ(t.recNo(), static_cast<std::uint32_t>(kRecords + 1));
    EXPECT_TRUE(t.seek("00000042"));
  }
  dbf::setStandardIndexProvider({});
}

TEST(DamagedIndex, APipeInATablesPlaceIsRefusedAtOpenNotWaitedOn) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "asiste.dbf").c_str(), 0600), 0);
  try {
    (void)Table::open(dir / "asiste", dbf::exclusive("asiste"));
    ADD_FAILURE() << "a pipe opened as a table";
  } catch (const dbf::Error& e) {
    EXPECT_EQ(e.kind(), dbf::ErrorKind::BadFile);
    EXPECT_NE(std::string(e.what()).find("asiste.dbf"), std::string::npos) << e.what();
  }
}

TEST(DamagedIndex, AStandardIndexFoundDamagedByAReadIsBuiltAgainAndTheReadGoesOn) {
  const StandardPunchIndex standard;
  struct Case {
    Damage damage;
    const char* name;
  };
  const Case damages[] = {
      {Damage::Cycle, "cycle"},
      {Damage::LastChildIsTheRoot, "last child is the root"},
      {Damage::EmptyLeaf, "empty leaf"},
      {Damage::EmptyBranch, "empty branch"},
      {Damage::RecordPastTheEnd, "record past the end"},
      {Damage::KeysOutOfOrder, "keys out of order"},
      {Damage::KeysOutOfOrderAcrossPages, "keys out of order across pages"},
  };
  const std::pair<Opener, const char*> openers[] = {
      {Opener::Reader, "opened to read"}, {Opener::SharedWriter, "shared"}, {Opener::Alone, "exclusive"}};
  for (const auto& c : damages)
    for (const auto& [how, opened] : openers)
      for (const bool rangeFirst : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + opened + (rangeFirst ? ", a range read first" : ", a walk first"));
        TempDir dir;
        fill(dir.path());
        damage(dir / "iasiscod.ntx", c.damage);
        {
          Table t = openAs(dir.path(), how);
          if (rangeFirst) {
            t.addIndex(dir / "iasiscod"); // no walk to the top
            std::vector<std::uint32_t> records = t.keyRange("", "99999999");
            std::sort(records.begin(), records.end());
            std::vector<std::uint32_t> all(kRecords);
            std::iota(all.begin(), all.end(), 1u);
            EXPECT_EQ(records, all);
          } else {
            t.setIndexes({dir / "iasiscod"});
          }
          expectWholeAndOrdered(t, kRecords);
        }
        EXPECT_EQ(dbf::NtxFile(dir / "iasiscod.ntx", false).check(), std::vector<std::string>{});
      }
}

TEST(DamagedIndex, AReaderBuildsAgainAStandardIndexLeftHalfUpdated) {
  const StandardPunchIndex standard;
  enum class When { BeforeItOpens, WhileItIsOpen };
  for (const When when : {When::BeforeItOpens, When::WhileItIsOpen}) {
    SCOPED_TRACE(when == When::BeforeItOpens ? "before the reader opens" : "while the reader has it open");
    TempDir dir;
    fill(dir.path());
    Table reader;
    if (when == When::WhileItIsOpen) {
      reader = openAs(dir.path(), Opener::Reader);
      reader.setIndexes({dir / "iasiscod"});
    }
    {
      // A station that stopped half-way through adding a punch: the record
      // is in the table, its key is not, and the index says so.
      dbf::OpenOptions o = dbf::shared("asiste");
      o.standardIndexes = false;
      Table writer = Table::open(dir / "asiste", o);
      writer.appendRecord(std::string("00000300") + "09:00:00");
    }
    dbf::NtxFile::markOwed(dir / "iasiscod.ntx");
    if (when == When::BeforeItOpens) {
      reader = openAs(dir.path(), Opener::Reader);
      reader.setIndexes({dir / "iasiscod"});
    }
    expectWholeAndOrdered(reader, kRecords + 1);
    ASSERT_TRUE(reader.seek("00000300"));
    EXPECT_EQ(reader.recNo(), static_cast<std::uint32_t>(kRecords + 1));
    EXPECT_FALSE(dbf::NtxFile::readHeader(dir / "iasiscod.ntx").dirty);
    EXPECT_EQ(dbf::NtxFile(dir / "iasiscod.ntx", false).check(), std::vector<std::string>{});
  }
}

TEST(DamagedIndex, WhereAnotherStationHoldsTheTableTheDamageIsAnErrorNamingTheIndex) {
  const StandardPunchIndex standard;
  struct Case {
    const char* name;
    Opener how;
    std::function<void(const fs::path&)> harm;
  };
  const Case cases[] = {
      {"left half-updated, opened to read", Opener::Reader,
       [](const fs::path& index) { dbf::NtxFile::markOwed(index); }},
      {"a cycle, opened to read", Opener::Reader, [](const fs::path& index) { damage(index, Damage::Cycle); }},
      {"keys out of order, shared", Opener::SharedWriter,
       [](const fs::path& index) { damage(index, Damage::KeysOutOfOrder); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fill(dir.path());
    // Another station in the middle of its appends: the table lock is its.
    Table other = Table::open(dir / "asiste", dbf::shared("asiste"));
    ASSERT_TRUE(other.lockAppend());
    c.harm(dir / "iasiscod.ntx");
    const std::string before = slurp(dir / "iasiscod.ntx");
    try {
      Table t = openAs(dir.path(), c.how);
      t.setIndexes({dir / "iasiscod"});
      for (t.goTop(); !t.eof(); t.skip()) {}
      ADD_FAILURE() << "the damaged index was read through";
    } catch (const dbf::Error& e) {
      EXPECT_TRUE(namesIndex(e)) << e.what();
    }
    EXPECT_EQ(slurp(dir / "iasiscod.ntx"), before) << "rebuilt without the lock";
    other.unlockAppend();
  }
}

// A batch append that fails on one index leaves none of its indexes
// trusted: each was marked as under update before the records went in, and
// one whose keys never came must not be written back as clean when the
// table closes.
TEST(DamagedIndex, ABatchThatFailsOnOneIndexLeavesEveryIndexToBeBuiltAgain) {
  TempDir dir;
  fill(dir.path());
  {
    auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
    t.createIndex(dir / "ia", kKey);
    t.createIndex(dir / "ib", kKey);
    t.createIndex(dir / "ic", kKey);
  }
  damage(dir / "ib.ntx", Damage::EmptyBranch);
  dbf::RecordBuffer rec(dbf::normalise(kPunch));
  std::string batch;
  for (int i = 0; i < 5; ++i) {
    rec.clear();
    rec.setText(0, "9999999" + std::to_string(i));
    rec.setText(1, "09:00:00");
    batch += rec.bytes();
  }
  {
    auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
    t.setIndexes({dir / "ia", dir / "ib", dir / "ic"});
    EXPECT_THROW(t.appendRecords(batch), dbf::Error);
  }
  auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
  ASSERT_EQ(t.recCount(), static_cast<std::uint32_t>(kRecords + 5));
  for (const char* name : {"ia", "ic"}) {
    SCOPED_TRACE(name);
    t.setIndexes({dir / name});
    EXPECT_TRUE(t.check().empty());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(t.seek("9999999" + std::to_string(i))) << i;
    int walked = 0;
    for (t.goTop(); !t.eof(); t.skip()) ++walked;
    EXPECT_EQ(walked, kRecords + 5);
  }
}

// The period processing's reads: one work area holds the table lock and sets
// the index, then readers of their own narrow their parts through it. A
// reader cannot take the lock to build the index again, so a cycle must be
// found by the first read from the root, under the holder's lock, wherever
// in the root it begins.
TEST(DamagedIndex, ACycleIsFoundByTheFirstReadFromTheRootAndBuiltAgainUnderTheHoldersLock) {
  const StandardPunchIndex standard;
  for (const Damage d : {Damage::Cycle, Damage::LastChildIsTheRoot}) {
    SCOPED_TRACE(static_cast<int>(d));
    TempDir dir;
    fill(dir.path());
    damage(dir / "iasiscod.ntx", d);
    Table holder = openAs(dir.path(), Opener::SharedWriter);
    ASSERT_TRUE(holder.lockAppend());
    holder.setIndexes({dir / "iasiscod"});
    try {
      Table reader = openAs(dir.path(), Opener::Reader);
      reader.setIndexes({dir / "iasiscod"});
      std::vector<Table::KeyBounds> ranges;
      for (const auto& code : reader.keyPrefixes(8)) ranges.push_back({code + "08:00:00", code + "08:00:00"});
      EXPECT_EQ(ranges.size(), static_cast<std::size_t>(kRecords));
      EXPECT_EQ(reader.keyRanges(ranges).size(), static_cast<std::size_t>(kRecords));
    } catch (const dbf::Error& e) {
      ADD_FAILURE() << e.what();
    }
    holder.unlockAppend();
  }
}
