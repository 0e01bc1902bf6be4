// The quick absence summary's three runs over one small working folder: which
// days each lists and with what text, the counters, the punches it copies
// into the station's work table, and an empty range.
#include "reports/absences.h"

#include "absences_fixture.h"

#include "datastore/hidedeleted.h"
#include "dbf/table.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using absencetest::day;
using reports::AbsenceRun;

namespace {

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A row as "code weekday date|element 6|element 7".
std::string text(const reports::AbsenceRow& r) {
  return trimmed(r.element(3)) + " " + r.element(1) + " " + r.element(2) + "|" + r.element(6) + "|" + r.element(7);
}

class Absences : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  fs::path work = dir / "trabajo";
  fs::path temp = dir / "temp";
  datastore::HideDeleted hidden{true};

  void SetUp() override {
    fs::create_directories(work);
    fs::create_directories(temp);
    absencetest::build(work);
  }

  reports::AbsenceSummary run(AbsenceRun kind, int first = 1, int last = 11) {
    auto s = reports::absenceSummary(kind, day(first), day(last), work, temp);
    EXPECT_TRUE(s.has_value());
    return s ? *s : reports::AbsenceSummary{};
  }
  std::vector<std::string> listed(AbsenceRun kind, int first = 1, int last = 11) {
    std::vector<std::string> out;
    for (const auto& r : run(kind, first, last).rows) out.push_back(text(r));
    return out;
  }
};

TEST_F(Absences, EachRunListsItsDaysOfTheActiveStaffInDniOrder) {
  struct Case {
    AbsenceRun run;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {AbsenceRun::Absences,
       {// the rostered holiday stays an absence
        "00000003 Mar 08/12/2026| Falta |",
        // an unrostered working day, a rostered one, a voided and a control
        // punch alone, a deleted punch: all without a punch
        "00000001 Mar 01/12/2026| Falta|", "00000001 Mie 02/12/2026| Falta |", "00000001 Vie 04/12/2026| Falta|",
        "00000001 Lun 07/12/2026| Falta|", "00000001 Vie 11/12/2026| Falta|"}},
      {AbsenceRun::Detail,
       {"00000003 Sab 05/12/2026| Descanso |", "00000003 Dom 06/12/2026| Descanso |",
        "00000003 Mar 08/12/2026| Falta |", "00000001 Mar 01/12/2026| Falta|", "00000001 Mie 02/12/2026| Falta |",
        "00000001 Jue 03/12/2026| Descanso Prog.|", "00000001 Vie 04/12/2026| Falta|",
        "00000001 Sab 05/12/2026| Descanso |", "00000001 Dom 06/12/2026| Descanso |",
        "00000001 Lun 07/12/2026| Falta|",
        // an unrostered holiday is no absence; the detail names it
        "00000001 Mar 08/12/2026| Feriado|",
        // the status of the day's first punch; a plain punch lists nothing
        "00000001 Mie 09/12/2026| Vac. |", "00000001 Vie 11/12/2026| Falta|"}},
      {AbsenceRun::Presences,
       {"00000003 Mar 01/12/2026| |08:00:00", "00000003 Mie 02/12/2026| |08:00:00",
        "00000003 Jue 03/12/2026| |08:00:00", "00000003 Vie 04/12/2026| |08:00:00",
        "00000003 Lun 07/12/2026| |08:00:00", "00000003 Mie 09/12/2026| |08:00:00",
        "00000003 Jue 10/12/2026| |08:00:00", "00000003 Vie 11/12/2026| |08:00:00",
        "00000001 Mie 09/12/2026| |08:05:00",
        // the first in time order, wherever it was stored
        "00000001 Jue 10/12/2026| |07:58:12"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(listed(c.run), c.rows) << reports::absenceRunWord(c.run);
}

TEST_F(Absences, RowsCarryThePersonAsStoredAndTheCountersCountRecordsAndRows) {
  const reports::AbsenceSummary s = run(AbsenceRun::Absences);
  // The deleted person is neither walked nor counted; the inactive one is
  // counted, never listed.
  EXPECT_EQ(s.persons, 3u);
  ASSERT_EQ(s.rows.size(), 6u);
  const reports::AbsenceRow& r = s.rows.at(1);
  EXPECT_EQ(r.fecha, day(1));
  EXPECT_EQ(r.element(3), "00000001");
  EXPECT_EQ(r.element(4), "PEÑA & <HIJOS>" + std::string(36, ' '));
  EXPECT_EQ(r.element(5), "40000003 ");
  EXPECT_EQ(r.element(7), "");

  std::vector<int> seen;
  reports::absenceSummary(AbsenceRun::Absences, day(1), day(11), work, temp, [&](std::size_t persons, int percent) {
    EXPECT_EQ(persons, 3u);
    seen.push_back(percent);
  });
  EXPECT_EQ(seen, (std::vector<int>{33, 66, 100}));
}

TEST_F(Absences, TheRunCopiesTheRangesValidPunchesIntoTheStationsWorkTableWithItsIndex) {
  run(AbsenceRun::Presences);
  dbf::Table t = dbf::Table::open(temp / "lasiste.dbf", dbf::shared("asiste"));
  t.setIndexes({temp / "ilasis.ntx"});
  std::vector<std::string> copied;
  for (t.goTop(); !t.eof(); t.skip()) copied.push_back(t.text("CODPERSONA") + " " + t.date("FECHA").dtos() + " " + t.text("HORA"));
  // Out of the range, voided, control and deleted punches stay out; the
  // index orders by person, date and time.
  EXPECT_EQ(copied, (std::vector<std::string>{
                        "00000001 20261209 08:05:00", "00000001 20261209 17:00:00", "00000001 20261210 07:58:12",
                        "00000001 20261210 17:00:00", "00000003 20261201 08:00:00", "00000003 20261202 08:00:00",
                        "00000003 20261203 08:00:00", "00000003 20261204 08:00:00", "00000003 20261207 08:00:00",
                        "00000003 20261209 08:00:00", "00000003 20261210 08:00:00", "00000003 20261211 08:00:00"}));
  EXPECT_TRUE(t.seek("0000000120261210"));
  EXPECT_EQ(t.text("HORA"), "07:58:12");
  t.close();

  // The next run replaces it.
  run(AbsenceRun::Absences, 10, 10);
  EXPECT_EQ(dbf::Table::readHeader(temp / "lasiste.dbf").recordCount, 3u);
}

TEST_F(Absences, AFirstDateAfterTheLastListsNothing) {
  for (const AbsenceRun kind : {AbsenceRun::Absences, AbsenceRun::Presences, AbsenceRun::Detail}) {
    const reports::AbsenceSummary s = run(kind, 11, 1);
    EXPECT_TRUE(s.rows.empty()) << reports::absenceRunWord(kind);
    EXPECT_EQ(s.persons, 3u);
  }
  EXPECT_EQ(dbf::Table::readHeader(temp / "lasiste.dbf").recordCount, 0u);
}

TEST_F(Absences, WithoutPersonnelRecordsTheRunStopsAfterCopyingThePunches) {
  {
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    p.zap();
  }
  bool walked = false;
  const auto s = reports::absenceSummary(AbsenceRun::Absences, day(1), day(11), work, temp,
                                         [&](std::size_t, int) { walked = true; });
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->persons, 0u);
  EXPECT_TRUE(s->rows.empty());
  EXPECT_FALSE(walked);
  EXPECT_EQ(dbf::Table::readHeader(temp / "lasiste.dbf").recordCount, 12u);
}

} // namespace

namespace {

TEST(AbsencesWhileDeletedRecordsShow, ADeletedPunchStillMakesNoPresenceAndADeletedPersonIsWalkedUncounted) {
  testsupport::TempDir dir;
  const fs::path work = dir / "trabajo", temp = dir / "temp";
  fs::create_directories(work);
  fs::create_directories(temp);
  absencetest::build(work);
  const datastore::HideDeleted shown(false);
  const auto s = reports::absenceSummary(AbsenceRun::Absences, day(11), day(11), work, temp);
  ASSERT_TRUE(s.has_value());
  std::vector<std::string> rows;
  for (const auto& r : s->rows) rows.push_back(text(r));
  // The deleted person (first by DNI) is walked as the switch says; the
  // deleted punch is never copied, whatever the switch.
  EXPECT_EQ(rows, (std::vector<std::string>{"00000004 Vie 11/12/2026| Falta|", "00000001 Vie 11/12/2026| Falta|"}));
  EXPECT_EQ(s->persons, 3u);
  EXPECT_EQ(dbf::Table::readHeader(temp / "lasiste.dbf").recordCount, 1u);
}

} // namespace
