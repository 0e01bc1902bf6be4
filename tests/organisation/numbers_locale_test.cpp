#include "datastore/timerules.h"
#include "dbf/expr.h"
#include "dbf/table.h"
#include "organisation/codes.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Runs the process under a Spanish locale, where printf writes "1,50" and
// strtod stops at the point, as a Qt program does once it takes the
// locale from the environment; the locale is compiled into the test's own
// folder so that no system locale is needed.
class SpanishLocale : public ::testing::Test {
protected:
  testsupport::TempDir dir;

  void SetUp() override {
    const std::string folder = (dir / "locales").string();
    std::filesystem::create_directories(folder);
    const std::string command = "localedef -i es_PE -f UTF-8 '" + folder + "/es_PE.UTF-8' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "localedef es_PE.UTF-8";
    ::setenv("LOCPATH", folder.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "es_PE.UTF-8"), nullptr);
    char shown[16];
    std::snprintf(shown, sizeof shown, "%.2f", 1.5);
    ASSERT_STREQ(shown, "1,50"); // the locale really bites
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
  }
};

TEST_F(SpanishLocale, NumbersAreWrittenAndReadWithAPointWhateverTheLocale) {
  EXPECT_EQ(dbf::encodeNumericKey(12.5, 8, 2), "00012.50");
  EXPECT_EQ(dbf::encodeNumericKey(-0.25, 6, 2), ",,,.*'"); // complemented digits sort first
  EXPECT_DOUBLE_EQ(organisation::codeValue("12.5"), 12.5);
  EXPECT_DOUBLE_EQ(organisation::codeValue(" -3.75x"), -3.75);
  EXPECT_DOUBLE_EQ(datastore::textValue("8.35"), 8.35);

  // A table with a numeric field and an index on STR() of it: the stored
  // value, its key and a seek by text all use the point.
  dbf::Table::create(dir / "cifras", {{"v", 'N', 8, 2}});
  auto t = dbf::Table::open(dir / "cifras", dbf::exclusive());
  for (double v : {12.5, 3.25, 100.0}) {
    t.append();
    t.setNumber("v", v);
  }
  t.createIndex(dir / "icifras", "str(v,8,2)");
  EXPECT_TRUE(t.seek("   12.50"));
  EXPECT_DOUBLE_EQ(t.number("v"), 12.5);
  EXPECT_EQ(t.raw("v"), "   12.50");
  t.createIndex(dir / "ivalor", "v");
  EXPECT_TRUE(t.seek(3.25));
  EXPECT_EQ(t.recNo(), 2u);
}

} // namespace
