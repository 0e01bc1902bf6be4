#pragma once

#include "datastore/shiftdays.h"
#include "dbf/staged.h"
#include "processing/dayrows.h"
#include "processing/parallel.h"
#include "processing/period.h"
#include "processing/punchset.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

// The three result tables of a run of the period processing: the selected punches
// `jasiste` with their numbering (index `ijasiscod`) in the working folder,
// and the shift-day rows `bppasist` (index `ibpasist`) with the processed
// period `preporte` in the station's temporary folder, where the weekly
// summary reads them together: another station's run never pairs its
// shift-days with this one's period. They are built aside, filled person by
// person, and put in place together at the end of a run: in every failure
// the three stay as they were.
namespace processing {

class ResultTables {
public:
  // Stages the three tables and takes the old ones for this run alone: one
  // another station holds stops the run here (dbf::Error InUse), before
  // anything is written.
  ResultTables(const std::filesystem::path& work, const std::filesystem::path& temp);

  // The punch table the set comes from: a table of the program's own
  // structure gives `jasiste` its records whole, another one field by
  // field, by name.
  void takeLayoutOf(const PunchSet& set);

  // The records of `persons` persons, numbered from 0 in the set's order,
  // are to come from several threads at once.
  void expect(std::size_t persons);
  // Waits until person i's records may be made: a person too far ahead of
  // the last one written waits, so that few are held at any time.
  void waitForRoom(std::size_t person);
  // Makes one person's records for the three tables, with their keys, on
  // the thread that ran the person's steps, and hands them on: each table
  // takes them in the persons' order, as soon as the persons before are in.
  void add(std::size_t person, const PersonContext& context, const NumberedPunches& numbered,
           const std::vector<DayRow>& rows);
  // A person's steps failed: no later person's records will be written, and
  // nobody waits for room any more.
  void abandon();

  // Once every person was added: makes the three tables and their indexes
  // durable side by side, then puts them in place: the work tables first,
  // the processed period last.
  void place();

private:
  struct PersonRecords {
    dbf::StagedTable::Block jasiste, bppasist, preporte;
  };
  PersonRecords records(const PersonContext& person, const NumberedPunches& numbered,
                        const std::vector<DayRow>& rows) const;
  // Every lane, the three tables' in turn.
  template <class F> void lanes(F&& f) {
    f(*toJasiste_);
    f(*toBppasist_);
    f(*toPreporte_);
  }

  dbf::StagedTable jasiste_, bppasist_, preporte_;
  using Lane = InOrder<dbf::StagedTable::Block>;
  std::unique_ptr<Lane> toJasiste_, toBppasist_, toPreporte_;
  std::vector<dbf::Field> jasisteFields_, bpFields_, reportFields_;
  bool sameLayout_ = false;
  std::vector<std::pair<int, int>> plan_; // target field, source field, for another layout
  int jTipo_ = -1, jTareo_ = -1, jTordenac_ = -1;
  std::vector<std::string> orders_; // TORDENAC 0, 1, ... as stored
  int bCodsoc_ = -1, bCode_ = -1, bFechain_ = -1, bHorario_ = -1, bEstado_ = -1, bOpcion_ = -1, bEmpresa_ = -1,
      bGrupo_ = -1, bDia_ = -1, bMarca1_ = -1, bReporte_ = -1;
};

// The generated punches under review keep the numbering the run gave them
// (one mark per punch of the set, in the set's order), and the first of the
// set in person, date and time order carries the mark that tells they were
// reviewed.
void keepReviewNumbering(const std::filesystem::path& work, const PunchSet& set,
                         const std::vector<datastore::ShiftMark>& marks);

} // namespace processing
