/*
 * Checks key expressions, index files and the tables that maintain them against results worked out
 * separately, either written by hand or kept in standard containers. Expressions and conditions
 * are evaluated on records laid out as plain strings, and one test drives an index file directly.
 * The others change records through a table and then walk or seek through its controlling index,
 * which must already show every change. Entries are expected in order of key and then of record
 * number, deleted records included unless they are being hidden. The tests work in temporary
 * directories of their own, but the provider of standard indexes is shared by all tables, so the
 * test that sets it must clear it.
 */
#include "dbf/error.h"
#include "dbf/expr.h"
#include "dbf/ntx.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dbf::Table;
using testsupport::HideDeleted;
using testsupport::TempDir;

namespace {

// record() takes its values in this order. The three fields of the punch key are 8 characters
// each, which makes a key of 24.
const std::vector<dbf::FieldDef> kPunch = {
    {"codpersona", 'C', 8, 0}, {"fecha", 'D', 8, 0}, {"hora", 'C', 8, 0},
    {"importe", 'N', 10, 3},   {"nombre", 'C', 20, 0},
};
constexpr const char* kPunchKey = "asiste->codpersona+dtos(asiste->fecha)+asiste->hora";

std::vector<dbf::Field> punchFields() { return dbf::normalise(kPunch); }

// Lays out a record as the table stores it: a blank deletion mark, then each value cut or padded
// on the right to its field's width. Missing values become blanks, so {} gives an empty record.
// Numbers must come already aligned to the right, like "   -12.500" for a width of 10.
std::string record(const std::vector<dbf::Field>& fields, const std::vector<std::string>& values) {
  std::string r(" ");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string v = i < values.size() ? values[i] : "";
    v.resize(static_cast<std::size_t>(fields[i].width), ' ');
    r += v;
  }
  return r;
}


// The records of the table in the order of its controlling index.
std::vector<std::uint32_t> walk(Table& t) {
  std::vector<std::uint32_t> out;
  // The loop leaves the table at its end, so a caller that needs a current record must move again.
  for (t.goTop(); !t.eof(); t.skip()) out.push_back(t.recNo());
  return out;
}

std::vector<std::uint32_t> walkBackwards(Table& t) {
  std::vector<std::uint32_t> out;
  // Stepping back from the first record sets bof(), which ends the loop; the eof() test covers a
  // table with no record to stand on. The result is reversed so that it can be compared with the
  // same list as walk().
  for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1)) out.push_back(t.recNo());
  std::reverse(out.begin(), out.end());
  return out;
}

} // namespace

TEST(KeyExpression, BuildsFixedLengthKeys) {
  const auto fields = punchFields();
  // The name is split into two literals because the "a" would otherwise be read as another digit
  // of the \xF1 escape.
  const auto rec = record(fields, {"00000042", "20260105", "08:15:00", "   -12.500", "Pe\xF1" "a"});
  struct Case {
    const char* expression;
    std::string key;
  } cases[] = {
      {kPunchKey, "000000422026010508:15:00"},
      {"codpersona+dtos(fecha)+hora", "000000422026010508:15:00"},
      {"ASISTE->CODPERSONA", "00000042"},
      {"dtos(fecha)", "20260105"},
      {"upper(nombre)", "PE\xD1" "A                "},
      {"substr(hora, 1, 5)", "08:15"},
      {"left(codpersona, 3)+right(hora, 2)", "00000"},
      {"str(importe, 8, 1)", "   -12.5"},
      {"strzero(val(codpersona), 5)", "00042"},
  };
  // The size must be known from the expression alone and equal the length of the key produced. For
  // instance, left() gives "000" and right() gives "00", five characters in all, and upper(nombre)
  // keeps the field's 20. Fields resolve with or without an alias and in either case, while text()
  // returns the expression as it was written.
  for (const auto& c : cases) {
    dbf::KeyExpression k(c.expression, fields, {"asiste", "tasiste"});
    EXPECT_EQ(k.evaluate(rec), c.key) << c.expression;
    EXPECT_EQ(k.size(), static_cast<int>(c.key.size())) << c.expression;
    EXPECT_EQ(k.text(), c.expression);
  }
  // A blank date gives a blank key part, whoever wrote it.
  dbf::KeyExpression d("dtos(fecha)", fields, {"asiste"});
  // Eight zeros and eight blanks both stand for no date and must give the same key, or empty dates
  // would sort in two places.
  EXPECT_EQ(d.evaluate(record(fields, {"", "00000000"})), "        ");
  EXPECT_EQ(d.evaluate(record(fields, {})), "        ");
}

TEST(KeyExpression, RefusesWhatItCannotKey) {
  const auto fields = punchFields();
  // The cases fail for different reasons: an unknown alias or field, text joined to a number, a
  // function given the wrong type, broken syntax, an unknown function, nothing at all.
  // substr(hora, 7, 5) would read up to position 11 of an 8-character field.
  for (const char* bad : {"otra->hora", "nada", "hora+importe", "dtos(hora)", "val(importe)",
                          "hora+", "(hora", "hora)", "foo(hora)", "substr(hora, 7, 5)", ""}) {
    try {
      dbf::KeyExpression k(bad, fields, {"asiste"});
      ADD_FAILURE() << bad << " was accepted";
    } catch (const dbf::Error& e) {
      EXPECT_EQ(e.kind(), dbf::ErrorKind::InvalidArgument) << bad;
    }
  }
  // A memo field is refused as a key even when it is the whole expression.
  EXPECT_THROW(dbf::KeyExpression("m", dbf::normalise({{"m", 'M', 10, 0}}), {"t"}), dbf::Error);
}

TEST(KeyExpression, NumericKeysSortByValue) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> dist(-99999.0, 99999.0);
  std::vector<double> values = {0.0, -0.0, 0.001, -0.001, 1, -1, 10, -10, 99999.999, -99999.999};
  // Values are rounded to the three decimals that the key can hold. The range fits too: -99999.999
  // takes exactly 10 characters.
  for (int i = 0; i < 2000; ++i) values.push_back(std::round(dist(rng) * 1000) / 1000);
  std::vector<std::pair<std::string, double>> keyed;
  for (double v : values) keyed.emplace_back(dbf::encodeNumericKey(v, 10, 3), v);
  // Sorting goes by the encoded text first, so the loop below shows that byte order agrees with
  // numeric order, negative values included.
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t i = 1; i < keyed.size(); ++i)
    EXPECT_LE(keyed[i - 1].second, keyed[i].second) << keyed[i - 1].first << " " << keyed[i].first;
  // Both zeros must share one key, or a seek for 0 could miss a record holding -0.0.
  EXPECT_EQ(dbf::encodeNumericKey(-0.0, 10, 3), dbf::encodeNumericKey(0, 10, 3));
  EXPECT_EQ(dbf::encodeNumericKey(12.5, 10, 3), "000012.500");
}

TEST(Index, StaysEqualToASortedReferenceThroughRandomChanges) {
  TempDir dir;
  Table::create(dir / "asiste", kPunch);
  auto t = Table::open(dir / "asiste", dbf::exclusive());
  t.createIndex(dir / "iasiscod", kPunchKey);
  ASSERT_EQ(t.order(), 1);
  ASSERT_EQ(t.indexExpression(), kPunchKey);

  std::mt19937 rng(12345);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Holds the key of every record, deleted ones too, because deleting a record does not take its
  // entry out of the index.
  std::map<std::uint32_t, std::string> keys; // recno -> key
  std::set<std::uint32_t> deleted;
  // With only 60 codes and times on the quarter hour, codes repeat constantly and whole keys can
  // too. One date in ten is blank; the others are days 01 to 09 or 11 to 19 of January 2026.
  const auto randomKey = [&](std::string& code, std::string& date, std::string& hora) {
    char b[16];
    std::snprintf(b, sizeof b, "%08d", pick(60));
    code = b;
    date = pick(10) == 0 ? "" : "202601" + std::string(pick(3) ? "0" : "1") + std::to_string(1 + pick(9));
    std::snprintf(b, sizeof b, "%02d:%02d:00", pick(24), pick(4) * 15);
    hora = b;
  };
  // Changes the current record, so the table must already stand on recno; the number is used only
  // to file the key in the reference. A blank date enters the key as eight blanks, as dtos() gives
  // it.
  const auto write = [&](std::uint32_t recno) {
    std::string code, date, hora;
    randomKey(code, date, hora);
    t.setText("codpersona", code);
    t.setDate("fecha", date.empty() ? dbf::Date() : *dbf::Date::fromDtos(date));
    t.setText("hora", hora);
    keys[recno] = code + (date.empty() ? std::string(8, ' ') : date) + hora;
  };
  // Builds the order the index should have, by key and then by record number, leaving out deleted
  // records when hide is set.
  const auto expected = [&](bool hide) {
    std::vector<std::pair<std::string, std::uint32_t>> v;
    for (const auto& [r, k] : keys)
      if (!hide || !deleted.count(r)) v.emplace_back(k, r);
    std::sort(v.begin(), v.end());
    std::vector<std::uint32_t> out;
    for (const auto& e : v) out.push_back(e.second);
    return out;
  };
  const auto check = [&] {
    EXPECT_EQ(walk(t), expected(false));
    EXPECT_EQ(walkBackwards(t), expected(false));
    // Hiding lasts until the end of this lambda, so the two walks that expect deleted records have
    // to come before it.
    HideDeleted on(true);
    EXPECT_EQ(walk(t), expected(true));
  };

  for (int round = 0; round < 6; ++round) {
    for (int op = 0; op < 700; ++op) {
      // Of ten draws, five append, three rewrite a key, one deletes and one recalls. With no
      // records yet the draw is replaced by an append, so the choice of a record below never has
      // an empty range.
      const int what = keys.empty() ? 0 : pick(10);
      if (what < 5) {
        t.append();
        write(t.recNo());
      } else {
        const auto r = static_cast<std::uint32_t>(1 + pick(static_cast<int>(t.recCount())));
        t.go(r);
        if (what < 8) {
          write(r);
        } else if (what == 8) {
          t.deleteRecord();
          deleted.insert(r);
        } else {
          // The record may not be deleted at all; recalling it must then change nothing, just as
          // erasing an absent number leaves the set alone.
          t.recall();
          deleted.erase(r);
        }
      }
    }
    check();
    // Seeks, exact and by prefix, against the reference.
    for (int s = 0; s < 200; ++s) {
      std::string code, date, hora;
      randomKey(code, date, hora);
      const std::string full = code + (date.empty() ? std::string(8, ' ') : date) + hora;
      // The seven-character prefix spans up to ten codes: "0000004" matches 00000040 to 00000049,
      // and the seek must land on the lowest entry among them.
      for (const std::string& key : {full, code, code.substr(0, 7)}) {
        std::uint32_t want = 0;
        std::string best;
        // A plain scan finds the smallest pair of key and record number that starts with the
        // sought text, without relying on any order of the index.
        for (const auto& [r, k] : keys)
          if (k.compare(0, key.size(), key) == 0 && (want == 0 || std::make_pair(k, r) < std::make_pair(best, want))) {
            want = r;
            best = k;
          }
        EXPECT_EQ(t.seek(key), want != 0) << key;
        EXPECT_EQ(t.found(), want != 0);
        // A failed seek must leave the table at its end, not on some neighbouring record.
        if (want != 0) EXPECT_EQ(t.recNo(), want) << key;
        else EXPECT_TRUE(t.eof());
      }
    }
    if (round == 2) {
      // Packing renumbers the records; the index follows.
      t.pack();
      // The map runs in ascending record number, so survivors are numbered as pack() numbers them:
      // with record 2 of 3 deleted, 1 stays 1 and 3 becomes 2.
      std::map<std::uint32_t, std::string> renumbered;
      std::uint32_t n = 0;
      for (const auto& [r, k] : keys)
        if (!deleted.count(r)) renumbered[++n] = k;
      keys = renumbered;
      deleted.clear();
      check();
    }
  }
  t.close();

  // What reached the file is the same tree: a fresh open walks it alike.
  t = Table::open(dir / "asiste", dbf::exclusive());
  // A reopened table has no index attached until this call, and walk() needs it for the order.
  t.setIndexes({dir / "iasiscod"});
  EXPECT_EQ(walk(t), expected(false));
  dbf::NtxFile f(dir / "iasiscod.ntx", false);
  EXPECT_FALSE(f.header().dirty);
  // The entry count equals the number of records, those marked deleted included.
  EXPECT_EQ(f.entries().size(), keys.size());
}

TEST(NtxFile, InsertsAndRemovalsKeepTheTreeSorted) {
  TempDir dir;
  const auto path = dir / "i.ntx";
  // Starts from an empty tree of six-character keys, so that every page is made by insertions.
  dbf::NtxFile::build(path, "k", 6, 0, false, std::vector<dbf::NtxEntry>{});
  dbf::NtxFile f(path, true);
  std::mt19937 rng(3);
  std::set<std::pair<std::string, std::uint32_t>> reference;
  std::vector<std::pair<std::string, std::uint32_t>> live;
  const auto check = [&] {
    std::vector<std::pair<std::string, std::uint32_t>> got;
    for (const auto& e : f.entries()) got.emplace_back(e.key, e.recno);
    const std::vector<std::pair<std::string, std::uint32_t>> want(reference.begin(), reference.end());
    EXPECT_EQ(got, want);
  };
  for (int round = 0; round < 4; ++round) {
    // 3000 entries share 500 keys, about six records to a key, so the tree must keep equal keys in
    // order of record number.
    for (std::uint32_t i = 0; i < 3000; ++i) {
      char k[8];
      std::snprintf(k, sizeof k, "%06u", static_cast<unsigned>(rng() % 500));
      // Record numbers never repeat between rounds, the second one starting at 3001, so each pair
      // of key and number is unique and the set loses none.
      const auto e = std::make_pair(std::string(k), static_cast<std::uint32_t>(round) * 3000 + i + 1);
      f.insert(e.first, e.second);
      reference.insert(e);
      live.push_back(e);
    }
    check();
    // Remove most of them in random order, down to an empty tree at the end.
    std::shuffle(live.begin(), live.end(), rng);
    // A quarter stays for the next round to build on: the rounds peak at 3000, 3750, 3937 and 3984
    // entries, and leave 750, 937, 984 and finally none.
    const std::size_t keep = round == 3 ? 0 : live.size() / 4;
    while (live.size() > keep) {
      EXPECT_TRUE(f.remove(live.back().first, live.back().second));
      reference.erase(live.back());
      live.pop_back();
      // A check reads the whole tree, so it runs only when the number left is a multiple of 997,
      // and once more after the loop.
      if (live.size() % 997 == 0) check();
    }
    // Removing an entry that is not there must report false and leave the tree as it was.
    EXPECT_FALSE(f.remove("zzzzzz", 1));
    check();
  }
  dbf::NtxFile::Cursor c;
  // An empty tree has neither a first nor a last entry, and asking for one is an answer of false,
  // not an error.
  EXPECT_FALSE(f.first(c));
  EXPECT_FALSE(f.last(c));
  f.flush();
  EXPECT_FALSE(dbf::NtxFile::readHeader(path).dirty);
  // Freed pages are reused: the file did not grow past what the peak needed.
  const auto size = fs::file_size(path);
  // 1000 entries need far less room than the peak of 3984, so pages freed by the removals must be
  // enough. The flush before the size comparison brings the new pages to the file.
  for (std::uint32_t i = 1; i <= 1000; ++i) f.insert("abcdef", i);
  f.flush();
  EXPECT_EQ(fs::file_size(path), size);
}

TEST(Index, HandlesLargeTreesAndEmptiesOut) {
  TempDir dir;
  // Keys of 40 characters leave room for fewer entries on a page, so 6000 of them make a deeper
  // tree than short keys would.
  Table::create(dir / "t", {{"k", 'C', 40, 0}});
  auto t = Table::open(dir / "t", dbf::exclusive());
  t.createIndex(dir / "ik", "k");
  std::mt19937 rng(99);
  std::vector<std::string> values;
  for (int i = 0; i < 6000; ++i) {
    values.push_back(std::to_string(rng() % 100000));
    t.append();
    t.setText("k", values.back());
  }
  // The file is read below through a second object, which sees only what has been written out.
  t.flush();
  dbf::NtxFile f(dir / "ik.ntx", false);
  EXPECT_EQ(f.entries().size(), 6000u);
  // Change every key, then blank them all out one by one in random order.
  std::vector<std::uint32_t> order(6000);
  for (std::uint32_t i = 0; i < 6000; ++i) order[i] = i + 1;
  // Shuffled, the changes take entries out all over the tree while the new "z" keys gather at its
  // upper end.
  std::shuffle(order.begin(), order.end(), rng);
  for (auto r : order) {
    t.go(r);
    t.setText("k", "z" + std::to_string(r));
  }
  std::vector<std::string> sorted;
  for (std::uint32_t r = 1; r <= 6000; ++r) sorted.push_back("z" + std::to_string(r));
  // The order is that of text, so "z10" comes before "z2". No two keys are equal, which leaves
  // only one correct sequence.
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> seen;
  // text() returns the value padded to 40 characters; it is cut at the first blank to compare with
  // the plain strings.
  for (t.goTop(); !t.eof(); t.skip()) seen.push_back(t.text("k").substr(0, t.text("k").find(' ')));
  EXPECT_EQ(seen, sorted);
  // Emptying the table must empty the index too and leave it usable: the append that follows has
  // to be found through it.
  t.zap();
  EXPECT_TRUE(walk(t).empty());
  EXPECT_FALSE(t.seek("z1"));
  t.append();
  t.setText("k", "solo");
  EXPECT_TRUE(t.seek("solo"));
}

TEST(Index, UniqueKeepsTheLowestRecordOfEachKey) {
  TempDir dir;
  Table::create(dir / "asiste", kPunch);
  auto t = Table::open(dir / "asiste", dbf::exclusive());
  const char* codes[] = {"00000002", "00000001", "00000002", "00000003", "00000001", "00000002"};
  for (const char* c : codes) {
    t.append();
    t.setText("codpersona", c);
    t.setText("hora", "08:00:00");
  }
  t.createIndex(dir / "ihju", "asiste->codpersona+dtos(asiste->fecha)+hora", true);
  // Code 1 is on records 2 and 5, code 2 on records 1, 3 and 6, and code 3 on record 4 alone. The
  // lowest of each, in key order, gives 2, 1, 4.
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{2, 1, 4}));
  EXPECT_TRUE(dbf::NtxFile::readHeader(dir / "ihju.ntx").unique);
  // A later append of a key the index holds is not entered again.
  t.append();
  t.setText("codpersona", "00000003");
  t.setText("hora", "08:00:00");
  t.append();
  t.setText("codpersona", "00000004");
  t.setText("hora", "08:00:00");
  // Record 7 repeats the key of record 4 and stays out, while record 8 brings a new key and comes
  // last.
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{2, 1, 4, 8}));
}

TEST(Index, NumericKeysWithNegativeAndDecimalValues) {
  TempDir dir;
  Table::create(dir / "n", {{"v", 'N', 10, 3}, {"c", 'C', 8, 0}});
  auto t = Table::open(dir / "n", dbf::exclusive());
  const std::vector<double> values = {3.5, -2.25, 0, -100.125, 99999.999, -0.001, 12, 0.001, -99999.999};
  for (double v : values) {
    t.append();
    t.setNumber("v", v);
  }
  t.createIndex(dir / "iv", "v");
  std::vector<double> seen;
  for (t.goTop(); !t.eof(); t.skip()) seen.push_back(t.number("v"));
  auto sorted = values;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(seen, sorted);
  // The number sought has to be encoded as the index encodes its keys, negative sign included, for
  // the entry to be found.
  EXPECT_TRUE(t.seek(-2.25));
  EXPECT_EQ(t.number("v"), -2.25);
  EXPECT_FALSE(t.seek(7.0));
  // A soft seek still returns false for a missing key but stops at the next higher one, here 12,
  // instead of at the end.
  EXPECT_TRUE(t.seek(7.0, /*soft=*/true) == false && !t.eof() && t.number("v") == 12);

  // val() of a text code sorts the codes by value, not as text.
  for (const char* code : {"10", "9", "-3", "100", "  42", "7abc"}) {
    t.append();
    t.setText("c", code);
  }
  t.createIndex(dir / "inc", "val(n->c)");
  std::vector<std::string> codes;
  for (t.goTop(); !t.eof(); t.skip())
    if (!t.isBlank("c")) codes.push_back(t.text("c"));
  // "7abc" counts as 7, from its leading digits, and so falls between -3 and 9. The leading blanks
  // of "  42" do not matter.
  EXPECT_EQ(codes, (std::vector<std::string>{"-3      ", "7abc    ", "9       ", "10      ", "  42    ", "100     "}));
}

TEST(Index, AnIndexOfAnotherTableIsRefused) {
  TempDir dir;
  Table::create(dir / "asiste", kPunch);
  // Has every field the key names, but a code of 4 characters makes the key 20 long where the
  // index holds 24. The third table lacks the fields altogether.
  Table::create(dir / "otra", {{"codpersona", 'C', 4, 0}, {"fecha", 'D', 8, 0}, {"hora", 'C', 8, 0}});
  Table::create(dir / "tercera", {{"x", 'C', 4, 0}});
  {
    auto t = Table::open(dir / "asiste", dbf::exclusive());
    t.createIndex(dir / "iasiscod", kPunchKey);
  }
  // The work copy opened under the table's alias takes the index.
  fs::copy_file(dir / "asiste.dbf", dir / "tasiste.dbf");
  // The key names its fields through asiste->, so the copy can use the index only when opened
  // under that alias.
  auto w = Table::open(dir / "tasiste", dbf::exclusive("asiste"));
  EXPECT_NO_THROW(w.setIndexes({dir / "iasiscod"}));
  w.close();

  // The last pair is the same copy under its own name: its fields fit, but the alias in the key no
  // longer resolves.
  for (const auto& [table, alias] : {std::pair{"otra", "asiste"}, std::pair{"tercera", "asiste"}, std::pair{"tasiste", "tasiste"}}) {
    auto o = Table::open(dir / table, dbf::exclusive(alias));
    try {
      o.setIndexes({dir / "iasiscod"});
      ADD_FAILURE() << table << " took the index";
    } catch (const dbf::Error& e) {
      EXPECT_EQ(e.kind(), dbf::ErrorKind::BadFile) << e.what();
      EXPECT_NE(std::string(e.what()).find("iasiscod.ntx"), std::string::npos) << e.what();
    }
  }
}

TEST(Index, AnIndexLeftHalfUpdatedIsRebuiltOnOpen) {
  TempDir dir;
  Table::create(dir / "asiste", kPunch);
  {
    auto t = Table::open(dir / "asiste", dbf::exclusive());
    t.createIndex(dir / "iasiscod", kPunchKey);
    for (int i = 0; i < 500; ++i) {
      // The remainder is taken before the sum, so i = 1 gives 100919. The 500 codes are all
      // different and arrive out of order.
      t.append();
      t.setText("codpersona", std::to_string(100000 + i * 7919 % 1000));
    }
  }
  const pid_t child = fork();
  if (child == 0) {
    // Records written, index pages only partly: the process dies mid-update.
    auto t = Table::open(dir / "asiste", dbf::exclusive());
    t.setIndexes({dir / "iasiscod"});
    for (int i = 0; i < 3000; ++i) {
      t.append();
      t.setText("codpersona", "x" + std::to_string(i));
      t.setText("hora", std::to_string(i % 60));
    }
    t.flush();
    for (std::uint32_t i = 0; i < 3000; ++i) {
      // The first 500 records were there before, so the child's own begin at 501. Their keys
      // change after the last flush(), which leaves the index behind the table.
      t.go(501 + i);
      t.setText("codpersona", "k" + std::to_string(i));
    }
    t.goTop(); // the last record reaches the file
    // _exit() runs no destructors, so the table is never closed and nothing gets to mark the index
    // as complete.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The mark has to be in the file itself, since it is all that tells the next program to open the
  // index that its entries cannot be relied on.
  EXPECT_TRUE(dbf::NtxFile::readHeader(dir / "iasiscod.ntx").dirty);

  auto t = Table::open(dir / "asiste", dbf::exclusive());
  ASSERT_EQ(t.recCount(), 3500u);
  // Attaching the index is what rebuilds it from the table, and the mark is gone by the time the
  // call returns.
  t.setIndexes({dir / "iasiscod"});
  EXPECT_FALSE(dbf::NtxFile::readHeader(dir / "iasiscod.ntx").dirty);
  for (int i = 0; i < 3000; ++i) {
    const std::string code = "k" + std::to_string(i);
    // "k1" is also the start of "k10" and "k100", but the blank that pads the shorter code sorts
    // below any digit, so the seek lands on its own record, 502.
    ASSERT_TRUE(t.seek(code)) << code;
    EXPECT_EQ(t.recNo(), static_cast<std::uint32_t>(501 + i));
  }
  EXPECT_EQ(walk(t).size(), 3500u);
}

TEST(Index, StandardIndexesAreKeptCurrentWhateverTheWindowAttached) {
  TempDir dir;
  // Tells the engine which indexes belong to a table, by file name: the alias for their keys, then
  // each index with its expression and whether it is unique. Other tables get no standard indexes.
  dbf::setStandardIndexProvider([](std::string_view file) -> std::optional<dbf::StandardIndexes> {
    if (file != "personal") return std::nullopt;
    return dbf::StandardIndexes{"personal", {{"icodpers", "personal->codperson", false},
                                             {"idocpers", "personal->dniperson", false}}};
  });
  Table::create(dir / "personal", {{"codperson", 'C', 8, 0}, {"dniperson", 'C', 9, 0}});
  {
    auto t = Table::open(dir / "personal", dbf::exclusive());
    t.createIndex(dir / "icodpers", "personal->codperson");
    t.createIndex(dir / "idocpers", "personal->dniperson");
  }
  {
    // An editor that attaches only the code index adds a person...
    auto t = Table::open(dir / "personal");
    t.setIndexes({dir / "icodpers"});
    t.append();
    t.setText("codperson", "00000007");
    t.setText("dniperson", "41234567");
    // Only the attached index is counted, although the other one is being kept current as well.
    EXPECT_EQ(t.indexCount(), 1);
    // The second person is added with no index attached at all, and still has to reach both files.
    t.closeIndexes();
    t.append();
    t.setText("codperson", "00000008");
    t.setText("dniperson", "09876543");
  }
  // ...and a later lookup by DNI finds both.
  auto t = Table::open(dir / "personal", dbf::shared());
  t.setIndexes({dir / "idocpers"});
  EXPECT_TRUE(t.seek("41234567"));
  EXPECT_EQ(t.text("codperson"), "00000007");
  EXPECT_TRUE(t.seek("09876543"));
  // The provider belongs to no table and would stay in force for later tests if it were not
  // cleared.
  dbf::setStandardIndexProvider({});
}

// The = operator compares text only as far as its right-hand side goes, so '08:00' = '08' holds,
// while == wants the whole value. Operators work in either case, and text may stand in single or
// double quotes.
TEST(Condition, ComparesAsXbaseDoes) {
  const auto fields = dbf::normalise({{"thorario", 'C', 1, 0}, {"ingreso1", 'C', 5, 0},
                                      {"n", 'N', 4, 0}, {"activo", 'L', 1, 0}});
  const auto rec = record(fields, {"N", "08:00", "  12", "T"});
  struct Case {
    const char* condition;
    bool result;
  } cases[] = {
      {"thorario = 'N'", true},           {"horario->thorario == \"N\"", true},
      {"thorario != 'N'", false},          {"thorario <> 'V'", true},
      {"ingreso1 = '08'", true},           {"ingreso1 == '08'", false},
      {"n = 12", true},                    {"n # 12", false},
      {"activo", true},                    {".not. activo", false},
      {"thorario = 'V' .or. n = 12", true}, {"thorario = 'N' .and. (n = 1 .or. activo)", true},
      {"(ingreso1) = '08:00' .AND. !activo", false},
  };
  for (const auto& c : cases) {
    dbf::Condition cond(c.condition, fields, {"horario"});
    EXPECT_EQ(cond.evaluate(rec), c.result) << c.condition;
  }
  // A text field alone is no condition, text does not compare with a number, .and. needs a
  // right-hand side, and otra is not an alias of this table.
  for (const char* bad : {"thorario", "thorario = 3", "thorario = 'N' .and.", "otra->n = 1"})
    EXPECT_THROW(dbf::Condition(bad, fields, {"horario"}), dbf::Error) << bad;
}

TEST(Index, AConditionalIndexHoldsOnlyTheRecordsMeetingIt) {
  TempDir dir;
  Table::create(dir / "horario", {{"codhorario", 'C', 2, 0}, {"thorario", 'C', 1, 0}, {"ingreso1", 'C', 5, 0}});
  auto t = Table::open(dir / "horario", dbf::exclusive());
  const std::vector<std::array<const char*, 3>> rows = {
      {"01", "N", "08:00"}, {"02", "V", "07:00"}, {"03", "N", "06:00"}, {"04", "V", "08:00"}};
  for (const auto& r : rows) {
    t.append();
    t.setText("codhorario", r[0]);
    t.setText("thorario", r[1]);
    t.setText("ingreso1", r[2]);
  }
  t.createIndex(dir / "iingres", "ingreso1", false, "thorario = 'N'");
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{3, 1}));
  // Record 4 has the same hour but is of type V, so it has no entry and the seek can only find
  // record 1.
  EXPECT_TRUE(t.seek("08:00"));
  EXPECT_EQ(t.recNo(), 1u);
  // A record that comes to meet the condition enters; one that stops leaves.
  t.go(4);
  t.setText("thorario", "N");
  t.go(3);
  t.setText("thorario", "V");
  // Record 4 has entered and record 3 has left. The two that remain share the key 08:00 and so
  // stand by record number.
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{1, 4}));
  t.close();
  // The condition is kept in the index file, so reopening by path alone is enough for later
  // appends to be filtered.
  EXPECT_EQ(dbf::NtxFile::readHeader(dir / "iingres.ntx").condition, "thorario = 'N'");
  t = Table::open(dir / "horario", dbf::exclusive());
  t.setIndexes({dir / "iingres"});
  t.append();
  t.setText("thorario", "N");
  t.setText("ingreso1", "05:00");
  t.append();
  t.setText("thorario", "V");
  t.setText("ingreso1", "04:00");
  // Record 5 comes first with 05:00. Record 6 would sort before it with 04:00 but does not meet
  // the condition.
  EXPECT_EQ(walk(t), (std::vector<std::uint32_t>{5, 1, 4}));
}

TEST(Index, AnExactSeekMatchesTheWholeKeyOnly) {
  TempDir dir;
  Table::create(dir / "horario", {{"codhorario", 'C', 2, 0}});
  auto t = Table::open(dir / "horario", dbf::exclusive());
  for (const char* code : {"D1", "Ñ", "10"}) {
    t.append();
    t.setText("codhorario", code);
  }
  t.createIndex(dir / "icodhora", "codhorario");
  EXPECT_TRUE(t.seek("D")); // a prefix seek finds the longer code
  // Trailing blanks make no difference, so "Ñ" and "Ñ " find the same record. "D" and "1" only
  // begin longer codes, "D1X" is longer than the key, and an empty text matches no record; each of
  // these must end at eof() with found() false.
  for (const auto& [key, recno] : std::vector<std::pair<const char*, std::uint32_t>>{
           {"D1", 1}, {"Ñ", 2}, {"Ñ ", 2}, {"10", 3}, {"D", 0}, {"1", 0}, {"D1X", 0}, {"", 0}}) {
    EXPECT_EQ(t.seekExact(key), recno != 0) << key;
    EXPECT_EQ(t.found(), recno != 0) << key;
    if (recno != 0)
      EXPECT_EQ(t.recNo(), recno) << key;
    else
      EXPECT_TRUE(t.eof()) << key;
  }
}
