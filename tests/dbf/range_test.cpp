// The index range read against a plain scan and sort of the same keys, and
// the engine's consistency check.
#include "dbf/error.h"
#include "dbf/expr.h"
#include "dbf/ntx.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <set>

namespace fs = std::filesystem;
using dbf::Table;
using testsupport::TempDir;

namespace {

const std::vector<dbf::FieldDef> kPunch = {
    {"codpersona", 'C', 8, 0}, {"fecha", 'D', 8, 0}, {"hora", 'C', 8, 0}, {"nota", 'M', 10, 0}};
// No time in the key: a person's punches of one day share it.
constexpr const char* kKey = "asiste->codpersona+dtos(asiste->fecha)";

// A table of punches with many equal keys, a share of them deleted, and
// some changed after the index was made.
void fill(const TempDir& dir) {
  Table::create(dir / "asiste", kPunch);
  auto t = Table::open(dir / "asiste", dbf::exclusive());
  t.createIndex(dir / "iasiscod", kKey);
  std::mt19937 rng(2026);
  const auto pick = [&](unsigned n) { return static_cast<int>(rng() % n); };
  char b[16];
  for (int i = 0; i < 6000; ++i) {
    t.append();
    std::snprintf(b, sizeof b, "%08d", 10 * pick(40));
    t.setText("codpersona", b);
    if (pick(20) != 0) t.setDate("fecha", *dbf::Date::fromYmd(2026, 11 + pick(2), 1 + pick(30)));
    std::snprintf(b, sizeof b, "%02d:%02d:00", pick(24), pick(60));
    t.setText("hora", b);
    if (pick(6) == 0) t.deleteRecord();
  }
  for (int i = 0; i < 300; ++i) {
    t.go(static_cast<std::uint32_t>(1 + pick(6000)));
    std::snprintf(b, sizeof b, "%08d", 10 * pick(40));
    t.setText("codpersona", b);
  }
}

// Every record's key, deleted records too, by a plain scan.
std::vector<std::pair<std::string, std::uint32_t>> scannedKeys(Table& t) {
  const dbf::KeyExpression key(kKey, t.fields(), {"asiste"});
  std::vector<std::pair<std::string, std::uint32_t>> keys;
  t.scan(1, t.recCount(), [&](std::uint32_t n, std::string_view r) { keys.emplace_back(key.evaluate(r), n); });
  std::sort(keys.begin(), keys.end());
  return keys;
}

// A key lies between the bounds when its first bytes do, bound by bound.
bool within(const std::string& key, const std::string& low, const std::string& high) {
  return key.compare(0, low.size(), low) >= 0 && key.compare(0, high.size(), high) <= 0;
}

} // namespace

TEST(KeyRange, GivesWhatAScanAndSortOfTheKeysGives) {
  TempDir dir;
  fill(dir);
  for (const bool hide : {false, true}) {
    testsupport::HideDeleted switched(hide);
    auto t = Table::open(dir / "asiste", dbf::shared("asiste"));
    t.setIndexes({dir / "iasiscod"});
    t.go(17);
    const auto keys = scannedKeys(t);
    ASSERT_EQ(keys.size(), 6000u);
    const auto expected = [&](const std::string& low, const std::string& high) {
      std::vector<std::uint32_t> out;
      for (const auto& [k, n] : keys)
        if (within(k, low, high)) out.push_back(n);
      return out;
    };
    const std::vector<std::pair<std::string, std::string>> bounds = {
        {"00000100", "00000100"},                 // one person: a prefix as both bounds
        {"0000010020261201", "0000010020261215"}, // one person's days
        {"0000010020261201", "0000020020261130"}, // across persons
        {"00000100        ", "00000100        "}, // undated punches
        {"0000", "0000029"},                      // shorter bounds on either side
        {"00000105", "00000109"},                 // between keys: nothing
        {"00000300", "00000200"},                 // the wrong way round: nothing
        {"", ""},                                 // every key
        {"", "00000050"},
        {"00000390", "99999999"},
    };
    for (const auto& [low, high] : bounds) {
      EXPECT_EQ(t.keyRange(low, high), expected(low, high)) << low << " .. " << high;
    }
    EXPECT_EQ(t.keyPrefix("0000015020261205"), expected("0000015020261205", "0000015020261205"));
    EXPECT_EQ(t.recNo(), 17u); // the table stays where it was

    // The persons in the index, each once, by part.
    std::vector<std::string> codes;
    for (const auto& [k, n] : keys)
      if (codes.empty() || codes.back() != k.substr(0, 8)) codes.push_back(k.substr(0, 8));
    EXPECT_EQ(t.keyPrefixes(8), codes);
    std::vector<std::string> part;
    for (const auto& c : codes)
      if (c >= "00000100" && c < "00000250") part.push_back(c);
    EXPECT_EQ(t.keyPrefixes(8, "00000100", "00000250"), part);
    EXPECT_EQ(t.keyPrefixes(8, "000001", "0000025"), part);
    EXPECT_TRUE(t.keyPrefixes(8, "00000500").empty());
  }
}

TEST(KeyRange, FollowsChangesAndNeedsAnIndex) {
  TempDir dir;
  fill(dir);
  auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
  EXPECT_THROW(t.keyRange("0", "9"), dbf::Error); // no controlling index
  t.setIndexes({dir / "iasiscod"});
  const auto before = t.keyPrefix("00000999");
  EXPECT_TRUE(before.empty());
  t.append();
  t.setText("codpersona", "00000999");
  t.append();
  t.setText("codpersona", "00000999");
  t.setDate("fecha", *dbf::Date::fromYmd(2026, 12, 1));
  EXPECT_EQ(t.keyPrefix("00000999"), (std::vector<std::uint32_t>{6001, 6002}));
}

TEST(Check, ATableAndItsIndexesAsTheEngineWroteThemPass) {
  TempDir dir;
  fill(dir);
  auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
  t.setIndexes({dir / "iasiscod"});
  t.go(5);
  t.setMemo("nota", "una nota");
  t.pack();
  EXPECT_EQ(t.check(), std::vector<std::string>{});
}

TEST(Check, FindsWhatIsWrong) {
  TempDir dir;
  fill(dir);
  const auto problems = [&] {
    auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
    t.setIndexes({dir / "iasiscod"});
    return t.check();
  };
  const auto one = [](const std::vector<std::string>& found, const std::string& part) {
    return found.size() == 1 && found[0].find(part) != std::string::npos;
  };
  // An index that lacks an entry, or holds one too many.
  auto entries = dbf::NtxFile(dir / "iasiscod.ntx", false).entries();
  const auto missing = entries[100];
  entries.erase(entries.begin() + 100);
  dbf::NtxFile::build(dir / "iasiscod.ntx", kKey, 16, 0, false, entries);
  EXPECT_TRUE(one(problems(), "le falta la entrada del registro " + std::to_string(missing.recno)));
  entries.insert(entries.begin() + 100, missing);
  entries.push_back({"00000000        ", 3});
  dbf::NtxFile::build(dir / "iasiscod.ntx", kKey, 16, 0, false, entries);
  EXPECT_TRUE(one(problems(), "de más para el registro 3"));

  // A tree whose entries are out of order: two keys of a page swapped.
  entries.pop_back();
  entries.resize(10);
  dbf::NtxFile::build(dir / "iasiscod.ntx", kKey, 16, 0, false, entries); // one page
  {
    std::fstream f(dir / "iasiscod.ntx", std::ios::in | std::ios::out | std::ios::binary);
    std::string page(1024, '\0');
    f.seekg(1024);
    f.read(page.data(), 1024);
    const auto at = [&](int j) {
      return static_cast<std::size_t>(static_cast<unsigned char>(page[2 + 2 * static_cast<std::size_t>(j)])) |
             static_cast<std::size_t>(static_cast<unsigned char>(page[3 + 2 * static_cast<std::size_t>(j)])) << 8;
    };
    const std::string first = page.substr(at(0) + 8, 16), last = page.substr(at(9) + 8, 16);
    ASSERT_NE(first, last);
    page.replace(at(0) + 8, 16, last);
    page.replace(at(9) + 8, 16, first);
    f.seekp(1024);
    f.write(page.data(), 1024);
  }
  // A walk refuses it as soon as it meets that page; the check says why.
  std::vector<std::string> disordered;
  {
    auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
    t.addIndex(dir / "iasiscod");
    EXPECT_THROW(t.goTop(), dbf::Error);
    disordered = t.check();
  }
  EXPECT_TRUE(std::any_of(disordered.begin(), disordered.end(),
                          [](const std::string& p) { return p.find("fuera de orden") != std::string::npos; }))
      << (disordered.empty() ? "" : disordered[0]);

  // A memo reference that reaches past the memo file.
  {
    auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
    t.go(1);
    t.setRaw("nota", "       999");
  }
  {
    auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
    EXPECT_TRUE(one(t.check(), "El registro 1 de"));
  }
}

TEST(KeyRange, ManyRangesAtOnceOverALargeIndexGiveWhatEachGives) {
  // Enough keys that a walk over all of them passes far more index pages
  // than a work area keeps read.
  TempDir dir;
  Table::create(dir / "asiste", kPunch);
  {
    auto t = Table::open(dir / "asiste", dbf::exclusive("asiste"));
    std::mt19937 rng(7);
    char code[16];
    for (int i = 0; i < 40000; ++i) {
      t.append();
      std::snprintf(code, sizeof code, "%08d", static_cast<int>(rng() % 3000));
      t.setText("codpersona", code);
      t.setDate("fecha", *dbf::Date::fromYmd(2026, 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28)));
    }
    t.createIndex(dir / "iasiscod", kKey);
  }
  auto t = Table::open(dir / "asiste", dbf::shared("asiste"));
  t.setIndexes({dir / "iasiscod"});
  const auto keys = scannedKeys(t);
  std::vector<Table::KeyBounds> ranges;
  std::vector<std::uint32_t> one, expected;
  std::vector<std::string> expectedKeys;
  for (const auto& code : t.keyPrefixes(8)) {
    ranges.push_back({code + "20260601", code + "20260630"});
    const auto found = t.keyRange(code + "20260601", code + "20260630");
    one.insert(one.end(), found.begin(), found.end());
    for (const auto& [k, n] : keys)
      if (within(k, ranges.back().low, ranges.back().high)) {
        expected.push_back(n);
        expectedKeys.push_back(k);
      }
  }
  EXPECT_EQ(ranges.size(), 3000u);
  EXPECT_EQ(one, expected);
  EXPECT_EQ(t.keyRanges(ranges), expected);
  // The keys alone, range by range, and nothing of the table moved.
  t.go(17);
  EXPECT_EQ(t.keysInRanges(ranges), expectedKeys);
  EXPECT_EQ(t.recNo(), 17u);
}

TEST(Table, ALargeReadInPiecesGivesTheStoredRecords) {
  TempDir dir;
  Table::create(dir / "t", {{"c", 'C', 50, 0}, {"n", 'N', 9, 0}});
  {
    auto t = Table::open(dir / "t", dbf::exclusive());
    std::string block;
    char row[64];
    for (int i = 0; i < 150000; ++i) { // 9 MB: several pieces
      std::snprintf(row, sizeof row, "%-50d%9d", i, i * 7);
      block += row;
    }
    t.appendRecords(block);
  }
  auto t = Table::open(dir / "t", dbf::shared());
  std::string scanned;
  t.scan(17, 149990, [&](std::uint32_t, std::string_view r) { scanned += r; });
  ASSERT_EQ(t.recordsBetween(17, 149990), 149974u);
  std::string read(t.recordsBetween(17, 149990) * 60, '?');
  EXPECT_EQ(t.readRecords(17, 149990, read.data()), 149974u);
  EXPECT_TRUE(read == scanned);
  EXPECT_EQ(t.recordsBetween(149990, 200000), 11u); // cut to the table
  EXPECT_EQ(t.recordsBetween(5, 4), 0u);
}
