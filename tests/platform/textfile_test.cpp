/*
 * Checks reading and writing of small Windows-1252 text files that end in the byte 0x1A. The
 * helpers put and read raw bytes, so each direction is compared with the disk and not only with
 * its opposite. Further tests cover text that cannot be encoded, names that differ only in case,
 * and missing paths.
 */
#include "platform/textfile.h"

#include "dbf/error.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends and the 0x1A byte exactly as stored.
std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Returns the kind of the dbf::Error thrown by f. If nothing is thrown the test is marked failed
// and the returned kind has no meaning; other exceptions pass through.
dbf::ErrorKind kindOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const dbf::Error& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no error";
  return dbf::ErrorKind::InvalidArgument;
}

TEST(TextFile, WritesWindows1252WithOneEndOfFileByteAndReadsItBack) {
  const testsupport::TempDir dir;
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"", "\x1A"},
      {"Año\r\nPeña €", "A\xF1o\r\nPe\xF1" "a \x80\x1A"},
      // Text that already ends in the byte keeps it: only one is added and
      // only one is dropped.
      {"fin\x1A", "fin\x1A\x1A"},
  };
  for (const auto& c : cases) {
    const auto file = dir / "nota.txt";
    const QString text = QString::fromUtf8(c.text);
    platform::writeTextFile(file, text);
    EXPECT_EQ(bytesOf(file), c.bytes) << c.text;
    EXPECT_EQ(platform::readTextFile(file), text) << c.text;
  }
}

// The byte is dropped only at the very end: "a", 0x1A, "b" comes back whole. That literal is split
// because a hex escape would take the following b as another digit.
TEST(TextFile, ReadDropsOnlyOneTrailingEndOfFileByte) {
  const testsupport::TempDir dir;
  const struct {
    std::string stored;
    std::string read;
  } cases[] = {
      {"", ""},
      {"sin marca", "sin marca"},
      {"\x1A", ""},
      {"a\x1A\x1A", "a\x1A"},
      {"a\x1A" "b", "a\x1A" "b"},
  };
  for (const auto& c : cases) {
    put(dir / "f.txt", c.stored);
    EXPECT_EQ(platform::readTextFileBytes(dir / "f.txt"), c.read) << c.stored;
  }
  put(dir / "g.txt", "Se\xF1or\x1A");
  EXPECT_EQ(platform::readTextFile(dir / "g.txt"), QStringLiteral("Señor"));
}

TEST(TextFile, TextWithoutAWindows1252FormIsRefusedAndNothingChanges) {
  const testsupport::TempDir dir;
  put(dir / "nota.txt", "antes\x1A");
  // The second text begins with characters that can be encoded, so a write that started before
  // checking the whole text would leave a trace.
  for (const char* text : {"漢字", "ok 😀"}) {
    EXPECT_EQ(kindOf([&] { platform::writeTextFile(dir / "nota.txt", QString::fromUtf8(text)); }),
              dbf::ErrorKind::InvalidValue)
        << text;
  }
  EXPECT_EQ(bytesOf(dir / "nota.txt"), "antes\x1A");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no scratch file left";
}

// The name is looked up without regard to case, so "nota.txt" writes into the existing NOTA.TXT.
// The checks need a file system that tells the two names apart.
TEST(TextFile, AnExistingFileIsReplacedUnderItsOwnSpelling) {
  const testsupport::TempDir dir;
  put(dir / "NOTA.TXT", "viejo");
  platform::writeTextFile(dir / "nota.txt", QStringLiteral("nuevo"));
  EXPECT_EQ(bytesOf(dir / "NOTA.TXT"), "nuevo\x1A");
  EXPECT_FALSE(fs::exists(dir / "nota.txt"));
  EXPECT_EQ(platform::readTextFile(dir / "Nota.Txt"), QStringLiteral("nuevo"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Writing does not create a missing folder; it reports NotFound, as reading a missing file does.
TEST(TextFile, MissingFileOrFolderIsAnError) {
  const testsupport::TempDir dir;
  EXPECT_EQ(kindOf([&] { platform::readTextFile(dir / "nada.txt"); }), dbf::ErrorKind::NotFound);
  EXPECT_EQ(kindOf([&] { platform::writeTextFile(dir / "no-existe/nota.txt", QStringLiteral("x")); }),
            dbf::ErrorKind::NotFound);
}

} // namespace
