// Keys entered many at a time: the index they leave is the one entering them
// one by one leaves, entry for entry, and a sound tree on disk.
#include "dbf/error.h"
#include "dbf/file.h"
#include "dbf/ntx.h"
#include "dbf/recordview.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/stop_at.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace fs = std::filesystem;
using dbf::NtxEntry;
using dbf::NtxFile;
using dbf::Table;
using testsupport::TempDir;

namespace {

// A key of `size` bytes standing for `n`: digits first, so that keys
// order as their numbers, padded with a letter that varies with `n`.
std::string keyOf(int n, int size) {
  std::string k = std::to_string(1000000 + n);
  k.resize(static_cast<std::size_t>(size), static_cast<char>('a' + n % 7));
  return k.substr(0, static_cast<std::size_t>(size));
}

struct Pair {
  std::string key;
  std::uint32_t recno;
  bool operator==(const Pair&) const = default;
};

std::vector<Pair> walk(NtxFile& f) {
  std::vector<Pair> out;
  for (auto& e : f.entries()) out.push_back({std::move(e.key), e.recno});
  return out;
}

struct BatchCase {
  const char* name;
  int keySize;
  bool unique;
  std::vector<NtxEntry> held;  // in the index before the batch
  std::vector<NtxEntry> batch; // in the order given
};

std::vector<NtxEntry> entries(int first, int count, int keySize, std::uint32_t recno, int step = 1) {
  std::vector<NtxEntry> out;
  for (int i = 0; i < count; ++i) out.push_back({keyOf(first + i * step, keySize), recno + static_cast<std::uint32_t>(i)});
  return out;
}

std::vector<BatchCase> batchCases() {
  std::vector<BatchCase> cases;
  std::mt19937 rng(7);
  {
    // Into nothing: the root leaf fills, splits, and its parent splits too.
    BatchCase c{"an empty index", 24, false, {}, entries(0, 3000, 24, 1)};
    std::shuffle(c.batch.begin(), c.batch.end(), rng);
    cases.push_back(std::move(c));
  }
  {
    // Into the middle of a tree four levels deep, between two of its keys.
    BatchCase c{"the middle of a large tree", 24, false, entries(0, 40000, 24, 1, 10), {}};
    for (int i = 0; i < 400; ++i) c.batch.push_back({keyOf(200001 + (i * 7) % 9, 24), 40001u + static_cast<std::uint32_t>(i)});
    cases.push_back(std::move(c));
  }
  {
    // A root leaf with a few keys takes thousands spread over and around
    // them: leaves split many times over, the root more than once.
    BatchCase c{"many splits and the root's", 13, false, entries(0, 12, 13, 1, 1000), {}};
    for (int i = 0; i < 6000; ++i)
      c.batch.push_back({keyOf(static_cast<int>(rng() % 14000), 13), 13u + static_cast<std::uint32_t>(i)});
    cases.push_back(std::move(c));
  }
  {
    // One key throughout, the batch's record numbers between the held
    // ones: the order is the record numbers' alone.
    BatchCase c{"all keys equal", 6, false, {}, {}};
    for (std::uint32_t r = 2; r <= 3000; r += 2) c.held.push_back({"AAAAAA", r});
    for (std::uint32_t r = 1; r <= 5001; r += 2) c.batch.push_back({"AAAAAA", r});
    std::shuffle(c.batch.begin(), c.batch.end(), rng);
    cases.push_back(std::move(c));
  }
  {
    // More keys than a page holds, all landing in one leaf of a tree.
    BatchCase c{"a batch larger than a page", 40, false, entries(0, 2000, 40, 1, 100), {}};
    for (int i = 0; i < 5 * NtxFile::maxItemsFor(40); ++i)
      c.batch.push_back({keyOf(50001 + i, 40), 2001u + static_cast<std::uint32_t>(i)});
    cases.push_back(std::move(c));
  }
  {
    BatchCase c{"keys arriving in descending order", 16, false, entries(0, 5000, 16, 1, 3), {}};
    for (int i = 2999; i >= 0; --i) c.batch.push_back({keyOf(i * 5, 16), 5001u + static_cast<std::uint32_t>(2999 - i)});
    cases.push_back(std::move(c));
  }
  {
    // A unique index keeps the lowest record of each key: the held one, or
    // the first of the batch's.
    BatchCase c{"a unique index", 8, true, entries(0, 500, 8, 1, 2), {}};
    for (int i = 0; i < 1500; ++i) c.batch.push_back({keyOf(i % 700, 8), 501u + static_cast<std::uint32_t>(i)});
    std::shuffle(c.batch.begin(), c.batch.end(), rng);
    cases.push_back(std::move(c));
  }
  return cases;
}

} // namespace

TEST(BatchInsert, LeavesTheEntriesOfInsertsOneByOne) {
  for (const auto& c : batchCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path single = dir / "single.ntx";
    const fs::path batched = dir / "batched.ntx";
    NtxFile::build(single, "k", c.keySize, 0, c.unique, c.held);
    fs::copy_file(single, batched);

    // One by one in record order, as appends enter them.
    std::vector<NtxEntry> inOrder = c.batch;
    std::stable_sort(inOrder.begin(), inOrder.end(), [](const NtxEntry& a, const NtxEntry& b) { return a.recno < b.recno; });
    {
      NtxFile f(single, true);
      for (const auto& e : inOrder) f.insert(e.key, e.recno);
      f.flush();
    }
    NtxFile::KeyBlock block;
    for (const auto& e : c.batch) {
      block.keys += e.key;
      block.recnos.push_back(e.recno);
    }
    const std::uint16_t version = NtxFile::readHeader(batched).version;
    {
      NtxFile f(batched, true);
      f.insertBatch(block);
      EXPECT_TRUE(NtxFile::readHeader(batched).dirty) << "marked as under update before its pages change";
      f.flush();
    }
    const auto header = NtxFile::readHeader(batched);
    EXPECT_FALSE(header.dirty);
    EXPECT_EQ(header.version, static_cast<std::uint16_t>(version + 1));

    // Read again from the files: every page within its limits, the tree
    // balanced and in order, the same entries.
    NtxFile one(single, false);
    NtxFile many(batched, false);
    EXPECT_EQ(many.check(), std::vector<std::string>{});
    const auto want = walk(one);
    const auto got = walk(many);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    EXPECT_EQ(one.check(), std::vector<std::string>{});
    // Seeks find every entry of the batch where the walk has it.
    NtxFile::Cursor at;
    for (std::size_t i = 0; i < c.batch.size(); i += 97) {
      const auto& e = c.batch[i];
      ASSERT_TRUE(many.lowerBound(e.key, 0, at)) << e.key;
      EXPECT_EQ(many.key(at), e.key);
    }
  }
}

TEST(BatchInsert, AnEmptyBatchChangesNothingAndAKeyOfTheWrongSizeIsRefused) {
  TempDir dir;
  const fs::path path = dir / "i.ntx";
  NtxFile::build(path, "k", 8, 0, false, entries(0, 10, 8, 1));
  const auto before = NtxFile::readHeader(path);
  NtxFile f(path, true);
  f.insertBatch({});
  EXPECT_FALSE(NtxFile::readHeader(path).dirty);
  NtxFile::KeyBlock odd;
  odd.keys = "123456789";
  odd.recnos = {11};
  EXPECT_THROW(f.insertBatch(odd), dbf::Error);
  f.flush();
  EXPECT_EQ(NtxFile::readHeader(path).version, before.version);
  EXPECT_EQ(f.entries().size(), 10u);
}

namespace {

const std::vector<dbf::FieldDef> kPunch = {
    {"codpersona", 'C', 8, 0}, {"fecha", 'D', 8, 0}, {"hora", 'C', 8, 0}, {"tipo", 'C', 1, 0}};
constexpr const char* kPunchKey = "codpersona+dtos(fecha)+hora";

std::string punches(int count, int seed) {
  dbf::RecordBuffer rec(dbf::normalise(kPunch));
  std::mt19937 rng(static_cast<unsigned>(seed));
  std::string out;
  char text[16];
  for (int i = 0; i < count; ++i) {
    rec.clear();
    std::snprintf(text, sizeof text, "%08u", static_cast<unsigned>(rng() % 50));
    rec.setText(0, text);
    rec.setDate(1, *dbf::Date::fromDtos("202612" + std::to_string(10 + rng() % 20)));
    std::snprintf(text, sizeof text, "%02u:%02u:00", static_cast<unsigned>(rng() % 24), static_cast<unsigned>(rng() % 4 * 15));
    rec.setText(2, text);
    rec.setText(3, rng() % 3 == 0 ? "S" : "N");
    out += rec.bytes();
  }
  return out;
}

// Every index of a table's folder as its walk gives it.
std::vector<std::vector<Pair>> walks(const fs::path& dir) {
  std::vector<std::vector<Pair>> out;
  for (const char* name : {"icod.ntx", "itipo.ntx"}) {
    NtxFile f(dir / name, false);
    EXPECT_EQ(f.check(), std::vector<std::string>{}) << name;
    out.push_back(walk(f));
  }
  return out;
}

// A table of punches, some deleted, with a plain and a conditional index.
void makeTable(const fs::path& dir) {
  Table::create(dir / "asiste", kPunch);
  auto t = Table::open(dir / "asiste", dbf::exclusive());
  t.appendRecords(punches(3000, 1));
  for (std::uint32_t r = 1; r <= t.recCount(); r += 4) {
    t.go(r);
    t.deleteRecord();
  }
  t.createIndex(dir / "itipo", "codpersona+hora", false, "tipo = 'S'");
  t.createIndex(dir / "icod", kPunchKey);
}

} // namespace

// The same records appended as a batch and one at a time give the same
// indexes, with deleted records among those held, whichever way the table
// is held for the appends.
TEST(BatchInsert, RecordsAppendedTogetherAreIndexedAsAppendedOneByOne) {
  const std::string added = punches(2500, 2);
  const std::size_t width = added.size() / 2500;
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared, under the append lock");
    TempDir one, many;
    makeTable(one.path());
    makeTable(many.path());
    const auto open = [&](const fs::path& dir) {
      auto t = Table::open(dir / "asiste", exclusive ? dbf::exclusive() : dbf::shared());
      t.setIndexes({dir / "icod", dir / "itipo"});
      EXPECT_TRUE(t.lockAppend());
      return t;
    };
    {
      auto t = open(one.path());
      for (std::size_t at = 0; at < added.size(); at += width) t.appendRecord(added.substr(at, width));
      t.unlockAppend();
      EXPECT_EQ(t.check(), std::vector<std::string>{});
    }
    {
      auto t = open(many.path());
      t.appendRecords(added.substr(0, 700 * width));
      t.appendRecords(added.substr(700 * width));
      EXPECT_EQ(t.recNo(), 5500u);
      t.unlockAppend();
      EXPECT_EQ(t.check(), std::vector<std::string>{});
      // In key order through the index, deleted records hidden or shown.
      for (const bool hide : {false, true}) {
        testsupport::HideDeleted h(hide);
        std::string previous;
        std::uint32_t seen = 0;
        for (t.goTop(); !t.eof(); t.skip(), ++seen) {
          const std::string key = t.raw("codpersona") + t.raw("fecha") + t.raw("hora");
          EXPECT_LE(previous, key);
          previous = key;
        }
        EXPECT_EQ(seen, hide ? 5500u - 750u : 5500u);
      }
    }
    EXPECT_TRUE(walks(many.path()) == walks(one.path()));
  }
}

// A stop at any write of a batch appended under the append lock leaves a
// table that opens with true indexes and no record counted blank: the
// batch is more than one read-ahead's worth, so that some of its records
// reach the file before its keys do.
TEST(BatchInsert, AStopDuringABatchLeavesTrueIndexes) {
  const std::string added = punches(3000, 3);
  int stops = 0;
  for (int n = 1;; ++n) {
    TempDir dir;
    makeTable(dir.path());
    const auto append = [&] {
      auto t = Table::open(dir / "asiste", dbf::shared());
      t.setIndexes({dir / "icod", dir / "itipo"});
      if (!t.lockAppend()) throw std::runtime_error("sin bloqueo");
      t.appendRecords(added);
      t.unlockAppend();
      t.close();
    };
    if (!testsupport::stoppedBefore(dbf::FileStep::Write, n, append)) break;
    ++stops;
    SCOPED_TRACE("stopped before write " + std::to_string(n));
    auto t = Table::open(dir / "asiste", dbf::shared());
    t.setIndexes({dir / "icod", dir / "itipo"});
    EXPECT_EQ(t.check(), std::vector<std::string>{});
    EXPECT_TRUE(t.recCount() >= 3000 && t.recCount() <= 6000) << t.recCount();
    for (std::uint32_t r = 3001; r <= t.recCount(); ++r) {
      t.go(r);
      EXPECT_NE(t.raw("codpersona"), std::string(8, ' ')) << r;
    }
  }
  EXPECT_GT(stops, 2);
}

// Another station holding the table open, its index pages read, finds the
// batch's records in its walk once the appender lets the table go.
TEST(BatchInsert, AnotherStationSeesTheBatchInKeyOrder) {
  TempDir dir;
  makeTable(dir.path());
  auto other = Table::open(dir / "asiste", dbf::shared());
  other.setIndexes({dir / "icod"});
  std::uint32_t before = 0;
  for (other.goTop(); !other.eof(); other.skip()) ++before;
  ASSERT_EQ(before, 3000u);
  {
    auto one = Table::open(dir / "asiste", dbf::shared());
    one.setIndexes({dir / "icod", dir / "itipo"});
    ASSERT_TRUE(one.lockAppend());
    one.appendRecords(punches(1500, 4));
    one.unlockAppend();
  }
  std::string previous;
  std::vector<bool> seen(4501, false);
  for (other.goTop(); !other.eof(); other.skip()) {
    const std::string key = other.raw("codpersona") + other.raw("fecha") + other.raw("hora");
    EXPECT_LE(previous, key);
    previous = key;
    seen[other.recNo()] = true;
  }
  EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), true), 4500);
  EXPECT_EQ(other.check(), std::vector<std::string>{});
}
