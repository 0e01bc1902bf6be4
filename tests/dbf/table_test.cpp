/*
 * Checks the dbf library's tables from the outside: tests create a table in a temporary folder of
 * their own, change it through Table or RecordBuffer, and compare what comes back with literal
 * values or with the bytes on disk. Many write inside a braced block and open the table again
 * after it, so the first handle is gone and the values checked come from the files, not from
 * memory. Text passes as UTF-8 through the text and memo calls, while the raw calls show the
 * Windows-1252 bytes as stored. The slurp and spit helpers go round the library to inspect or
 * damage whole files, and expectError checks both the kind of error and the file it names.
 */
#include "dbf/error.h"
#include "dbf/paths.h"
#include "dbf/recordview.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

namespace fs = std::filesystem;
using dbf::Table;
using testsupport::HideDeleted;
using testsupport::TempDir;

namespace {

// Binary mode matters: 0x1A, NUL and CR LF must arrive unchanged for the byte offsets in the tests
// to hold. A file that cannot be opened gives an empty string, so callers compare sizes or
// contents.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole file. The stream closes on return, so the bytes are on disk before a test
// opens the table.
void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// One field of every type these tests use, with type letters in both cases because create must
// accept either. The memo field is what makes create write a .dbt beside the .dbf.
const std::vector<dbf::FieldDef> kMixed = {
    {"nombre", 'C', 12, 0}, {"importe", 'n', 10, 3}, {"cuenta", 'N', 4, 0},
    {"fecha", 'D', 8, 0},   {"activo", 'l', 1, 0},   {"notas", 'm', 10, 0},
};

// Expects `f()` to throw dbf::Error of `kind` whose message names `file`.
template <class F>
void expectError(F f, dbf::ErrorKind kind, const std::string& file) {
  try {
    f();
    // Reached only when `f` returns normally. An exception of another type is not caught here and
    // fails the test through gtest instead.
    ADD_FAILURE() << "no error";
  } catch (const dbf::Error& e) {
    EXPECT_EQ(e.kind(), kind) << e.what();
    // A substring match, so a test may pass only part of the name, and "t.dbt" against "t.dbf"
    // tells which of a table's two files was blamed.
    EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
  }
}


} // namespace

// Pins the bytes by offset. The header is 32 + 2 * 32 + 1 = 97 (0x61) and a record is 1 deletion
// mark + 8 + 30 = 39 (0x27), both little-endian. Field descriptors start at 32 and 64, with the
// type at +11 and the width at +16, hence offsets 48 and 80.
TEST(Table, CreatesTheExactDbaseIIIFile) {
  TempDir dir;
  Table::create(dir / "feriado", {{"fecha", 'D', 8, 0}, {"tipo", 'C', 30, 0}});
  const std::string b = slurp(dir / "feriado.dbf");
  ASSERT_EQ(b.size(), 32u + 2 * 32 + 1 + 1); // header, two fields, terminator, end-of-file
  EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x03);
  EXPECT_EQ(b.substr(4, 4), std::string("\0\0\0\0", 4));          // no records
  EXPECT_EQ(b.substr(8, 2), std::string("\x61\x00", 2));          // header 97
  EXPECT_EQ(b.substr(10, 2), std::string("\x27\x00", 2));         // record 39
  EXPECT_EQ(b.substr(32, 12), std::string("FECHA\0\0\0\0\0\0D", 12));
  EXPECT_EQ(b.substr(48, 2), std::string("\x08\x00", 2));
  EXPECT_EQ(b.substr(64, 12), std::string("TIPO\0\0\0\0\0\0\0C", 12));
  EXPECT_EQ(b.substr(80, 2), std::string("\x1E\x00", 2));
  EXPECT_EQ(b[96], '\x0D');
  EXPECT_EQ(b[97], '\x1A');
  EXPECT_FALSE(fs::exists(dir / "feriado.dbt"));
}

TEST(Table, DefinitionsAreNormalised) {
  TempDir dir;
  // Each definition needs a different correction: a name of 11 characters is cut to 10, decimals
  // on a C field become 0, a D field is always 8 wide, and "horas" and "Horas" end up as the same
  // name.
  Table::create(dir / "t", {{"descripcion", 'c', 40, 2},
                            {"horas", 'C', 2, 0},
                            {"Horas", 'n', 2, 0},
                            {"dia", 'd', 10, 0}});
  auto t = Table::open(dir / "t");
  ASSERT_EQ(t.fieldCount(), 4);
  EXPECT_EQ(t.fields()[0].name, "DESCRIPCIO");
  EXPECT_EQ(t.fields()[0].decimals, 0);
  EXPECT_EQ(t.fields()[3].width, 8);
  EXPECT_EQ(t.fieldIndex("horas"), 1); // the first of two
  // Lookup ignores case but does not cut the name it is given, so the 11-character original no
  // longer matches the stored "DESCRIPCIO".
  EXPECT_EQ(t.fieldIndex("descripcion"), -1);
  t.append();
  t.setText("HORAS", "ab");
  // With two fields called HORAS, a name reaches only the first; the second has to be addressed by
  // its index.
  t.setNumber(2, 42);
  EXPECT_EQ(t.text("horas"), "ab");
  EXPECT_EQ(t.number(2), 42);
  EXPECT_EQ(static_cast<unsigned char>(slurp(dir / "t.dbf")[32 + 17]), 0); // C decimals byte

  // In order: no fields, width 0, width 256, an unknown type, an empty name, 4 decimals in a width
  // of 5 (the point leaves no digit before it), a space in a name, 129 fields, and 17 fields of
  // 250. The last is made of acceptable widths; it is their sum, a record of 4251 bytes, that is
  // refused.
  for (const auto& bad : std::vector<std::vector<dbf::FieldDef>>{
           {}, {{"x", 'C', 0, 0}}, {{"x", 'C', 256, 0}}, {{"x", 'Q', 5, 0}},
           {{"", 'C', 5, 0}}, {{"x", 'N', 5, 4}}, {{"a b", 'C', 5, 0}},
           std::vector<dbf::FieldDef>(129, {"x", 'C', 1, 0}),
           std::vector<dbf::FieldDef>(17, {"x", 'C', 250, 0})})
    EXPECT_THROW(Table::create(dir / "bad", bad), dbf::Error);
}

TEST(Table, EveryTypeRoundTrips) {
  TempDir dir;
  Table::create(dir / "t", kMixed);
  EXPECT_TRUE(fs::exists(dir / "t.dbt"));
  // The loop stops after 66 lines, at 1508 UTF-8 bytes. Each line holds two accented letters that
  // shrink to one byte, so 1376 bytes are stored. The CR LF pairs must survive as well.
  const std::string longMemo = [] {
    std::string s;
    for (int i = 0; s.size() < 1500; ++i) s += "línea " + std::to_string(i) + " Onomástico\r\n";
    return s;
  }();
  {
    auto t = Table::open(dir / "t", dbf::exclusive());
    t.append();
    t.setText("nombre", "Onomástico");
    t.setNumber("importe", -12.5);
    t.setNumber("cuenta", 9999);
    t.setDate("fecha", *dbf::Date::fromYmd(2024, 2, 29));
    t.setLogical("activo", true);
    t.setMemo("notas", longMemo);
    t.append();
    t.setText("nombre", "nombre demasiado largo");
    t.setLogical("activo", false);
    t.setMemo("notas", "corto");
    // Nothing is set after this append, so the third record shows what each type reads as when
    // blank: 0, an empty date, false and an empty memo, not an error.
    t.append(); // left blank
  }
  // The name is given in another case and with its extension, and must still find t.dbf.
  auto t = Table::open(dir / "T.DBF");
  EXPECT_EQ(t.recCount(), 3u);
  EXPECT_EQ(t.text("nombre"), "Onomástico  ");
  // The same field through both calls: text() gives UTF-8, raw() the stored byte 0xE1 for "á".
  // Both keep the padding to 12 characters.
  EXPECT_EQ(t.raw("nombre"), "Onom\xE1stico  ");
  EXPECT_EQ(t.number("importe"), -12.5);
  EXPECT_EQ(t.raw("importe"), "   -12.500");
  EXPECT_EQ(t.number("cuenta"), 9999);
  EXPECT_EQ(t.date("fecha"), dbf::Date::fromYmd(2024, 2, 29));
  EXPECT_TRUE(t.logical("activo"));
  EXPECT_EQ(t.memo("notas"), longMemo);
  t.skip();
  EXPECT_EQ(t.text("nombre"), "nombre demas"); // cut to the width
  EXPECT_FALSE(t.logical("activo"));
  EXPECT_EQ(t.raw("activo"), "F");
  EXPECT_EQ(t.memo("notas"), "corto");
  t.skip();
  EXPECT_TRUE(t.isBlank("nombre"));
  EXPECT_EQ(t.number("importe"), 0);
  EXPECT_TRUE(t.date("fecha").empty());
  EXPECT_EQ(t.raw("fecha"), "        ");
  EXPECT_FALSE(t.logical("activo"));
  EXPECT_EQ(t.memo("notas"), "");
  // The long text took several 512-byte blocks after the header block.
  EXPECT_GE(fs::file_size(dir / "t.dbt"), 512u * 5);
}

TEST(Table, WidthsCountWindows1252Characters) {
  TempDir dir;
  Table::create(dir / "t", {{"c", 'C', 5, 0}});
  auto t = Table::open(dir / "t");
  t.append();
  // Seven characters, 14 bytes in UTF-8. The cut must count characters of the table's code page:
  // cutting at 5 UTF-8 bytes would keep two letters and split the third.
  t.setText("c", "ñáéíóúü");
  EXPECT_EQ(t.text("c"), "ñáéíó");
  EXPECT_EQ(t.raw("c").size(), 5u);
}

TEST(Table, RawBytesAreKeptExactly) {
  TempDir dir;
  Table::create(dir / "voperado", {{"ccamp1", 'C', 8, 0}, {"ccamp2", 'C', 8, 0}});
  // The explicit length is needed because the literal begins with a NUL. The bytes include 0x1A,
  // which is also the end-of-file mark, and 0x81, which has no Windows-1252 character, so any text
  // conversion or search for the end mark would spoil them.
  const std::string cipher("\x00\x1A\xFF\x81  ", 6);
  {
    auto t = Table::open(dir / "voperado");
    t.append();
    t.setRaw("ccamp1", cipher);
    t.setRaw("ccamp2", std::string("\x1A\x00x  \x00  ", 8));
  }
  auto t = Table::open(dir / "voperado");
  // Six bytes in a field of eight: setRaw pads with spaces on the right and changes nothing else.
  EXPECT_EQ(t.raw("ccamp1"), cipher + "  ");
  EXPECT_EQ(t.raw("ccamp2"), std::string("\x1A\x00x  \x00  ", 8));
  EXPECT_EQ(t.recCount(), 1u);
}

TEST(Table, WholeRecordsCopyBetweenTablesOfOneStructure) {
  TempDir dir;
  const std::vector<dbf::FieldDef> defs = {{"codigo", 'C', 8, 0}, {"fecha", 'D', 8, 0}, {"n", 'N', 4, 1}};
  Table::create(dir / "origen", defs);
  Table::create(dir / "destino", defs);
  {
    auto from = Table::open(dir / "origen");
    from.append();
    from.setText("codigo", "00004711");
    from.setRaw("fecha", "20261217");
    from.setNumber("n", 12.5);
    // The source is marked deleted before its record is copied, so the later check that the copy
    // is not deleted proves the mark did not travel.
    from.deleteRecord();
    auto to = Table::open(dir / "destino", dbf::exclusive());
    to.append();
    EXPECT_EQ(from.recordView(), "000047112026121712.5"); // the deletion mark is not part of it
    to.setRecord(from.recordView());
    to.append();
    // 16 bytes fill codigo and fecha; the 4 bytes of n become spaces, so n reads as blank and not
    // as 0 written out.
    to.setRecord("0000000120261218"); // short: the rest is blank
  }
  auto t = Table::open(dir / "destino");
  EXPECT_EQ(t.text("codigo"), "00004711");
  EXPECT_EQ(t.number("n"), 12.5);
  EXPECT_FALSE(t.deleted());
  t.skip();
  EXPECT_EQ(t.raw("fecha"), "20261218");
  EXPECT_TRUE(t.isBlank("n"));
}

// Records appended in one call are the table's like any other: counted,
// current, in its open indexes, seen by a station sharing it.
TEST(Table, RecordsAppendedInOneCallAreCountedIndexedAndShared) {
  TempDir dir;
  Table::create(dir / "t", {{"c", 'C', 3, 0}, {"n", 'N', 2, 0}});
  // Three records of 5 bytes (3 for c, 2 for n) placed end to end, without deletion marks or
  // separators.
  const std::string records = "ccc 3aaa 1bbb 2";
  {
    auto alone = Table::open(dir / "t", dbf::exclusive());
    alone.appendRecords(records);
    EXPECT_EQ(alone.recNo(), 3u);
    EXPECT_EQ(alone.text("c"), "bbb");
    alone.createIndex(dir / "ic", "c");
    alone.appendRecords("abc 9"); // now with an index to keep
    // 4 bytes are not a whole number of 5-byte records. The call is refused and, as the next line
    // checks, adds nothing.
    EXPECT_THROW(alone.appendRecords("abcd"), dbf::Error);
    EXPECT_EQ(alone.recCount(), 4u);
  }
  auto one = Table::open(dir / "t");
  one.setIndexes({dir / "ic"});
  auto other = Table::open(dir / "t");
  other.setIndexes({dir / "ic"});
  // Both handles have the index open before this append, so `other` can find the new key only if
  // it notices a change made through `one`.
  one.appendRecords("zzz 5");
  // The flush comes before the other handle looks, so that the record and its key have been handed
  // over.
  one.flush();
  other.goBottom(); // another station sees the record, and its key
  EXPECT_EQ(other.recCount(), 5u);
  EXPECT_EQ(other.text("c"), "zzz");
  std::string order;
  for (other.goTop(); !other.eof(); other.skip()) order += other.text("c") + " ";
  // Key order, not record order, which is ccc, aaa, bbb, abc, zzz. All five keys appear, so both
  // the records indexed at creation and those appended later are there.
  EXPECT_EQ(order, "aaa abc bbb ccc zzz ");
}

TEST(Table, ScanGivesStoredRecordsInBlocksWhateverTheSwitch) {
  TempDir dir;
  Table::create(dir / "t", {{"c", 'C', 3, 0}});
  {
    auto t = Table::open(dir / "t", dbf::exclusive());
    for (int i = 0; i < 5000; ++i) {
      t.append();
      t.setText("c", std::to_string(i % 1000));
      if (i % 7 == 0) t.deleteRecord();
    }
  }
  testsupport::HideDeleted hide(true);
  auto t = Table::open(dir / "t", dbf::exclusive());
  // An arbitrary position, checked again after the scan to show that scan does not move the
  // current record.
  t.go(3);
  std::vector<std::uint32_t> seen;
  std::size_t deleted = 0;
  t.scan(2, 6000, [&](std::uint32_t n, std::string_view record) {
    seen.push_back(n);
    // Here the view starts with the deletion mark, '*' when deleted, so the fields begin at offset
    // 1. recordView() differs: it leaves the mark out.
    if (record[0] == '*') ++deleted;
    // Record n was written with i = n - 1, so record 1002 holds 1001 % 1000 = "1", padded to "1
    // ".
    EXPECT_EQ(record.substr(1), [&] {
      std::string c = std::to_string((n - 1) % 1000);
      c.resize(3, ' ');
      return c;
    }()) << n;
  });
  ASSERT_EQ(seen.size(), 4999u); // cut to the table
  EXPECT_EQ(seen.front(), 2u);
  EXPECT_EQ(seen.back(), 5000u);
  EXPECT_EQ(deleted, 714u);      // records 8, 15, ... 4999 (the first, 1, is not in range)
  EXPECT_EQ(t.recNo(), 3u);      // the table stays where it was

  // In one piece: the same bytes, cut to the table.
  std::string all, piece;
  t.scan(4990, 5000, [&](std::uint32_t, std::string_view record) { all += record; });
  t.readRecords(4990, 9000, piece);
  EXPECT_EQ(piece, all);
  // The range lies wholly past the end. `piece` still holds the bytes of the read before, so this
  // also shows that the call clears its output.
  t.readRecords(9000, 9001, piece);
  EXPECT_TRUE(piece.empty());
}

TEST(Table, NumbersAreRoundedAndNeverSilentlyCut) {
  TempDir dir;
  Table::create(dir / "t", {{"a", 'N', 6, 3}, {"b", 'N', 2, 0}, {"c", 'N', 10, 2}});
  auto t = Table::open(dir / "t");
  t.append();
  // `stored` is the exact field text. Halves round away from zero (2.5 gives 3), a result of zero
  // carries no minus sign, and rounding follows the decimal value: 1.005 and 2.675 lie slightly
  // below the half in binary, yet must give 1.01 and 2.68.
  struct Case {
    const char* field;
    double value;
    const char* stored;
  } cases[] = {
      {"a", 1.25, " 1.250"},   {"a", 1.35, " 1.350"},  {"a", 0.0005, " 0.001"},
      {"a", -0.0004, " 0.000"}, {"a", 99.999, "99.999"}, {"b", 7, " 7"},
      {"b", -9, "-9"},         {"b", 2.5, " 3"},       {"c", 1.005, "      1.01"},
      {"c", -123456.894, "-123456.89"}, {"c", 2.675, "      2.68"}, {"c", 9999999.995, "10000000.00"},
  };
  for (const auto& c : cases) {
    // 10 is the widest field here, so a longer `stored` marks a value that must be refused:
    // 9999999.995 would round to "10000000.00", which is 11 characters.
    if (std::string(c.stored).size() > 10) {
      EXPECT_THROW(t.setNumber(c.field, c.value), dbf::Error) << c.value; // rounds past the width
      continue;
    }
    t.setNumber(c.field, c.value);
    EXPECT_EQ(t.raw(c.field), c.stored) << c.field << " " << c.value;
  }

  t.setNumber("b", 42);
  // In two characters 100 and -10 do not fit. 99.6 looks as if it did but rounds to 100, so the
  // width has to be checked after rounding.
  for (double tooBig : {100.0, -10.0, 99.6}) {
    try {
      t.setNumber("b", tooBig);
      ADD_FAILURE() << tooBig << " was accepted";
    } catch (const dbf::Error& e) {
      EXPECT_EQ(e.kind(), dbf::ErrorKind::InvalidValue);
    }
    EXPECT_EQ(t.raw("b"), "42"); // the field keeps its value
  }
  // With three decimals this is "1000.000", 8 characters for a width of 6, although the integer
  // part alone would fit.
  EXPECT_THROW(t.setNumber("a", 1000), dbf::Error);
  EXPECT_THROW(t.setNumber("a", std::numeric_limits<double>::quiet_NaN()), dbf::Error);
}

TEST(Table, StoredGarbageIsAnErrorNotAValue) {
  TempDir dir;
  Table::create(dir / "t", {{"n", 'N', 5, 0}, {"d", 'D', 8, 0}, {"m", 'M', 10, 0}});
  {
    auto t = Table::open(dir / "t");
    t.append();
    // setRaw stores bytes without looking at the field's type, which is how the bad contents get
    // in. The errors are expected only when the typed getters read them.
    t.setRaw("n", "*****");
    t.setRaw("d", "2026x101");
    t.setRaw("m", "      9999");
  }
  auto t = Table::open(dir / "t");
  expectError([&] { (void)t.number("n"); }, dbf::ErrorKind::InvalidValue, "t.dbf");
  expectError([&] { (void)t.date("d"); }, dbf::ErrorKind::InvalidValue, "t.dbf");
  // The digits are a well-formed block number, but the memo file has no such block, so the error
  // must name the .dbt and not the .dbf.
  expectError([&] { (void)t.memo("m"); }, dbf::ErrorKind::BadFile, "t.dbt");
  EXPECT_THROW((void)t.text("nope"), dbf::Error);
  EXPECT_THROW((void)t.number("d"), dbf::Error); // wrong type
}

TEST(Table, TextWithoutAWindows1252FormIsRefused) {
  TempDir dir;
  Table::create(dir / "t", {{"c", 'C', 10, 0}, {"m", 'M', 10, 0}});
  auto t = Table::open(dir / "t");
  t.append();
  t.setText("c", "antes");
  EXPECT_THROW(t.setText("c", "漢字"), dbf::Error);
  EXPECT_THROW(t.setMemo("m", "😀"), dbf::Error);
  // 0x1A ends a text in a dBASE III memo file, so a memo containing one would read back cut short.
  // The literal is split because "\x1Ab" would be taken as a single hex escape.
  EXPECT_THROW(t.setMemo("m", std::string("a\x1A" "b")), dbf::Error);
  EXPECT_EQ(t.text("c"), "antes     ");
}

TEST(Table, NavigationFollowsDbase) {
  TempDir dir;
  Table::create(dir / "t", {{"n", 'N', 3, 0}});
  auto t = Table::open(dir / "t");
  // An empty table is at both ends at once, and its record number is 1, one past a count of 0.
  // Setters have nothing to write to until append() makes a record.
  EXPECT_TRUE(t.eof());
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.recNo(), 1u);
  EXPECT_THROW(t.setNumber("n", 1), dbf::Error); // no record to write to
  for (int i = 1; i <= 5; ++i) {
    t.append();
    t.setNumber("n", i);
  }
  t.goTop();
  std::vector<int> seen;
  for (; !t.eof(); t.skip()) seen.push_back(static_cast<int>(t.number("n")));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
  // Running off the end stops at recCount + 1, so one step back lands on the last record.
  EXPECT_EQ(t.recNo(), 6u);
  EXPECT_TRUE(t.isBlank("n")); // the end-of-file record reads blank
  t.skip(-1);
  EXPECT_EQ(t.recNo(), 5u);
  // A step too far back stops at record 1 and raises bof; it neither throws nor goes to record 0.
  t.skip(-10);
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.recNo(), 1u);
  t.go(3);
  EXPECT_EQ(t.number("n"), 3);
  t.skip(2);
  EXPECT_EQ(t.recNo(), 5u);
  t.go(99);
  EXPECT_TRUE(t.eof());
  t.goBottom();
  EXPECT_EQ(t.recNo(), 5u);
}

TEST(Table, HideDeletedSwitchGovernsNavigationOnly) {
  TempDir dir;
  Table::create(dir / "t", {{"n", 'N', 3, 0}});
  auto t = Table::open(dir / "t", dbf::exclusive());
  for (int i = 1; i <= 6; ++i) {
    t.append();
    t.setNumber("n", i);
    // Leaves 2 and 5 live, with deleted records at both ends and two together in the middle, so
    // goTop, goBottom and skip all have some to pass over.
    if (i == 1 || i == 3 || i == 4 || i == 6) t.deleteRecord();
  }
  const auto walk = [&] {
    std::vector<int> v;
    for (t.goTop(); !t.eof(); t.skip()) v.push_back(static_cast<int>(t.number("n")));
    return v;
  };
  EXPECT_EQ(walk(), (std::vector<int>{1, 2, 3, 4, 5, 6})); // off at start
  {
    HideDeleted on(true);
    EXPECT_EQ(walk(), (std::vector<int>{2, 5}));
    t.goBottom();
    EXPECT_EQ(t.recNo(), 5u);
    t.skip(-1);
    EXPECT_EQ(t.recNo(), 2u);
    // Only deleted record 1 lies before 2. The position stays on the first visible record with bof
    // set, and does not come to rest on the hidden one.
    t.skip(-1);
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recNo(), 2u);
    t.go(3); // going to a record by number reaches it, deleted or not
    EXPECT_TRUE(t.deleted());
    t.recall();
    EXPECT_EQ(walk(), (std::vector<int>{2, 3, 5}));

    // Copies keep every record with its mark whatever the switch says.
    t.copyTo(dir / "copia");
    auto c = Table::open(dir / "copia");
    EXPECT_EQ(c.recCount(), 6u);
    c.go(1);
    EXPECT_TRUE(c.deleted());
  }
  // Removes 1, 4 and 6 for good. Records 2, 3 and 5 become 1, 2 and 3, and any record number kept
  // from before the pack is no longer valid.
  t.pack();
  EXPECT_EQ(t.recCount(), 3u);
  EXPECT_EQ(walk(), (std::vector<int>{2, 3, 5}));
  {
    HideDeleted on(true);
    t.go(1);
    t.deleteRecord();
    t.go(2);
    t.deleteRecord();
    t.go(3);
    t.deleteRecord();
    // With every record hidden, the table behaves like an empty one: goTop sets both eof and bof,
    // and a loop until eof runs zero times.
    t.goTop();
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
  }
}

TEST(Table, PackKeepsMemosAndZapEmpties) {
  TempDir dir;
  Table::create(dir / "p", {{"k", 'C', 3, 0}, {"m", 'M', 10, 0}});
  {
    auto t = Table::open(dir / "p", dbf::exclusive());
    for (int i = 0; i < 300; ++i) {
      t.append();
      t.setText("k", std::to_string(i));
      // The length and the text both depend on i, so a memo attached to the wrong record after
      // packing would show.
      t.setMemo("m", "texto " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 700), 'x'));
      if (i % 3 == 0) t.deleteRecord();
    }
    t.pack();
    EXPECT_EQ(t.recCount(), 200u);
  }
  {
    auto t = Table::open(dir / "p", dbf::exclusive());
    EXPECT_EQ(t.recCount(), 200u);
    int i = 1;
    // Multiples of 3 were packed away, so i has to run 1, 2, 4, 5, 7 and so on. The step depends
    // on i before the change: from 5, 5 % 3 == 2 adds 2 and gives 7.
    for (t.goTop(); !t.eof(); t.skip(), i += (i % 3 == 2) ? 2 : 1) {
      EXPECT_EQ(t.text("k"), (std::to_string(i) + "   ").substr(0, 3));
      EXPECT_EQ(t.memo("m"), "texto " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 700), 'x'));
    }
    t.zap();
    EXPECT_EQ(t.recCount(), 0u);
    EXPECT_TRUE(t.eof());
    t.append();
    t.setMemo("m", "nuevo");
  }
  auto t = Table::open(dir / "p");
  EXPECT_EQ(t.recCount(), 1u);
  EXPECT_EQ(t.memo("m"), "nuevo");
  // The header block and one block for "nuevo", 2 * 512. Memo blocks from before the zap would
  // make the file larger.
  EXPECT_EQ(fs::file_size(dir / "p.dbt"), 1024u); // zap left a fresh memo file
  // Only the files of the table remain: no scratch files left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

  EXPECT_THROW(t.pack(), dbf::Error); // shared: packing needs the table to itself
  EXPECT_THROW(t.zap(), dbf::Error);
}

TEST(Table, CopiesCarryMemoTextNotBlockNumbers) {
  TempDir dir;
  Table::create(dir / "src", {{"k", 'C', 2, 0}, {"m", 'M', 10, 0}});
  const std::string big(1300, 'a');
  {
    auto t = Table::open(dir / "src");
    t.append();
    t.setMemo("m", "uno");
    // A second text for the same record: the copy must carry this one and leave out the one it
    // replaced.
    t.setMemo("m", "uno bis"); // the old text stays behind in the memo file
    t.append();
    t.setText("k", "b");
    t.append();
    t.setMemo("m", big);
    t.deleteRecord();
  }
  const std::string srcDbt = slurp(dir / "src.dbt");
  auto t = Table::open(dir / "src");
  t.copyTo(dir / "dst");
  t.copyStructureTo(dir / "vacia");
  // Copying only reads the source; its memo file must be the same byte for byte.
  EXPECT_EQ(slurp(dir / "src.dbt"), srcDbt);

  auto c = Table::open(dir / "dst");
  EXPECT_EQ(c.recCount(), 3u);
  EXPECT_EQ(c.memo("m"), "uno bis");
  // Block 0 is the memo file's header, so 1 is the first block that can hold text.
  EXPECT_EQ(c.raw("m"), "         1"); // written afresh, from the first block
  c.skip();
  EXPECT_EQ(c.memo("m"), "");
  EXPECT_TRUE(c.isBlank("m"));
  c.skip();
  EXPECT_TRUE(c.deleted());
  EXPECT_EQ(c.memo("m"), big);
  // Only live text was copied: one block for "uno bis", three for the big one.
  EXPECT_EQ(fs::file_size(dir / "dst.dbt"), 512u * 5);

  auto v = Table::open(dir / "vacia");
  EXPECT_EQ(v.recCount(), 0u);
  EXPECT_EQ(v.fields(), t.fields());
  EXPECT_TRUE(v.hasMemo());
  // The same file as the source, spelt in another case. Creating the target would replace the
  // table being read, so the copy is refused.
  EXPECT_THROW(t.copyTo(dir / "SRC.dbf"), dbf::Error);
}

TEST(Table, NamesAreFoundWithoutRegardToCase) {
  TempDir dir;
  Table::create(dir / "USER020.DAT", {{"i5", 'C', 1, 0}});
  auto t = Table::open(dir / "user020.dat");
  // The alias has no extension, while path() gives the spelling found on disk and not the one
  // asked for.
  EXPECT_EQ(t.alias(), "user020");
  EXPECT_EQ(t.path().filename(), "USER020.DAT");
  t.close();

  Table::create(dir / "Personal", {{"m", 'M', 10, 0}});
  EXPECT_TRUE(fs::exists(dir / "Personal.dbf"));
  fs::rename(dir / "Personal.dbf", dir / "PERSONAL.DBF");
  fs::rename(dir / "Personal.dbt", dir / "PERSONAL.DBT");
  // Re-creating replaces the files found, never making a second spelling.
  Table::create(dir / "personal", {{"m", 'M', 10, 0}, {"x", 'C', 1, 0}});
  // USER020.DAT, PERSONAL.DBF and PERSONAL.DBT. A second spelling of the table would make it five.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
  EXPECT_EQ(Table::open(dir / "personal", dbf::shared("per")).fieldCount(), 2);

  Table::create(dir / "asiste", {{"x", 'C', 1, 0}});
  // Two files that differ only in case, which needs a case-sensitive file system. Neither may be
  // picked silently, so opening has to fail as ambiguous.
  fs::copy_file(dir / "asiste.dbf", dir / "ASISTE.dbf");
  expectError([&] { (void)Table::open(dir / "asiste"); }, dbf::ErrorKind::Ambiguous, "asiste");
  expectError([&] { (void)Table::open(dir / "nada"); }, dbf::ErrorKind::NotFound, "nada.dbf");

  // From here a bare file name is looked up in this folder. The setting outlives the call, so it
  // is put back to empty below; otherwise later tests would look for their names here.
  dbf::setWorkingFolder(dir.path());
  EXPECT_EQ(Table::open("user020.dat").recCount(), 0u);
  dbf::setWorkingFolder({});
}

TEST(Table, DamagedFilesGiveAClearErrorNamingTheFile) {
  TempDir dir;
  Table::create(dir / "good", {{"c", 'C', 10, 0}, {"m", 'M', 10, 0}});
  {
    auto t = Table::open(dir / "good");
    for (int i = 0; i < 3; ++i) t.append();
  }
  const std::string good = slurp(dir / "good.dbf");
  // Writes a changed copy of the good .dbf with an undamaged .dbt beside it, so that the change is
  // the only thing wrong. Returns the name so the list can be built in place.
  const auto variant = [&](const std::string& name, auto change) {
    std::string b = good;
    change(b);
    spit(dir / (name + ".dbf"), b);
    fs::copy_file(dir / "good.dbt", dir / (name + ".dbt"));
    return name;
  };
  // The good file has a 97-byte header and three records of 21, 161 bytes with the end mark. The
  // changes: too few bytes for three records, less than a header, an unknown version byte, header
  // lengths of 16 and of 0x7F61, a record length of 5 against 21, no 0x0D after the fields, an
  // unknown type, and a memo field 5 wide instead of 10.
  const std::vector<std::string> damaged = {
      variant("corta", [](std::string& b) { b.resize(b.size() - 50); }),
      variant("vacia", [](std::string& b) { b.resize(10); }),
      variant("version", [](std::string& b) { b[0] = '\x8B'; }),
      variant("cabecera", [](std::string& b) { b[8] = '\x10'; b[9] = '\x00'; }),
      variant("cabecera2", [](std::string& b) { b[9] = '\x7F'; }),
      variant("registro", [](std::string& b) { b[10] = '\x05'; }),
      variant("sinfin", [](std::string& b) { b[96] = 'X'; }),
      variant("tipo", [](std::string& b) { b[32 + 11] = 'Q'; }),
      variant("ancho", [](std::string& b) { b[64 + 16] = '\x05'; }),
  };
  for (const auto& name : damaged)
    expectError([&] { (void)Table::open(dir / name); }, dbf::ErrorKind::BadFile, name + ".dbf");

  fs::remove(dir / "corta.dbt");
  // The table itself is sound but has a memo field and no .dbt, which must fail at opening and not
  // at the first memo read.
  spit(dir / "sinmemo.dbf", good);
  expectError([&] { (void)Table::open(dir / "sinmemo"); }, dbf::ErrorKind::BadFile, "sinmemo");
  spit(dir / "memocorto.dbf", good);
  // Three bytes are less than the 512-byte header block. This time the memo file is the one to be
  // named.
  spit(dir / "memocorto.dbt", "abc");
  expectError([&] { (void)Table::open(dir / "memocorto"); }, dbf::ErrorKind::BadFile, "memocorto.dbt");
}

TEST(Table, BytesPastTheCountedRecordsAreNoError) {
  TempDir dir;
  Table::create(dir / "t", {{"c", 'C', 4, 0}});
  {
    auto t = Table::open(dir / "t");
    t.append();
    t.setText("c", "uno");
  }
  {
    // A second append that was cut short: half a record and no count.
    std::ofstream out(dir / "t.dbf", std::ios::binary | std::ios::app);
    // These bytes land after the end-of-file mark, while the count in the header stays at 1.
    out << " do";
  }
  auto t = Table::open(dir / "t");
  EXPECT_EQ(t.recCount(), 1u);
  EXPECT_EQ(t.text("c"), "uno ");
  t.append();
  t.setText("c", "dos");
  t.close();
  t = Table::open(dir / "t");
  EXPECT_EQ(t.recCount(), 2u);
  t.goBottom();
  EXPECT_EQ(t.text("c"), "dos ");
  // The new record starts at 65 + 5 = 70, right after the counted one, and so covers the stray
  // bytes. The size is 76, with nothing of the leftovers in between.
  EXPECT_EQ(fs::file_size(dir / "t.dbf"), 33u + 32u + 2 * 5u + 1u);
}

TEST(Table, ReadsHeadersEndingWithAnExtraNul) {
  // Some writers end the field list with 0x0D 0x00: the header length says
  // where records start.
  TempDir dir;
  Table::create(dir / "t", {{"c", 'C', 3, 0}});
  {
    auto t = Table::open(dir / "t");
    t.append();
    t.setText("c", "abc");
  }
  std::string b = slurp(dir / "t.dbf");
  // The header grows from 32 + 32 + 1 = 65 to 66 bytes, and the length at offset 8 is changed to
  // match. A reader that worked out the start from the field count would begin one byte early and
  // read " ab".
  b.insert(65, 1, '\0');
  b[8] = 66;
  spit(dir / "t.dbf", b);
  auto t = Table::open(dir / "t");
  EXPECT_EQ(t.headerLength(), 66);
  EXPECT_EQ(t.text("c"), "abc");
}

TEST(Table, ScansBeyondTheReadAheadWindowSeeEveryWrite) {
  TempDir dir;
  Table::create(dir / "big", {{"n", 'N', 6, 0}, {"c", 'C', 100, 0}});
  // 2000 records of 107 bytes, about 214 KB, so that a scan cannot be served from one small
  // buffer.
  auto t = Table::open(dir / "big");
  for (int i = 0; i < 2000; ++i) {
    t.append();
    t.setNumber("n", i);
  }
  // Change records while scanning forward: later reads must see the writes.
  for (t.goTop(); !t.eof(); t.skip()) t.setNumber("n", t.number("n") * 2);
  long sum = 0;
  for (t.goTop(); !t.eof(); t.skip()) sum += static_cast<long>(t.number("n"));
  // Twice the sum of 0 to 1999, which is 3998000. A stale read in either pass would change it.
  EXPECT_EQ(sum, 2L * 1999 * 2000 / 2);
  t.goBottom();
  for (int i = 0; i < 1000; ++i) t.skip(-1);
  // 1000 steps back from record 2000 is record 1000, written with 999 and then doubled.
  EXPECT_EQ(t.number("n"), 2 * 999);
}

// Records made away from the table read back as the table's own setters
// would have written them, and refuse what those refuse.
TEST(RecordBuffer, MakesTheRecordsATableWouldAndRefusesTheSameValues) {
  TempDir dir;
  const std::vector<dbf::FieldDef> defs = {
      {"nombre", 'C', 6, 0}, {"fecha", 'D', 8, 0}, {"n", 'N', 5, 1}, {"ok", 'L', 1, 0}};
  Table::create(dir / "t", defs);
  // The buffer gets normalised definitions, as create would store them, so its widths and offsets
  // match the table's.
  dbf::RecordBuffer rec(dbf::normalise(defs));
  rec.setText(0, "PEÑALOZA"); // cut to the width, in the table's code page
  rec.setDate(1, *dbf::Date::fromYmd(2026, 12, 18));
  rec.setNumber(2, 12.25);
  rec.setLogical(3, true);
  // The literal is split so that the "A" is not taken as part of the hex escape.
  EXPECT_EQ(rec.field(0), "PE\xD1" "ALO");
  EXPECT_EQ(rec.field(2), " 12.3");
  {
    auto t = Table::open(dir / "t", dbf::exclusive());
    t.append();
    t.setRecord(rec.bytes());
    // Blanks every field, so the second record carries nothing over from the first: only nombre is
    // set and n reads as blank.
    rec.clear();
    rec.setRaw(0, "AB");
    t.append();
    t.setRecord(rec.bytes());
  }
  auto t = Table::open(dir / "t");
  EXPECT_EQ(t.text("nombre"), "PEÑALO");
  EXPECT_EQ(t.date("fecha"), *dbf::Date::fromYmd(2026, 12, 18));
  EXPECT_EQ(t.number("n"), 12.3);
  EXPECT_TRUE(t.logical("ok"));
  t.skip();
  EXPECT_EQ(t.text("nombre"), "AB    ");
  EXPECT_TRUE(t.isBlank("n"));

  // Gives nullopt when nothing is thrown, so a value wrongly accepted fails the comparison instead
  // of passing unseen.
  const auto kindOf = [&](const std::function<void()>& set) -> std::optional<dbf::ErrorKind> {
    try {
      set();
    } catch (const dbf::Error& e) {
      return e.kind();
    }
    return std::nullopt;
  };
  // InvalidValue is for contents the field cannot hold: "10000.0" needs 7 characters of 5, and the
  // Japanese text has no Windows-1252 form. InvalidArgument is for a wrong call: text into a
  // number field, or index 9 where there are four fields.
  EXPECT_EQ(kindOf([&] { rec.setNumber(2, 10000.0); }), dbf::ErrorKind::InvalidValue);
  EXPECT_EQ(kindOf([&] { rec.setText(0, "日本"); }), dbf::ErrorKind::InvalidValue);
  EXPECT_EQ(kindOf([&] { rec.setText(2, "1"); }), dbf::ErrorKind::InvalidArgument);
  EXPECT_EQ(kindOf([&] { rec.setRaw(9, "1"); }), dbf::ErrorKind::InvalidArgument);
  EXPECT_EQ(rec.field(0), "AB    "); // a refused value leaves the field as it was
}
