// Our .ntx index files against Perl's XBase, which reads them with code of
// its own (interop/xbase_ntx_dump.pl prints what it walks). For every standard
// index of the schema, and for numeric keys, XBase has to find exactly the
// entries, in exactly the order, that the values we wrote call for.
//
// The expected keys are put together here from those values (field bytes as
// Windows-1252, dates as yyyymmdd, numbers by value), never read back from
// the engine, and sorted by key bytes then record number as the format wants.

#include "datastore/schema.h"
#include "dbf/date.h"
#include "dbf/table.h"
#include "support/hex.h"
#include "support/hide_deleted.h"
#include "support/run.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testsupport::hex;
using testsupport::unhex;

// --- bytes --------------------------------------------------------------------



std::uint32_t toRecno(const std::string& s) {
  std::uint32_t v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size())
    throw std::runtime_error("not a record number: " + s);
  return v;
}

// The Windows-1252 bytes of text written with ASCII and Latin-1 letters only,
// which keep their code points there; the pools below hold nothing else.
std::string cp1252(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(utf8[i]);
      continue;
    }
    if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
      if (cp >= 0xA0) {
        out.push_back(static_cast<char>(cp));
        continue;
      }
    }
    throw std::invalid_argument("not Latin-1 text: " + std::string(utf8));
  }
  return out;
}

std::string utf8(std::string_view latin1) {
  std::string out;
  for (const char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0u | (c >> 6)));
      out.push_back(static_cast<char>(0x80u | (c & 0x3Fu)));
    }
  }
  return out;
}

std::string padTo(std::string s, int width) {
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

std::string rtrim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Deterministic everywhere, unlike the standard distributions.
class Rng {
public:
  explicit Rng(std::string_view seed) {
    for (const char c : seed) state_ = (state_ ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  }
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  bool percent(unsigned p) { return next() % 100 < p; }

private:
  std::uint64_t state_ = 0xCBF29CE484222325ull;
};

// --- what XBase sees ------------------------------------------------------------

struct Entry {
  std::string key; // bytes, or for a numeric walk the number as text
  std::uint32_t recno = 0;
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct SeekResult {
  std::string prefix;
  std::optional<Entry> found;
};

struct XBaseView {
  int keyLength = 0;
  int decimals = 0;
  bool unique = false;
  std::vector<Entry> entries;
  std::vector<SeekResult> seeks;
};

XBaseView walkWithXBase(const fs::path& ntx, bool numeric, const std::vector<std::string>& prefixes = {}) {
  std::vector<std::string> argv{"perl", (fs::path(VELMORA_TEST_DIR) / "interop" / "xbase_ntx_dump.pl").string()};
  if (numeric) argv.push_back("--numeric");
  argv.push_back(ntx.string());
  for (const auto& p : prefixes) argv.push_back(hex(p));
  const auto r = testsupport::run(argv);
  if (r.exitCode != 0) throw std::runtime_error("XBase could not read " + ntx.string() + ": " + r.err);

  const auto key = [&](const std::string& word) { return numeric ? word : unhex(word); };
  XBaseView v;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    const std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.size() == 4 && w[0] == "header") {
      v.keyLength = std::stoi(w[1]);
      v.decimals = std::stoi(w[2]);
      v.unique = w[3] == "1";
    } else if (w.size() == 3 && w[0] == "entry") {
      v.entries.push_back({key(w[1]), toRecno(w[2])});
    } else if (w.size() == 3 && w[0] == "seek" && w[2] == "-") {
      v.seeks.push_back({unhex(w[1]), std::nullopt});
    } else if (w.size() == 4 && w[0] == "seek") {
      v.seeks.push_back({unhex(w[1]), Entry{key(w[2]), toRecno(w[3])}});
    } else {
      throw std::runtime_error("unexpected line from XBase: " + line);
    }
  }
  return v;
}

std::string show(const Entry& e, bool numeric) {
  return "(" + (numeric ? e.key : hex(e.key)) + ", " + std::to_string(e.recno) + ")";
}

// Where two walks part, or "" when they agree; a whole walk of thousands of
// entries would drown the one that matters.
std::string firstDifference(const std::vector<Entry>& seen, const std::vector<Entry>& expected,
                            bool numeric = false) {
  const std::size_t n = std::min(seen.size(), expected.size());
  for (std::size_t i = 0; i < n; ++i)
    if (!(seen[i] == expected[i]))
      return "entry " + std::to_string(i) + ": seen " + show(seen[i], numeric) + ", expected " +
             show(expected[i], numeric);
  if (seen.size() != expected.size())
    return "seen " + std::to_string(seen.size()) + " entries, expected " + std::to_string(expected.size());
  return {};
}

std::vector<std::uint32_t> recnos(const std::vector<Entry>& entries) {
  std::vector<std::uint32_t> out;
  for (const auto& e : entries) out.push_back(e.recno);
  return out;
}

// Record numbers in the table's current order, from the top.
std::vector<std::uint32_t> ourWalk(dbf::Table& t) {
  std::vector<std::uint32_t> out;
  t.goTop();
  while (!t.eof() && out.size() <= t.recCount()) {
    out.push_back(t.recNo());
    t.skip();
  }
  return out;
}

// --- the index file, read by hand -------------------------------------------------

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
  return v;
}

// Pages from the root down to the leftmost leaf.
int levels(const fs::path& ntx) {
  const std::string b = fileBytes(ntx);
  std::uint32_t page = le(b, 4, 4);
  int n = 0;
  while (page != 0 && n < 64) {
    ++n;
    const std::uint32_t firstEntry = le(b, page + 2, 2);
    page = le(b, page + firstEntry, 4);
  }
  return n;
}

std::uint32_t freeList(const fs::path& ntx) {
  std::string head(12, '\0');
  std::ifstream(ntx, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
  return le(head, 8, 4);
}

// --- the key of a standard index, worked out from the field bytes ---------------

struct KeyField {
  std::string name; // as stored: upper case, at most ten characters
  char type = 'C';
  int width = 0;
};

struct Term {
  KeyField field;
  bool dtos = false;
};

std::string storedName(std::string_view name) {
  std::string out(name.substr(0, 10));
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

KeyField keyField(const datastore::TableDef& def, std::string_view ref) {
  const auto arrow = ref.find("->");
  const std::string name = storedName(arrow == std::string_view::npos ? ref : ref.substr(arrow + 2));
  for (const auto& f : def.fields)
    if (storedName(f.name) == name)
      return {name, static_cast<char>(std::toupper(static_cast<unsigned char>(f.type))), f.width};
  throw std::runtime_error("no field " + name + " in " + std::string(def.file));
}

// The standard keys join fields and dtos() of date fields with "+"; anything
// else would need its own reckoning here.
std::vector<Term> termsOf(const datastore::TableDef& def, std::string_view expression) {
  std::vector<Term> out;
  std::string text;
  for (const char c : expression)
    if (c != ' ') text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t plus = std::min(text.find('+', from), text.size());
    const std::string_view term = std::string_view(text).substr(from, plus - from);
    if (term.starts_with("dtos(") && term.ends_with(")")) {
      const KeyField f = keyField(def, term.substr(5, term.size() - 6));
      if (f.type != 'D') throw std::runtime_error("dtos() of a field that is not a date: " + text);
      out.push_back({f, true});
    } else if (term.find('(') == std::string_view::npos) {
      out.push_back({keyField(def, term), false});
    } else {
      throw std::runtime_error("key expression this test cannot work out: " + text);
    }
    from = plus + 1;
  }
  return out;
}

// The key fields of a record, by stored name, as the bytes we meant to store.
struct Row {
  std::map<std::string, std::string> values;
  bool deleted = false;
};

struct Subject {
  const datastore::TableDef* table = nullptr;
  const datastore::IndexDef* index = nullptr;
  std::vector<Term> terms;
  std::vector<KeyField> fields; // each key field once

  std::string keyOf(const Row& r) const {
    std::string key;
    for (const auto& t : terms) {
      const std::string& v = r.values.at(t.field.name);
      // A date stored as zeros, as some writers leave an empty one, is the
      // empty date: its dtos() is blank like that of a blank date.
      key += t.dtos && v == "00000000" ? std::string(8, ' ') : v;
    }
    return key;
  }

  std::size_t keySize() const {
    std::size_t n = 0;
    for (const auto& t : terms) n += static_cast<std::size_t>(t.field.width);
    return n;
  }

  // A fresh sort of every record's key, deleted records included.
  std::vector<Entry> expected(const std::vector<Row>& rows) const {
    std::vector<Entry> out;
    for (std::size_t i = 0; i < rows.size(); ++i) out.push_back({keyOf(rows[i]), static_cast<std::uint32_t>(i + 1)});
    // std::string compares its bytes as unsigned, as the index does.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
      return a.key != b.key ? a.key < b.key : a.recno < b.recno;
    });
    if (index->unique)
      out.erase(std::unique(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key == b.key; }),
                out.end());
    return out;
  }
};

// --- values ---------------------------------------------------------------------

std::vector<std::string> datePool() {
  std::vector<std::string> out{std::string(8, ' '), "00000000"};
  for (const int y : {1999, 2000, 2023, 2024})
    for (const int m : {1, 2, 9, 10, 12})
      for (const int d : {1, 9, 10, 28}) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
        out.emplace_back(buf);
      }
  return out;
}

std::vector<std::string> timePool(int width) {
  std::vector<std::string> out{padTo("", width), padTo("8:05", width), padTo("08:05", width)};
  for (const char* h : {"06", "07", "08", "13", "17", "22"})
    for (const char* m : {"00", "05", "30", "59"})
      for (const char* s : {"00", "30"}) out.push_back(padTo(std::string(h) + ":" + m + ":" + s, width));
  return out;
}

// Surnames and given names in both cases, with and without their accents.
std::vector<std::string> namePool(int width) {
  std::vector<std::string> out{padTo("", width), padTo(cp1252(" Espacio Inicial"), width)};
  for (const char* surname : {"Álvarez", "Alvarez", "Núñez", "Nuñez", "Peña", "Pena", "Ibáñez", "Muñoz",
                              "Zúñiga", "Öztürk", "de la Cruz", "O'Brien", "López", "lópez", "ÑANDÚ"})
    for (const char* given : {"José", "Jose", "María", "Ángel", "Iñaki", "Zoë", "luis", "ana"})
      out.push_back(padTo(cp1252(std::string(surname) + ", " + given).substr(0, static_cast<std::size_t>(width)), width));
  return out;
}

// Codes as operators type them: zero-filled, short, with a leading blank,
// with letters on either side of ASCII, and blank.
std::vector<std::string> codePool(int width) {
  const auto w = static_cast<std::size_t>(width);
  const int digits = std::min(width, 9);
  long modulus = 1;
  for (int i = 0; i < digits; ++i) modulus *= 10;
  const char* letters[] = {"A", "a", "Ñ", "ñ", "Z", "É", "0"};
  std::vector<std::string> out{padTo("", width)};
  for (int k = 1; k <= 60; ++k) {
    std::string s;
    switch (k % 5) {
    case 0:
    case 1: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%0*ld", digits, (k * 7919L) % modulus);
      s = buf;
      break;
    }
    case 2: s = std::to_string(k); break;
    case 3: s = " " + std::to_string(k); break;
    default: s = cp1252(letters[k % 7]) + std::to_string(k); break;
    }
    out.push_back(padTo(s.substr(0, std::min(w, s.size())), width));
  }
  return out;
}

std::vector<std::string> poolFor(const KeyField& f) {
  if (f.type == 'D') return datePool();
  if (f.name.starts_with("HORA")) return timePool(f.width);
  if (f.width >= 20) return namePool(f.width);
  return codePool(f.width);
}

// Stores the bytes a value stands for, each kind the way the program would.
void put(dbf::Table& t, const KeyField& f, const std::string& bytes, Rng& rng) {
  if (f.type != 'D') {
    t.setText(f.name, utf8(rtrim(bytes))); // the table pads it back
  } else if (bytes == "00000000") {
    t.setRaw(f.name, bytes);
  } else if (bytes == std::string(8, ' ')) {
    if (rng.percent(50)) t.setDate(f.name, dbf::Date{});
    else t.setBlank(f.name);
  } else {
    const auto date = dbf::Date::fromYmd(std::stoi(bytes.substr(0, 4)), std::stoi(bytes.substr(4, 2)),
                                         std::stoi(bytes.substr(6, 2)));
    ASSERT_TRUE(date.has_value()) << bytes;
    t.setDate(f.name, *date);
  }
}

class Filler {
public:
  Filler(const Subject& s, std::string_view seed) : s_(s), rng_(seed) {
    for (const auto& f : s.fields) pools_[f.name] = poolFor(f);
  }

  Rng& rng() { return rng_; }

  // Key values for a record: mostly drawn from the pools, some the whole
  // key of an earlier record again, some wholly blank.
  std::map<std::string, std::string> values(const std::vector<Row>& rows) {
    if (!rows.empty() && rng_.percent(10)) return rows[rng_.below(rows.size())].values;
    const bool blank = rng_.percent(3);
    std::map<std::string, std::string> v;
    for (const auto& f : s_.fields) {
      const auto& pool = pools_.at(f.name);
      v[f.name] = blank ? pool.front() : pool[rng_.below(pool.size())];
    }
    return v;
  }

  void write(dbf::Table& t, Row& row, std::map<std::string, std::string> v) {
    for (const auto& f : s_.fields) put(t, f, v.at(f.name), rng_);
    row.values = std::move(v);
  }

  void append(dbf::Table& t, std::vector<Row>& rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      Row r;
      t.append();
      write(t, r, values(rows));
      if (rng_.percent(8)) {
        t.deleteRecord();
        r.deleted = true;
      }
      rows.push_back(std::move(r));
    }
  }

  // New key values for a record already in the table.
  void change(dbf::Table& t, std::vector<Row>& rows, std::uint32_t recno, std::map<std::string, std::string> v) {
    t.go(recno);
    write(t, rows.at(recno - 1), std::move(v));
  }

private:
  const Subject& s_;
  Rng rng_;
  std::map<std::string, std::vector<std::string>> pools_;
};

// The sample holds what the comparison is about: repeated keys, wholly blank
// keys, deleted records, empty dates both ways, and letters above ASCII
// wherever the key has text.
void expectVariedSample(const Subject& s, const std::vector<Row>& rows, const std::vector<Entry>& sorted) {
  const auto has = [&](const auto& range, const auto& pred) { return std::any_of(range.begin(), range.end(), pred); };
  const auto hasField = [&](char type) { return has(s.fields, [&](const KeyField& f) { return f.type == type; }); };
  const auto storedAs = [&](const char* bytes) {
    return has(rows, [&](const Row& r) {
      return has(s.fields, [&](const KeyField& f) { return f.type == 'D' && r.values.at(f.name) == bytes; });
    });
  };
  EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
                return a.key == b.key;
              }) != sorted.end());
  EXPECT_TRUE(has(sorted, [](const Entry& e) { return e.key.find_first_not_of(' ') == std::string::npos; }));
  EXPECT_TRUE(has(rows, [](const Row& r) { return r.deleted; }));
  if (hasField('D')) {
    EXPECT_TRUE(storedAs("        "));
    EXPECT_TRUE(storedAs("00000000"));
  }
  if (hasField('C')) {
    EXPECT_TRUE(has(sorted, [](const Entry& e) {
      return std::any_of(e.key.begin(), e.key.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    }));
  }
}

// --- the standard indexes ---------------------------------------------------------

struct Case {
  const datastore::TableDef* table = nullptr;
  const datastore::IndexDef* index = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.table->file << '/' << c.index->file; }

std::vector<Case> standardIndexes() {
  std::vector<Case> out;
  for (const auto& t : datastore::persistentTables())
    for (const auto& ix : t.indexes) out.push_back({&t, &ix});
  return out;
}

class NtxStandardIndex : public ::testing::TestWithParam<Case> {
protected:
  testsupport::HideDeleted shown_{false}; // deleted records stay in the walk, as in the file

  void SetUp() override {
    const Case& c = GetParam();
    s_.table = c.table;
    s_.index = c.index;
    s_.terms = termsOf(*c.table, c.index->key);
    for (const auto& t : s_.terms)
      if (std::none_of(s_.fields.begin(), s_.fields.end(), [&](const KeyField& f) { return f.name == t.field.name; }))
        s_.fields.push_back(t.field);
    datastore::createTable(*c.table, dir_.path());
  }

  fs::path tablePath() const { return dir_ / (std::string(s_.table->file) + ".dbf"); }
  fs::path ntxPath() const { return dir_ / (std::string(s_.index->file) + ".ntx"); }
  dbf::Table open() const { return dbf::Table::open(tablePath(), dbf::exclusive(std::string(s_.table->alias))); }

  // The long keys need thousands of records before their tree grows a third
  // level; the others get there, or to a second, with a few hundred.
  std::size_t initialRecords() const { return s_.keySize() >= 24 ? 2000 : 300; }

  // Our own walk and XBase's, both against a fresh sort of the keys.
  void expectBothWalk(dbf::Table& t, const std::vector<Row>& rows) {
    t.flush();
    const auto expected = s_.expected(rows);
    EXPECT_EQ(ourWalk(t), recnos(expected));
    const XBaseView seen = walkWithXBase(ntxPath(), false);
    EXPECT_EQ(static_cast<std::size_t>(seen.keyLength), s_.keySize());
    EXPECT_EQ(firstDifference(seen.entries, expected), "");
  }

  testsupport::TempDir dir_;
  Subject s_;
};

TEST_P(NtxStandardIndex, XBaseWalksTheIndexWeBuild) {
  Filler fill(s_, s_.index->file);
  std::vector<Row> rows;
  auto t = open();
  fill.append(t, rows, initialRecords());
  t.createIndex(dir_ / std::string(s_.index->file), s_.index->key, s_.index->unique);
  const auto expected = s_.expected(rows);
  expectVariedSample(s_, rows, expected);
  EXPECT_EQ(ourWalk(t), recnos(expected));

  // Prefix lookups: a whole key, the first half of one, a key that is not
  // there, before every key (blanks included) and after every key.
  const std::string middle = expected[expected.size() / 2].key;
  const std::string half = expected[expected.size() / 3].key.substr(0, std::max<std::size_t>(1, s_.keySize() / 2));
  std::string absent = expected[expected.size() * 2 / 3].key;
  absent.back() = static_cast<char>(static_cast<unsigned char>(absent.back()) + 1);
  const std::vector<std::string> prefixes{middle, half, absent, " ", std::string(1, '\x01'), "\xFF\xFF"};
  std::vector<std::optional<Entry>> firstAtOrAfter;
  for (const auto& p : prefixes) {
    const auto it = std::find_if(expected.begin(), expected.end(),
                                 [&](const Entry& e) { return e.key.compare(0, p.size(), p) >= 0; });
    firstAtOrAfter.push_back(it == expected.end() ? std::nullopt : std::optional<Entry>(*it));
  }
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    SCOPED_TRACE("our seek of " + hex(prefixes[i]));
    const auto& want = firstAtOrAfter[i];
    EXPECT_EQ(t.seekRaw(prefixes[i], true), want && want->key.starts_with(prefixes[i]));
    EXPECT_EQ(t.eof(), !want);
    if (want) {
      EXPECT_EQ(t.recNo(), want->recno);
    }
  }
  t.close();

  const XBaseView seen = walkWithXBase(ntxPath(), false, prefixes);
  EXPECT_EQ(static_cast<std::size_t>(seen.keyLength), s_.keySize());
  EXPECT_EQ(seen.decimals, 0);
  EXPECT_EQ(seen.unique, s_.index->unique);
  EXPECT_EQ(firstDifference(seen.entries, expected), "");
  ASSERT_EQ(seen.seeks.size(), prefixes.size());
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    SCOPED_TRACE("XBase's seek of " + hex(prefixes[i]));
    EXPECT_EQ(seen.seeks[i].prefix, prefixes[i]);
    EXPECT_EQ(seen.seeks[i].found.has_value(), firstAtOrAfter[i].has_value());
    if (seen.seeks[i].found && firstAtOrAfter[i]) {
      EXPECT_EQ(show(*seen.seeks[i].found, false), show(*firstAtOrAfter[i], false));
    }
  }

  EXPECT_GE(levels(ntxPath()), initialRecords() >= 2000 ? 3 : 2);
}

TEST_P(NtxStandardIndex, XBaseWalksTheIndexAfterChangesThroughTheTable) {
  Filler fill(s_, std::string(s_.index->file) + "/changes");
  Rng& rng = fill.rng();
  std::vector<Row> rows;
  auto t = open();
  fill.append(t, rows, initialRecords());
  t.createIndex(dir_ / std::string(s_.index->file), s_.index->key, s_.index->unique);

  // New records all over the tree: pages split.
  fill.append(t, rows, 300);
  {
    SCOPED_TRACE("after appending");
    expectBothWalk(t, rows);
  }

  // The lowest 60% of the entries all take the highest key: the left of the
  // tree empties, so its pages borrow and merge, while the right splits. The
  // splits take freed pages back, so a merge shows only as a page on the
  // free list between two writes.
  const auto sorted = s_.expected(rows);
  const auto top = rows.at(sorted.back().recno - 1).values;
  bool pageGivenUp = false;
  for (std::size_t i = 0; i < sorted.size() * 6 / 10; ++i) {
    fill.change(t, rows, sorted[i].recno, top);
    t.flush();
    pageGivenUp = pageGivenUp || freeList(ntxPath()) != 0;
  }
  {
    SCOPED_TRACE("after moving the low keys to the top");
    expectBothWalk(t, rows);
    EXPECT_TRUE(pageGivenUp) << "no page was given up, so nothing merged";
  }

  // Scattered key changes, deletions and recalls, then closed.
  for (int i = 0; i < 200; ++i) {
    const auto recno = static_cast<std::uint32_t>(rng.below(rows.size()) + 1);
    fill.change(t, rows, recno, fill.values(rows));
  }
  for (int i = 0; i < 120; ++i) {
    const auto recno = static_cast<std::uint32_t>(rng.below(rows.size()) + 1);
    t.go(recno);
    Row& r = rows[recno - 1];
    r.deleted ? t.recall() : t.deleteRecord();
    r.deleted = !r.deleted;
  }
  {
    SCOPED_TRACE("after scattered changes");
    expectBothWalk(t, rows);
  }
  t.close();

  // Reopened with the index attached: the freed pages come back into use.
  t = open();
  t.setIndexes({ntxPath()});
  fill.append(t, rows, 250);
  for (int i = 0; i < 100; ++i) {
    const auto recno = static_cast<std::uint32_t>(rng.below(rows.size()) + 1);
    fill.change(t, rows, recno, fill.values(rows));
  }
  {
    SCOPED_TRACE("after reopening");
    expectBothWalk(t, rows);
  }
  t.close();
  EXPECT_EQ(firstDifference(walkWithXBase(ntxPath(), false).entries, s_.expected(rows)), "");
}

INSTANTIATE_TEST_SUITE_P(Schema, NtxStandardIndex, ::testing::ValuesIn(standardIndexes()),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.index->file); });

// --- numeric keys -----------------------------------------------------------------

// A number as XBase's walk prints it: fixed, with the index's decimals; from
// hundredths so that no binary fraction gets in the way.
std::string shownNumber(long hundredths, int decimals) {
  const long whole = std::labs(hundredths) / 100;
  const long part = std::labs(hundredths) % 100;
  std::string out = (hundredths < 0 ? "-" : "") + std::to_string(whole);
  if (decimals == 2) out += (part < 10 ? ".0" : ".") + std::to_string(part);
  else if (decimals != 0 || part != 0) throw std::logic_error("unexpected number shape");
  return out;
}

// Ascending by value, then by record number: the order a numeric key's
// encoding has to give.
std::vector<Entry> byValue(const std::vector<long>& hundredths, int decimals) {
  std::vector<std::pair<long, std::uint32_t>> order;
  for (std::size_t i = 0; i < hundredths.size(); ++i) order.emplace_back(hundredths[i], static_cast<std::uint32_t>(i + 1));
  std::sort(order.begin(), order.end());
  std::vector<Entry> out;
  for (const auto& [v, recno] : order) out.push_back({shownNumber(v, decimals), recno});
  return out;
}

class NtxNumericKey : public ::testing::Test {
protected:
  testsupport::HideDeleted shown_{false};
  testsupport::TempDir dir_;
};

// The fingerprint code as a number: val() of the text, with blanks, signs,
// leading zeros and trailing letters in it.
TEST_F(NtxNumericKey, XBaseReadsValOfTheFingerprintCodeInValueOrder) {
  struct Code {
    std::string text;
    long value;
  };
  std::vector<Code> codes{{"", 0},      {"ABC", 0},   {"ñ", 0},       {"12AB", 12},
                          {"+42", 42},  {"  -3", -3}, {"00000000", 0}, {"-0000005", -5}};
  for (long v : {1L, 7L, 12L, 99L, 100L, 1234L, 4321L, 99999999L, -1L, -5L, -12L, -999L, -9999999L}) {
    char buf[3][32];
    if (v >= 0) std::snprintf(buf[0], sizeof buf[0], "%08ld", v);
    else std::snprintf(buf[0], sizeof buf[0], "-%07ld", -v);
    std::snprintf(buf[1], sizeof buf[1], "%-8ld", v);
    std::snprintf(buf[2], sizeof buf[2], "%8ld", v);
    for (const auto& b : buf) codes.push_back({b, v});
  }
  for (long k = 1; k <= 30; ++k) {
    const long v = k % 3 == 0 ? -((k * 104729L) % 9999999L) : (k * 7919L * 13L) % 99999999L;
    codes.push_back({std::to_string(v), v});
  }

  datastore::createTable(datastore::tableDef("hphuella"), dir_.path());
  auto t = dbf::Table::open(dir_ / "hphuella.dbf", dbf::exclusive("hphuella"));
  Rng rng("hphuella");
  std::vector<long> values; // in hundredths
  for (int i = 0; i < 400; ++i) {
    const Code& c = codes[rng.below(codes.size())];
    t.append();
    t.setText("CODHUELLA", utf8(cp1252(c.text)));
    if (rng.percent(8)) t.deleteRecord();
    values.push_back(c.value * 100);
  }
  t.createIndex(dir_ / "inumhue", "val(hphuella->codhuella)");
  const auto expected = byValue(values, 0);
  EXPECT_EQ(ourWalk(t), recnos(expected));
  t.close();

  const XBaseView seen = walkWithXBase(dir_ / "inumhue.ntx", true);
  EXPECT_EQ(seen.decimals, 0);
  EXPECT_EQ(firstDifference(seen.entries, expected, true), "");
}

// A signed field with decimals, built and then changed through the table.
TEST_F(NtxNumericKey, XBaseReadsSignedDecimalsInValueOrder) {
  const fs::path file = dir_ / "saldos.dbf";
  const fs::path ntx = dir_ / "isaldo.ntx";
  dbf::Table::create(file, {{"NOMBRE", 'C', 12, 0}, {"SALDO", 'N', 9, 2}});
  auto t = dbf::Table::open(file, dbf::exclusive());

  // Widest each way the field holds, both sides of zero, near zero.
  const std::vector<long> pool{0,      1,       -1,      50,     -50,       1250,     -1250, 100,
                               -100,   123456,  -123456, 999999, -999999,   99999999, -9999999};
  Rng rng("saldos");
  std::vector<long> values;
  const auto amount = [&] {
    return rng.percent(50) ? pool[rng.below(pool.size())] : static_cast<long>(rng.below(19999999)) - 9999999;
  };
  const auto store = [&](std::size_t i, long v) {
    t.setNumber("SALDO", static_cast<double>(v) / 100.0);
    values.at(i) = v;
  };
  for (std::size_t i = 0; i < 300; ++i) {
    t.append();
    values.push_back(0);
    t.setText("NOMBRE", "Saldo " + std::to_string(i));
    if (!rng.percent(5)) store(i, amount()); // a blank number is zero
    if (rng.percent(8)) t.deleteRecord();
  }
  t.createIndex(ntx, "saldos->saldo");
  EXPECT_EQ(ourWalk(t), recnos(byValue(values, 2)));
  t.flush();
  {
    SCOPED_TRACE("as built");
    const XBaseView seen = walkWithXBase(ntx, true);
    EXPECT_EQ(seen.keyLength, 9);
    EXPECT_EQ(seen.decimals, 2);
    EXPECT_EQ(firstDifference(seen.entries, byValue(values, 2), true), "");
  }

  // Signs flipped and new amounts on existing records, and new records.
  for (int i = 0; i < 150; ++i) {
    const std::size_t n = rng.below(values.size());
    t.go(static_cast<std::uint32_t>(n + 1));
    const long v = values[n];
    store(n, rng.percent(50) && v >= -9999999 && v <= 9999999 ? -v : amount());
  }
  for (std::size_t i = 0; i < 150; ++i) {
    t.append();
    values.push_back(0);
    store(values.size() - 1, amount());
  }
  t.close();
  t = dbf::Table::open(file, dbf::exclusive());
  t.setIndexes({ntx});
  EXPECT_EQ(ourWalk(t), recnos(byValue(values, 2)));
  t.close();
  {
    SCOPED_TRACE("after changes");
    EXPECT_EQ(firstDifference(walkWithXBase(ntx, true).entries, byValue(values, 2), true), "");
  }
}

} // namespace
