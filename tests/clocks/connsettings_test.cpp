/*
 * Tests the connection settings of the clock slots, where slot n is record n of user020.dat. Each
 * test starts from the five records that createShippedClockSettings writes. Settings go in through
 * writeSlotRecord, or through the fixture's store() when a test needs field texts that the writer
 * does not produce, and come back through readSlotRecord.
 */
#include "clocks/connsettings.h"

#include "dbf/table.h"
#include "shell/operators.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using clocks::readSlotRecord;
using clocks::writeSlotRecord;

namespace {

class ConnectionSettings : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override { shell::createShippedClockSettings(dir.path()); }

  // Puts raw texts into the record of a slot. writeSlotRecord takes the connection kind as a bool
  // and writes e or u, so a capital E or a blank kind can only be planted this way.
  void store(int slot, const char* i5, const char* i6, bool i16) {
    dbf::Table t = dbf::Table::open(dir / "user020.dat", dbf::exclusive());
    t.go(static_cast<std::uint32_t>(slot));
    t.setText("I5", i5);
    t.setText("I6", i6);
    t.setLogical("I16", i16);
  }
};

TEST_F(ConnectionSettings, FiveSlotsWrittenAreReadBackEachInItsOwnRecord) {
  // Odd slots are network clocks, and slots 4 and 5 have control switched on. Neighbouring slots
  // therefore differ, and a write to the wrong record would show.
  for (int slot = 1; slot <= 5; ++slot)
    ASSERT_TRUE(writeSlotRecord(dir.path(), slot, slot % 2 == 1, "10.0.0." + std::to_string(slot), slot >= 4));
  for (int slot = 1; slot <= 5; ++slot) {
    const auto r = readSlotRecord(dir.path(), slot);
    SCOPED_TRACE(slot);
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(r.kind, slot % 2 == 1 ? "e" : "u");
    EXPECT_EQ(r.network(), slot % 2 == 1);
    EXPECT_EQ(r.address, "10.0.0." + std::to_string(slot));
    EXPECT_EQ(r.control, slot >= 4);
  }
  // The fields nobody writes stay as shipped.
  dbf::Table t = dbf::Table::open(dir / "user020.dat", dbf::shared());
  // Still five: the writes changed the existing records and appended none.
  EXPECT_EQ(t.recCount(), 5u);
  t.go(3);
  EXPECT_EQ(t.text("I1"), "3         ");
}

TEST_F(ConnectionSettings, OnlyALowerCaseEMeansTheNetworkAndTheAddressIsTrimmedForConnecting) {
  const struct {
    const char* i5;
    const char* i6;
    bool network;
    const char* shown;
    const char* connectsTo;
  } cases[] = {
      {"e", "192.168.1.201", true, "192.168.1.201", "192.168.1.201"},
      {"e", "  10.1.1.7   ", true, "  10.1.1.7", "10.1.1.7"},
      {"E", "10.1.1.7", false, "10.1.1.7", "10.1.1.7"},
      {"u", "10.1.1.7", false, "10.1.1.7", "10.1.1.7"},
      {"", "", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("I5=\"") + c.i5 + "\" I6=\"" + c.i6 + "\"");
    store(2, c.i5, c.i6, false);
    const auto r = readSlotRecord(dir.path(), 2);
    EXPECT_EQ(r.network(), c.network);
    EXPECT_EQ(r.address, c.shown);
    EXPECT_EQ(r.trimmedAddress(), c.connectsTo);
  }
}

TEST_F(ConnectionSettings, AnAddressLongerThanTheFieldIsCutToIt) {
  ASSERT_TRUE(writeSlotRecord(dir.path(), 1, true, "1234567890123456789", false));
  // Of the 19 characters 15 are kept, enough for the longest dotted IPv4 address, and the write
  // still reports success.
  EXPECT_EQ(readSlotRecord(dir.path(), 1).address, "123456789012345");
}

TEST_F(ConnectionSettings, ASlotWithoutARecordReadsAsABlankUsbSlotAndIsNeverWritten) {
  {
    dbf::Table t = dbf::Table::open(dir / "user020.dat", dbf::exclusive());
    t.go(5);
    t.deleteRecord();
    // deleteRecord only marks the record. pack removes it, so that record 5 no longer exists, and
    // needs the exclusive open above.
    t.pack();
  }
  const auto r = readSlotRecord(dir.path(), 5);
  EXPECT_FALSE(r.exists);
  EXPECT_FALSE(r.network());
  EXPECT_EQ(r.address, "");
  EXPECT_FALSE(writeSlotRecord(dir.path(), 5, true, "10.0.0.5", true));
  // Record numbers start at 1, so there is no slot 0 either.
  EXPECT_FALSE(writeSlotRecord(dir.path(), 0, true, "10.0.0.5", true));
  dbf::Table t = dbf::Table::open(dir / "user020.dat", dbf::shared());
  EXPECT_EQ(t.recCount(), 4u);
}

} // namespace
