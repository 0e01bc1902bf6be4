// Our tables against two dBase implementations we do not share code with:
// Perl's XBase module and python3-dbf. Each is driven by a small script in
// interop/ that prints a table as it reads it, or writes records it is given,
// in one plain exchange format:
//
//   count N                          records the header counts
//   codepage NAME                    (optional) the code page the reader found
//   field NAME TYPE LENGTH DECIMALS
//   record RECNO DELETED VALUE...    one per record, deleted ones included
//
// A VALUE is "-" for no value (a blank number, date or logical) or "x"
// followed by the hex of its UTF-8 text: C as stored, blanks and all; N with
// the field's decimals; D as yyyymmdd; L as T or F; M as its text. Hex keeps
// every value one token and every byte exact.

#include "dbf/date.h"
#include "dbf/table.h"
#include "support/hex.h"
#include "support/run.h"
#include "support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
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

using Value = std::optional<std::string>; // nullopt: no value
const Value none = std::nullopt;

struct Column {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
  friend bool operator==(const Column&, const Column&) = default;
};

void PrintTo(const Column& c, std::ostream* os) {
  *os << c.name << ' ' << c.type << '(' << c.width << ',' << c.decimals << ')';
}

struct Row {
  std::uint32_t recno = 0;
  bool deleted = false;
  std::vector<Value> values;
};

struct Dump {
  std::uint32_t count = 0;
  std::string codepage;
  std::vector<Column> columns;
  std::vector<Row> rows;
};

// --- the exchange format ------------------------------------------------------



int toInt(const std::string& s) {
  int v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size())
    throw std::runtime_error("not a number: " + s);
  return v;
}

std::string serialise(const Dump& d) {
  std::ostringstream out;
  out << "count " << d.count << '\n';
  for (const auto& c : d.columns)
    out << "field " << c.name << ' ' << c.type << ' ' << c.width << ' ' << c.decimals << '\n';
  for (const auto& r : d.rows) {
    out << "record " << r.recno << ' ' << (r.deleted ? 1 : 0);
    for (const auto& v : r.values) out << ' ' << (v ? "x" + hex(*v) : "-");
    out << '\n';
  }
  return out.str();
}

Dump parse(const std::string& text) {
  Dump d;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.empty()) continue;
    if (w[0] == "count" && w.size() == 2) {
      d.count = static_cast<std::uint32_t>(toInt(w[1]));
    } else if (w[0] == "codepage" && w.size() == 2) {
      d.codepage = w[1];
    } else if (w[0] == "field" && w.size() == 5 && w[2].size() == 1) {
      d.columns.push_back({w[1], w[2][0], toInt(w[3]), toInt(w[4])});
    } else if (w[0] == "record" && w.size() >= 3) {
      Row r{static_cast<std::uint32_t>(toInt(w[1])), w[2] == "1", {}};
      for (std::size_t i = 3; i < w.size(); ++i) {
        if (w[i] == "-") r.values.push_back(none);
        else if (w[i][0] == 'x') r.values.push_back(unhex(std::string_view(w[i]).substr(1)));
        else throw std::runtime_error("bad value in: " + line);
      }
      d.rows.push_back(std::move(r));
    } else {
      throw std::runtime_error("unexpected line: " + line);
    }
  }
  return d;
}

// --- the peers ----------------------------------------------------------------

struct Peer {
  std::string name;
  std::string interpreter;
  std::string dumpScript;
  std::string writeScript;
  // The code page the reader takes from the header of our tables; empty for
  // a reader that never looks at it.
  std::string codepageOfOurs;
  // Whether it looks for a memo's two end marks within one block at a time:
  // a text one byte short of its block's end then comes back with the mark
  // that ends it, the only byte it can keep from the rest of the block.
  bool endPairWithinABlock = false;
};

void PrintTo(const Peer& p, std::ostream* os) { *os << p.name; }

std::string script(const std::string& name) {
  return (fs::path(VELMORA_TEST_DIR) / "interop" / name).string();
}

Dump dumpWith(const Peer& peer, const fs::path& table) {
  const auto r = testsupport::run({peer.interpreter, script(peer.dumpScript), table.string()});
  if (r.exitCode != 0)
    throw std::runtime_error(peer.name + " could not read " + table.string() + ": " + r.err);
  return parse(r.out);
}

// mode "create": a new table of the dump's fields and records; "update": the
// dump's records into the existing table (rewriting those it already has).
void writeWith(const Peer& peer, const std::string& mode, const fs::path& table, const Dump& input) {
  const fs::path file = table.parent_path() / ("input-" + peer.name + ".txt");
  std::ofstream(file, std::ios::binary) << serialise(input);
  const auto r =
      testsupport::run({peer.interpreter, script(peer.writeScript), mode, table.string(), file.string()});
  if (r.exitCode != 0)
    throw std::runtime_error(peer.name + " could not write " + table.string() + ": " + r.err);
}

// --- our side -----------------------------------------------------------------

std::vector<dbf::FieldDef> definitionOf(const std::vector<Column>& columns) {
  std::vector<dbf::FieldDef> defs;
  for (const auto& c : columns) defs.push_back({c.name, c.type, c.width, c.decimals});
  return defs;
}

double toDouble(const std::string& s) {
  double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size())
    throw std::runtime_error("not a number: " + s);
  return v;
}

// The records into an existing table as the peers' writers do it: a record
// number the table has is rewritten, the next one is appended.
void writeWithEngine(const fs::path& file, const std::vector<Row>& rows) {
  auto t = dbf::Table::open(file);
  for (const auto& r : rows) {
    if (r.recno == t.recCount() + 1) t.append();
    else t.go(r.recno);
    ASSERT_FALSE(t.eof()) << "record " << r.recno;
    for (int i = 0; i < t.fieldCount(); ++i) {
      const Value& v = r.values.at(static_cast<std::size_t>(i));
      switch (t.field(i).type) {
      case dbf::FieldType::Character: v ? t.setText(i, *v) : t.setBlank(i); break;
      case dbf::FieldType::Numeric: v ? t.setNumber(i, toDouble(*v)) : t.setBlank(i); break;
      case dbf::FieldType::Date: t.setDate(i, v ? dbf::Date::fromDtos(*v).value() : dbf::Date{}); break;
      case dbf::FieldType::Logical: v ? t.setLogical(i, *v == "T") : t.setBlank(i); break;
      case dbf::FieldType::Memo: t.setMemo(i, v.value_or("")); break;
      }
    }
    r.deleted ? t.deleteRecord() : t.recall();
  }
  t.close();
}

dbf::OpenOptions readOnly() {
  dbf::OpenOptions o;
  o.readOnly = true;
  return o;
}

Dump readWithEngine(const fs::path& file) {
  auto t = dbf::Table::open(file, readOnly());
  Dump d;
  d.count = t.recCount();
  for (const auto& f : t.fields())
    d.columns.push_back({f.name, static_cast<char>(f.type), f.width, f.decimals});
  for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
    t.go(n);
    Row r{n, t.deleted(), {}};
    for (int i = 0; i < t.fieldCount(); ++i) {
      const dbf::Field& f = t.field(i);
      Value v;
      switch (f.type) {
      case dbf::FieldType::Character: v = t.text(i); break;
      case dbf::FieldType::Numeric:
        if (!t.isBlank(i)) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "%.*f", f.decimals, t.number(i));
          v = buf;
        }
        break;
      case dbf::FieldType::Date:
        if (!t.date(i).empty()) v = t.date(i).dtos();
        break;
      case dbf::FieldType::Logical:
        if (t.raw(i) != " " && t.raw(i) != "?") v = t.logical(i) ? "T" : "F";
        break;
      case dbf::FieldType::Memo: v = t.memo(i); break;
      }
      r.values.push_back(v);
    }
    d.rows.push_back(std::move(r));
  }
  return d;
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// dBase ends the records with one end-of-file byte, right after the last.
void expectOneEofMarkAfterRecords(const fs::path& file) {
  const auto h = dbf::Table::readHeader(file);
  const std::string bytes = slurp(file);
  ASSERT_EQ(bytes.size(), h.headerLength + std::size_t{h.recordCount} * h.recordLength + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
}

std::string show(const Value& v) { return v ? "\"" + *v + "\"" : "(no value)"; }

// A record's values beside their fields' names, so that a difference names
// the field.
std::vector<std::pair<std::string, std::string>> namedValues(const Row& row, const std::vector<Column>& columns) {
  std::vector<std::pair<std::string, std::string>> named;
  for (std::size_t k = 0; k < row.values.size(); ++k)
    named.emplace_back(k < columns.size() ? columns[k].name : "#" + std::to_string(k + 1), show(row.values[k]));
  return named;
}

void expectSameTable(const Dump& actual, const Dump& expected) {
  EXPECT_EQ(actual.count, expected.count);
  EXPECT_EQ(actual.columns, expected.columns);
  ASSERT_EQ(actual.rows.size(), expected.rows.size());
  for (std::size_t i = 0; i < expected.rows.size(); ++i) {
    const Row& a = actual.rows[i];
    const Row& e = expected.rows[i];
    SCOPED_TRACE("record " + std::to_string(e.recno));
    EXPECT_EQ(a.recno, e.recno);
    EXPECT_EQ(a.deleted, e.deleted);
    EXPECT_THAT(namedValues(a, expected.columns), testing::ElementsAreArray(namedValues(e, expected.columns)));
  }
}

// --- the data -----------------------------------------------------------------

const std::vector<Column> kColumns = {
    {"NOMBRE", 'C', 20, 0}, {"LEGAJO", 'N', 6, 0}, {"SALDO", 'N', 9, 2},
    {"ALTA", 'D', 8, 0},    {"ACTIVO", 'L', 1, 0}, {"NOTAS", 'M', 10, 0},
};

// A character value as readers report it: blank-padded to the width, counted
// in characters (one byte each in the file).
std::string padded(std::string utf8, std::size_t width = 20) {
  std::size_t chars = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  if (chars < width) utf8.append(width - chars, ' ');
  return utf8;
}

// 1,500 characters, spread over three memo blocks, accents throughout.
std::string longMemo(const char* who) {
  std::string out;
  for (int i = 0; i < 30; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "Línea %02d — año de la %s, turno de la mañana...\r\n", i, who);
    out += line;
  }
  return out;
}

// Em dash, ordinal and euro are where Windows-1252 differs from Latin-1.
const std::string kShortMemo = "Feriado — 1º de enero; viático 12,50 €";

Dump sample() {
  Dump d;
  d.count = 4;
  d.columns = kColumns;
  d.rows = {
      {1, false, {padded("Onomástico"), "1024", "1234.50", "20240315", "T", ""}},
      {2, false, {padded("Año nuevo"), "-42", "-0.75", none, "F", kShortMemo}},
      {3, false, {padded("Peña, José"), none, none, "19991231", none, longMemo("Peña")}},
      {4, true, {padded("Baja"), "7", "-1500.25", "20000229", "T", "Dado de baja el año pasado."}},
  };
  return d;
}

// --- the tests ----------------------------------------------------------------

class Interop : public ::testing::TestWithParam<Peer> {};

TEST_P(Interop, TheyReadWhatWeWrite) {
  testsupport::TempDir dir;
  const fs::path file = dir / "personal.dbf";
  const Dump expected = sample();
  dbf::Table::create(file, definitionOf(expected.columns));
  writeWithEngine(file, expected.rows);
  expectOneEofMarkAfterRecords(file);

  const Dump seen = dumpWith(GetParam(), file);
  expectSameTable(seen, expected);
  EXPECT_EQ(seen.codepage, GetParam().codepageOfOurs);
}

TEST_P(Interop, WeReadWhatTheyWrite) {
  testsupport::TempDir dir;
  const fs::path file = dir / "personal.dbf";
  const Dump expected = sample();
  writeWith(GetParam(), "create", file, expected);

  expectSameTable(readWithEngine(file), expected);
  // They stored Windows-1252, one byte a character, not UTF-8.
  auto t = dbf::Table::open(file, readOnly());
  t.go(2);
  EXPECT_EQ(t.raw("NOMBRE"), padded("A\xF1o nuevo"));
}

// We create, they rewrite and append (memos included, on top of our memo
// file), we read and append, they read: every step must agree on the record
// count, where the records end and where the next memo text goes.
TEST_P(Interop, MixedRoundTrip) {
  testsupport::TempDir dir;
  const fs::path file = dir / "personal.dbf";
  Dump expected = sample();
  dbf::Table::create(file, definitionOf(expected.columns));
  writeWithEngine(file, expected.rows);

  Dump theirs;
  theirs.columns = kColumns;
  theirs.rows = {
      {2, true, {padded("Año viejo"), "-43", "-10.00", "20231231", "F", longMemo("Señora Núñez")}},
      {4, false, {padded("Baja"), "7", "-1500.25", "20000229", "T", "Recuperado: ¡otra vez en nómina!"}},
      {5, false, {padded("Ibáñez"), "5", "0.50", "20240101", "T", "Alta nueva — enero"}},
      {6, true, {padded("Muñoz"), none, "99.99", none, none, longMemo("Muñoz")}},
  };
  writeWith(GetParam(), "update", file, theirs);
  expected.rows[1] = theirs.rows[0];
  expected.rows[3] = theirs.rows[1];
  expected.rows.push_back(theirs.rows[2]);
  expected.rows.push_back(theirs.rows[3]);
  expected.count = 6;
  expectSameTable(readWithEngine(file), expected);

  const std::vector<Row> ours = {
      {3, false, {padded("Peña, José"), none, "1.00", "19991231", "T", "Corregido después — año 2024"}},
      {7, false, {padded("Añadido"), "8", "-3.25", "20240229", "F", longMemo("Peña")}},
  };
  writeWithEngine(file, ours);
  expected.rows[2] = ours[0];
  expected.rows.push_back(ours[1]);
  expected.count = 7;
  expectOneEofMarkAfterRecords(file);
  expectSameTable(readWithEngine(file), expected);
  expectSameTable(dumpWith(GetParam(), file), expected);
}

// Texts ending at every place a block's end can fall (both end marks in the
// block, one, none), each followed by another text that no reader may run on
// into: a fingerprint template of 1,023 bytes is the common case.
TEST_P(Interop, TheyStopAtTheEndOfEachMemoWhereverItsBlockEnds) {
  testsupport::TempDir dir;
  const fs::path file = dir / "huellas.dbf";
  Dump expected;
  expected.columns = {{"LARGO", 'C', 10, 0}, {"TEXTO", 'M', 10, 0}};
  for (const std::size_t length : {509u, 510u, 511u, 512u, 1022u, 1023u, 1024u, 1535u, 3u}) {
    const auto recno = static_cast<std::uint32_t>(expected.rows.size() + 1);
    expected.rows.push_back(
        {recno, false, {padded(std::to_string(length), 10), std::string(length, static_cast<char>('a' + recno))}});
  }
  expected.count = static_cast<std::uint32_t>(expected.rows.size());
  dbf::Table::create(file, definitionOf(expected.columns));
  writeWithEngine(file, expected.rows);
  expectSameTable(readWithEngine(file), expected);

  if (GetParam().endPairWithinABlock)
    for (Row& r : expected.rows)
      if (r.values[1]->size() % 512 == 511) *r.values[1] += '\x1A';
  expectSameTable(dumpWith(GetParam(), file), expected);
}

const Peer kPeers[] = {
    // XBase never looks at the code page byte of the header, and looks for
    // the two end marks within one block at a time.
    {"PerlXBase", "perl", "xbase_dump.pl", "xbase_write.pl", "", true},
    {"PythonDbf", "/usr/bin/python3", "pydbf_dump.py", "pydbf_write.py", "cp1252", false},
};

INSTANTIATE_TEST_SUITE_P(Peers, Interop, ::testing::ValuesIn(kPeers),
                         [](const ::testing::TestParamInfo<Peer>& p) { return p.param.name; });

} // namespace
