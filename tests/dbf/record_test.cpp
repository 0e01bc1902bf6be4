// A stored record read through its fields, and the pieces of the engine the
// logic above it uses to find its files.
#include "dbf/error.h"
#include "dbf/memory.h"
#include "dbf/paths.h"
#include "dbf/recordview.h"
#include "dbf/table.h"
#include "dbf/wholefile.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using dbf::Table;
using testsupport::TempDir;

// The table's own reading of record 1 is the yardstick: views over the raw bytes, and later a
// buffer filled by hand, must agree with it field by field.
TEST(RecordView, SlicesTheStoredRecordAsTheTableReadsIt) {
  TempDir dir;
  const std::vector<dbf::FieldDef> defs = {
      {"codigo", 'C', 8, 0}, {"fecha", 'D', 8, 0}, {"nombre", 'C', 12, 0}, {"importe", 'N', 8, 2}, {"ok", 'L', 1, 0}};
  Table::create(dir / "t", defs);
  {
    // The writing has a block of its own so that the exclusive handle is gone before the shared
    // open below.
    auto t = Table::open(dir / "t", dbf::exclusive());
    t.append();
    t.setText("codigo", "00000042");
    t.setDate("fecha", *dbf::Date::fromYmd(2026, 12, 5));
    t.setText("nombre", " Peña ");
    t.setNumber("importe", 12.5);
    t.setLogical("ok", true);
    // Only codigo is set in the second record, so its date stays blank; the empty-date check
    // further down relies on that.
    t.append();
    t.setText("codigo", "00000043");
    t.deleteRecord();
  }
  auto t = Table::open(dir / "t", dbf::shared());
  const std::vector<dbf::Field> fields = t.fields();
  std::vector<std::string> stored;
  // The callback gets a view of each record, so the bytes are copied into strings that outlast the
  // scan.
  t.scan(1, t.recCount(), [&](std::uint32_t, std::string_view r) { stored.emplace_back(r); });
  ASSERT_EQ(stored.size(), 2u);

  t.go(1);
  const dbf::RecordView v(fields, stored[0]);
  EXPECT_FALSE(v.deleted());
  for (int f = 0; f < t.fieldCount(); ++f) EXPECT_EQ(v.field(f), t.rawView(f)) << f;
  EXPECT_EQ(v.fieldBytes(), t.recordView());
  // One deletion mark byte comes before the fields: 8+8+12+8+1 makes 37 field bytes in a stored
  // record of 38.
  EXPECT_EQ(v.stored().substr(1), v.fieldBytes());
  EXPECT_EQ(v.text(2), t.text("nombre"));
  // The literal is split because 'a' is a hex digit and would be taken into the \xF1 escape. The
  // leading blank given to setText is gone as well as the padding.
  EXPECT_EQ(v.trimmed(2), std::string("Pe\xF1" "a")); // stored bytes, Windows-1252
  EXPECT_EQ(v.date(1), dbf::Date::fromYmd(2026, 12, 5));
  EXPECT_TRUE(v.field(-1).empty()); // a field the table lacks reads empty
  EXPECT_TRUE(v.field(99).empty());

  const dbf::RecordView gone(fields, stored[1]);
  EXPECT_TRUE(gone.deleted());
  EXPECT_EQ(gone.trimmed(0), "00000043");
  EXPECT_EQ(gone.date(1), dbf::Date()); // blank: the empty date

  // A buffer made by field gives the same stored record, and its view the
  // same fields.
  dbf::RecordBuffer b(fields);
  b.setText(0, "00000042");
  b.setDate(1, *dbf::Date::fromYmd(2026, 12, 5));
  b.setText(2, " Peña ");
  b.setNumber(3, 12.5);
  b.setLogical(4, true);
  EXPECT_EQ(b.bytes(), v.fieldBytes());
  EXPECT_EQ(b.view().stored(), v.stored());
  for (int f = 0; f < 5; ++f) EXPECT_EQ(b.field(f), v.field(f)) << f;
}

TEST(Paths, ATableFileIsFoundWithoutRegardToCaseOrNamedAsTheProgramSpellsIt) {
  TempDir dir;
  // With no such file yet, the name comes back as given plus .dbf; once ASISTE.DBF exists, that
  // spelling wins.
  EXPECT_EQ(dbf::tableFile(dir.path(), "asiste"), dir / "asiste.dbf");
  std::ofstream(dir / "ASISTE.DBF") << "x";
  EXPECT_EQ(dbf::tableFile(dir.path(), "asiste"), dir / "ASISTE.DBF");
}

TEST(WholeFile, IsReplacedWholeAndLeavesNothingBeside) {
  TempDir dir;
  // The pieces are joined with nothing between them, so the empty one leaves no trace.
  dbf::writeWholeFile(dir / "nota.txt", {"uno", "", "dos"});
  EXPECT_EQ(dbf::readWholeFile(dir / "NOTA.TXT"), "unodos");
  dbf::writeWholeFile(dir / "NOTA.txt", {"tres"}); // keeps the spelling it has
  EXPECT_EQ(dbf::readWholeFile(dir / "nota.txt"), "tres");
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
  // The folder falta does not exist, and the write fails instead of making it.
  EXPECT_THROW(dbf::writeWholeFile(dir / "falta" / "x.txt", {"x"}), dbf::Error);
  EXPECT_THROW(dbf::readWholeFile(dir / "otra.txt"), dbf::Error);
}

TEST(Memory, LargeBlocksAndContainersHoldWhatIsPutInThem) {
  dbf::ByteBlock none;
  EXPECT_EQ(none.size(), 0u);
  // One small block and one of 3,145,728 bytes go through the same checks.
  for (const std::size_t size : {std::size_t{100}, std::size_t{3} << 20}) {
    dbf::ByteBlock b(size);
    ASSERT_EQ(b.size(), size);
    EXPECT_EQ(b.data()[size - 1], '\0');
    b.data()[0] = 'a';
    b.data()[size - 1] = 'z';
    dbf::ByteBlock moved = std::move(b);
    EXPECT_EQ(moved.data()[0], 'a');
    EXPECT_EQ(moved.data()[size - 1], 'z');
    // Moving hands the memory over, and the source is left null.
    EXPECT_EQ(b.data(), nullptr);
  }
  dbf::PageVector<std::uint32_t> v;
  for (std::uint32_t i = 0; i < 500000; ++i) v.push_back(i); // grows past a page block
  EXPECT_EQ(v[499999], 499999u);
  dbf::PageString s;
  for (int i = 0; i < 100000; ++i) s += std::string_view("0123456789");
  // 100,000 appends of ten characters; the last ten start at 999,990.
  EXPECT_EQ(s.size(), 1000000u);
  EXPECT_EQ(s.substr(999990), "0123456789");
}
