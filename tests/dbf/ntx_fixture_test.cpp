// Index files laid out by hand from the published layout of the format
// (tests/fixtures/make_ntx_fixtures.py), not by this engine: its reader must
// find in them what their maker put there, and an index it builds itself
// over the same table must walk the same way.

#include "dbf/ntx.h"
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;
using dbf::Table;

namespace {

const fs::path kFixtures = VELMORA_FIXTURES;

struct Fixture {
  const char* table;
  const char* index;
  const char* expression;
  int keySize;
  int decimals;
  int levels;                       // of the tree: 1, a root that is a leaf
  std::vector<std::uint32_t> order; // the records in key order, as the maker wrote them
};

const Fixture kIndexes[] = {
    {"personas", "pcodigo", "CODIGO", 5, 0, 1, {2, 4, 6, 7, 1, 5, 3}},
    {"personas", "psaldo", "SALDO", 8, 2, 1, {5, 2, 3, 4, 6, 1, 7}},
    {"bitacora", "bcodfec", "CODIGO+DTOS(FECHA)+NOTA", 100, 0, 2, {5,  2,  3,  4,  7, 12, 18, 8,  10, 16,
                                                                   13, 17, 19, 14, 9, 1,  15, 11, 6,  20}},
};

// The fixtures are copied: nothing a test does may change them.
class NtxFixtures : public ::testing::Test {
protected:
  testsupport::TempDir dir;

  void SetUp() override {
    for (const char* name : {"personas.dbf", "pcodigo.ntx", "psaldo.ntx", "bitacora.dbf", "bcodfec.ntx"})
      fs::copy_file(kFixtures / name, dir / name);
  }

  Table open(const Fixture& f) {
    Table t = Table::open(dir / (std::string(f.table) + ".dbf"), dbf::exclusive());
    t.setIndexes({dir / f.index});
    return t;
  }
};

std::vector<std::uint32_t> walk(Table& t) {
  std::vector<std::uint32_t> out;
  for (t.goTop(); !t.eof(); t.skip()) out.push_back(t.recNo());
  return out;
}

std::vector<std::uint32_t> walkBackwards(Table& t) {
  std::vector<std::uint32_t> out;
  for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1)) out.push_back(t.recNo());
  std::reverse(out.begin(), out.end());
  return out;
}

} // namespace

TEST_F(NtxFixtures, HeadersReadAsTheirMakerWroteThem) {
  for (const Fixture& f : kIndexes) {
    SCOPED_TRACE(f.index);
    const dbf::NtxHeader h = dbf::NtxFile::readHeader(dir / (std::string(f.index) + ".ntx"));
    EXPECT_EQ(h.expression, f.expression);
    EXPECT_EQ(h.keySize, f.keySize);
    EXPECT_EQ(h.decimals, f.decimals);
    EXPECT_EQ(h.maxItems, dbf::NtxFile::maxItemsFor(f.keySize));
    EXPECT_FALSE(h.unique);
    EXPECT_FALSE(h.dirty);
    // The two-level tree's root is its last page, after the leaves.
    EXPECT_EQ(h.root, f.levels == 1 ? 1024u : 4u * 1024u);
  }
}

TEST_F(NtxFixtures, WalksBothWaysInTheMakersOrderAndHoldsEveryRecordsKey) {
  for (const Fixture& f : kIndexes) {
    SCOPED_TRACE(f.index);
    Table t = open(f);
    EXPECT_EQ(t.indexExpression(), f.expression);
    EXPECT_EQ(walk(t), f.order);
    EXPECT_EQ(walkBackwards(t), f.order);
    // The engine's own key of each record is the key the file holds for it.
    EXPECT_EQ(t.check(), std::vector<std::string>{});
  }
}

TEST_F(NtxFixtures, SeeksFindWhatTheFilesHold) {
  struct Seek {
    const char* index;
    const char* key; // text; empty for the number
    double number;
    bool soft;
    bool found;
    std::uint32_t recno; // 0: the end of the file
  };
  const Seek seeks[] = {
      {"pcodigo", "00007", 0, false, true, 2}, // equal keys: the lowest record first
      {"pcodigo", "0004", 0, false, true, 7},  // a key's beginning
      {"pcodigo", "00310", 0, false, true, 3}, // the last key
      {"pcodigo", "00008", 0, false, false, 0},
      {"pcodigo", "00008", 0, true, false, 6}, // soft: the next greater key
      {"pcodigo", "00400", 0, true, false, 0}, // nothing greater
      {"psaldo", "", -120, false, true, 5},
      {"psaldo", "", -3.25, false, true, 2},
      {"psaldo", "", 0, false, true, 3},
      {"psaldo", "", 45, false, true, 4},
      {"psaldo", "", 9999.99, false, true, 7},
      {"psaldo", "", 50, false, false, 0},
      {"psaldo", "", -50, true, false, 2},             // between -120 and -3.25
      {"bcodfec", "000011201110", 0, false, true, 18}, // a key of the root
      {"bcodfec", "000022201109", 0, false, true, 14}, // the root's other key
      {"bcodfec", "000022", 0, false, true, 16},       // the first of the middle leaf
      {"bcodfec", "000033", 0, false, true, 1},
      {"bcodfec", "000044", 0, false, true, 11},
      {"bcodfec", "000022201110", 0, false, false, 0},
      {"bcodfec", "000012", 0, true, false, 16},
      {"bcodfec", "000055", 0, true, false, 0},
  };
  for (const Seek& s : seeks) {
    SCOPED_TRACE(std::string(s.index) + " " + (*s.key ? s.key : std::to_string(s.number)));
    const Fixture& f = *std::find_if(std::begin(kIndexes), std::end(kIndexes),
                                     [&](const Fixture& x) { return std::string(x.index) == s.index; });
    Table t = open(f);
    const bool found = *s.key ? t.seek(s.key, s.soft) : t.seek(s.number, s.soft);
    EXPECT_EQ(found, s.found);
    if (s.recno == 0) {
      EXPECT_TRUE(t.eof());
    } else {
      ASSERT_FALSE(t.eof());
      EXPECT_EQ(t.recNo(), s.recno);
    }
  }
}

TEST_F(NtxFixtures, AnIndexTheEngineBuildsOverTheSameTableWalksTheSame) {
  for (const Fixture& f : kIndexes) {
    SCOPED_TRACE(f.index);
    Table t = Table::open(dir / (std::string(f.table) + ".dbf"), dbf::exclusive());
    const fs::path own = dir / (std::string(f.index) + "_propio.ntx");
    t.createIndex(own, f.expression);
    EXPECT_EQ(walk(t), f.order);
    const dbf::NtxHeader h = dbf::NtxFile::readHeader(own);
    EXPECT_EQ(h.keySize, f.keySize);
    EXPECT_EQ(h.decimals, f.decimals);
    t.close();

    dbf::NtxFile made(dir / (std::string(f.index) + ".ntx"), false);
    dbf::NtxFile built(own, false);
    const auto a = made.entries();
    const auto b = built.entries();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].key, b[i].key) << i;
      EXPECT_EQ(a[i].recno, b[i].recno) << i;
    }
  }
}
