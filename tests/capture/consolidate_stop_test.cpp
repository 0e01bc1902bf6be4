// Both consolidations stopped before any step of the file layer, by a kill
// or by a power loss that forgets what was not made durable: the next
// open finds the person's punches, notes and (for the generation) its work
// table all as they were or all as the whole run leaves them, every index
// true, and running again gives what an unbroken run gives.
#include "capture/consolidate.h"
#include "capture/office_schedule.h"
#include "capture/trusted.h"
#include "capture/workcopy.h"
#include "datastore/schema.h"
#include "dbf/file.h"
#include "dbf/paths.h"
#include "dbf/table.h"
#include "schedules/schedule.h"
#include "support/power_loss.h"
#include "support/stop_at.h"
#include "support/table_rows.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using dbf::FileStep;

namespace {

dbf::Date day(int y, int m, int d) { return *dbf::Date::fromYmd(y, m, d); }
const dbf::Date kMonday = day(2024, 3, 4), kTuesday = day(2024, 3, 5);
const capture::RowOwner ana{"00000001", "11111111", "ANA PEREZ", "00001", "00002"};
const capture::RowOwner beto{"00000002", "22222222", "BETO RUIZ", "00001", "00002"};

void folder(const fs::path& work) {
  datastore::registerStandardIndexes();
  datastore::createMissingTables(work);
  dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::shared("asiste"));
  for (const auto* owner : {&ana, &beto})
    for (const dbf::Date d : {kMonday, kTuesday})
      for (const char* hora : {"08:01:00", "13:00:00", "14:02:00", "18:00:00"}) {
        t.append();
        t.setText("CODPERSONA", owner->code);
        t.setText("CODSOC", owner->dni);
        t.setDate("FECHA", d);
        t.setText("HORA", hora);
        t.setText("CONTROL", "OK");
        t.setText("TIPO", "01");
      }
  dbf::Table n = dbf::Table::open(work / "incidencia.dbf", dbf::shared("incidencia"));
  for (const char* hora : {"13:00:00", "18:00:00"}) {
    n.append();
    n.setText("CODPERSONA", ana.code);
    n.setText("CODSOC", ana.dni);
    n.setDate("FECHA", kMonday);
    n.setText("HORA", hora);
    n.setText("DESCRIPCIO", "ALMUERZO");
    n.setText("TIPO", "X");
  }
}

// Every record of a table as stored, mark first, after the engine's check of
// its indexes; the open is the one that finishes a stopped run's changes.
std::vector<std::string> records(const fs::path& table, const std::vector<fs::path>& indexes) {
  dbf::Table t = dbf::Table::open(table, dbf::exclusive());
  t.setIndexes(indexes);
  EXPECT_EQ(t.check(), std::vector<std::string>{}) << table;
  return testsupport::storedRecords(t);
}

struct State {
  std::vector<std::string> punches, notes, generated;
  bool operator==(const State&) const = default;
};

State state(const fs::path& work) {
  State s;
  s.punches = records(work / "asiste.dbf", {work / "iasiscod.ntx"});
  s.notes = records(work / "incidencia.dbf", {work / "iaincidencia.ntx"});
  if (dbf::findExisting(work / "fasiste.dbf")) s.generated = records(work / "fasiste.dbf", {});
  return s;
}

// The operator's work on Ana's two days: a punch and a note added, one
// annulled with its note, one excluded, a note written on a stored punch.
capture::WorkCopy adjusted(const fs::path& work) {
  capture::WorkCopy copy = capture::WorkCopy::read(work, ana.code, kMonday, kTuesday);
  const auto at = [&](dbf::Date d, const char* hora) {
    for (std::size_t i = 0; i < copy.punches().size(); ++i)
      if (copy.punches()[i].fecha == d && copy.punches()[i].hora == hora) return i;
    throw std::runtime_error("no punch");
  };
  copy.insert(ana, "01", kMonday, "10:30:00", true, "tramite");
  copy.insert(ana, "01", kTuesday, "20:00:00", false, "");
  copy.annul(at(kMonday, "13:00:00"));
  copy.toggle(at(kTuesday, "14:02:00"));
  copy.saveNote(at(kTuesday, "08:01:00"), "olvido", "OPB", ana.dni);
  return copy;
}

using testsupport::office;

// Both persons' stored punches voided and replaced by generated ones.
void generated(const fs::path& work) {
  capture::TrustedRequest r;
  r.first = kMonday;
  r.last = kTuesday;
  r.weekdays = {true, true, true, true, true, false, false};
  r.variation = 2;
  r.lateMinutes = 5;
  r.replacement = capture::Replacement::Replace;
  capture::RandomVariation source(7);
  const auto summary = capture::generateForSchedules(work, {{ana, "01"}, {beto, "01"}}, {office()}, r, source);
  ASSERT_GT(summary.generated, 0u);
  ASSERT_GT(summary.voided, 0u);
}

struct Consolidation {
  const char* name;
  std::function<void(const fs::path&)> prepare;
  // Runs the consolidation; what it needs of the folder is read when it is
  // made, as the window reads its copy before "Consolidar".
  std::function<std::function<void()>(const fs::path&)> make;
  // After a stop that left everything old, the same work again; after one
  // that left everything new, what a second press does.
  bool againAfterNewIsRefused;
};

std::vector<Consolidation> consolidations() {
  return {
      {"the attendance window", [](const fs::path&) {},
       [](const fs::path& work) {
         auto copy = std::make_shared<capture::WorkCopy>(adjusted(work));
         return std::function<void()>([work, copy] { capture::consolidate(work, *copy, "OPB"); });
       },
       true},
      {"the punch generation", generated,
       [](const fs::path& work) {
         return std::function<void()>([work] { capture::GeneratedTable(work).consolidate("OPB"); });
       },
       false},
  };
}

} // namespace

using Stop = std::function<bool(FileStep, int, const fs::path&, const std::function<void()>&)>;

const std::vector<std::pair<const char*, Stop>> kStops = {
    {"killed", [](FileStep kind, int n, const fs::path&,
                  const std::function<void()>& run) { return testsupport::stoppedBefore(kind, n, run); }},
    {"power lost", [](FileStep kind, int n, const fs::path& work,
                      const std::function<void()>& run) { return testsupport::powerLostBefore(kind, n, {work}, run); }},
};

TEST(StoppedConsolidation, EveryStopLeavesAllOldOrAllNewAndTheRerunFinishesIt) {
  for (const auto& [how, stop] : kStops)
    for (const auto& c : consolidations()) {
      SCOPED_TRACE(std::string(c.name) + ", " + how);
      State before, after;
      {
        testsupport::TempDir dir;
        folder(dir.path());
        c.prepare(dir.path());
        before = state(dir.path());
        c.make(dir.path())();
        after = state(dir.path());
        ASSERT_NE(before, after);
      }
      for (const FileStep kind : {FileStep::Write, FileStep::Sync, FileStep::Rename, FileStep::Unlink}) {
        int stops = 0, old = 0;
        for (int n = 1;; ++n) {
          testsupport::TempDir dir;
          folder(dir.path());
          c.prepare(dir.path());
          const auto run = c.make(dir.path());
          if (!stop(kind, n, dir.path(), run)) break;
          ++stops;
          SCOPED_TRACE("stopped before step " + std::to_string(n) + " of kind " +
                       std::to_string(static_cast<int>(kind)));
          const State found = state(dir.path());
          ASSERT_TRUE(found == before || found == after);
          if (found == before) {
            ++old;
            run();
          } else if (c.againAfterNewIsRefused) {
            EXPECT_THROW(run(), capture::ChangedElsewhere);
          } else {
            run();
          }
          EXPECT_EQ(state(dir.path()), after);
        }
        EXPECT_GT(stops, 0);
        // Stops before the change list is in place find the old state, and
        // later ones the new: both kinds of outcome are tried.
        if (kind == FileStep::Write || kind == FileStep::Sync) {
          EXPECT_GT(old, 0);
          EXPECT_LT(old, stops);
        }
      }
    }
}
