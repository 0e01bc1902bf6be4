/*
 * Checks how widgets::tableStep runs a piece of table work and reports its outcome. A step that
 * ends gives true, a table in use elsewhere gives false and a notice, and other exceptions pass to
 * the caller. The tests make the conflict by holding the same file open exclusively while
 * appendOne() tries to open it, and the scripted dialogs stand in for the user.
 */
#include "widgets/tablestep.h"

#include "dbf/error.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "support/scripted_test.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace {

class TableStep : public testsupport::ScriptedTest {
protected:
  testsupport::TempDir dir;

  void SetUp() override { dbf::Table::create(dir / "feriado", {{"FECHA", 'D', 8, 0}, {"TIPO", 'C', 30, 0}}); }

  // Needs the file to itself, so it is refused while another Table has it open. Its own hold ends
  // on return.
  void appendOne() {
    dbf::Table t = dbf::Table::open(dir / "feriado.dbf", dbf::exclusive());
    t.append();
    t.setText("TIPO", "AÑO NUEVO");
  }

  std::uint32_t records() const { return dbf::Table::open(dir / "feriado.dbf", dbf::shared()).recCount(); }
};

TEST_F(TableStep, AStepThatEndsIsDoneWithoutANotice) {
  EXPECT_TRUE(widgets::tableStep([&] { appendOne(); }, QStringLiteral("feriado")));
  EXPECT_EQ(records(), 1u);
  EXPECT_TRUE(scripted.dialogs().shown().empty());
}

TEST_F(TableStep, ATableHeldElsewhereStopsTheStepWithTheNoticeNamingIt) {
  bool after = false;
  {
    // Held only within this block: records() below opens the same file and would be refused too.
    const dbf::Table held = dbf::Table::open(dir / "feriado.dbf", dbf::exclusive());
    // The notice carries the name given to tableStep, "feriados", and not that of the file,
    // "feriado".
    scripted.dialogs().expectInformation(QStringLiteral("La tabla feriados está siendo usada por otro puesto"),
                                         QStringLiteral("Aviso "));
    EXPECT_FALSE(widgets::tableStep(
        [&] {
          appendOne();
          after = true;
        },
        QStringLiteral("feriados")));
  }
  EXPECT_FALSE(after) << "the rest of the step never runs";
  EXPECT_EQ(records(), 0u);
}

TEST_F(TableStep, WithoutANameTheNoticeNamesTheRefusedFile) {
  const dbf::Table held = dbf::Table::open(dir / "feriado.dbf", dbf::exclusive());
  scripted.dialogs().expectInformation(QStringLiteral("La tabla feriado está siendo usada por otro puesto"));
  EXPECT_FALSE(widgets::tableStep([&] { appendOne(); }));
}

TEST_F(TableStep, OtherFailuresGoOnToTheCaller) {
  // A missing file is also a table error, but not one of use elsewhere, so it must not become a
  // notice.
  EXPECT_THROW(widgets::tableStep([&] { dbf::Table::open(dir / "ausente.dbf", dbf::shared()); }), dbf::Error);
  EXPECT_THROW(widgets::tableStep([] { throw std::runtime_error("fallo"); }, QStringLiteral("feriado")),
               std::runtime_error);
  EXPECT_TRUE(scripted.dialogs().shown().empty());
}

} // namespace
