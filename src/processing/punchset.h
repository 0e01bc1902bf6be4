#pragma once

#include "datastore/shiftdays.h"
#include "dbf/date.h"
#include "dbf/field.h"
#include "dbf/recordview.h"
#include "schedules/schedule.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The punch set of a run (Part 7.101, step 1), and what every person's steps
// look up beside it: the persons, schedules and roster rows, each read once.
namespace processing {

struct Person {
  std::string dni, name, option, schedule; // name cut to 30 characters
};
// By CODPERSON as stored (padded), in UTF-8; deleted records left out.
using Persons = std::map<std::string, Person>;
Persons readPersons(const std::filesystem::path& work);

// By schedule code.
using Schedules = std::map<std::string, schedules::Schedule>;
Schedules readSchedules(const std::filesystem::path& work);

// Roster rows by person (CODPERSON as stored, in UTF-8) and date (days).
using RosterMap = std::map<std::pair<std::string, long>, datastore::RosterRow>;

// The roster rows of a roster table (`tareos`, or the roster work table
// `temptareo` when generated punches are reviewed) for the given persons,
// from `first` to the day after `last` (a night's roster may cross into
// it), found by the index `index` keyed by person and date under `alias`;
// every row when no index can narrow the read.
RosterMap readRosters(const std::filesystem::path& table, const std::string& alias, const std::filesystem::path& index,
                      const std::vector<std::string>& codes, dbf::Date first, dbf::Date last);

// The punch table's fields the steps read, found once by name; -1 for a
// field the table lacks, which reads as blank.
struct PunchColumns {
  int code, fecha, hora, estado, control, codsoc, empresa, grupo, tipo, tareo, tordenac, tipomarca;
  // Throws dbf::Error(BadFile) naming `table` when it has no CODPERSONA,
  // FECHA or HORA: it is no punch table.
  PunchColumns(const std::vector<dbf::Field>& fields, const std::filesystem::path& table);
};

// A punch of the set: where its stored record is, and what orders it.
struct Punch {
  std::uint32_t record = 0; // its stored record's place in the set's store, counted in records
  std::uint32_t recno = 0;  // in the table it was read from
  dbf::Date fecha;
};

// The punches of a run in person, date and time order (equal keys in the
// order of the file), their stored records read once and kept together.
class PunchSet {
public:
  std::vector<Punch> punches;

  const std::vector<dbf::Field>& fields() const { return fields_; }
  const PunchColumns& columns() const { return *columns_; }
  // The stored record of a punch, deletion mark first.
  dbf::RecordView record(const Punch& p) const { return dbf::RecordView(fields_, stored(p.record)); }
  std::string_view code(const Punch& p) const { return record(p).field(columns_->code); } // as stored
  std::string_view hora(const Punch& p) const { return record(p).field(columns_->hora); } // as stored

  // What a read has to know of the table the punches come from.
  void describe(const std::vector<dbf::Field>& fields, std::size_t recordLength, const std::filesystem::path& table);
  std::size_t recordLength() const { return length_; }
  // Room for `records` stored records, their bytes left as they are: the
  // read fills them.
  char* makeRoom(std::size_t records);
  std::size_t records() const { return length_ == 0 ? 0 : size_ / length_; }
  std::string_view stored(std::uint32_t record) const {
    return std::string_view(store_.get() + static_cast<std::size_t>(record) * length_, length_);
  }

private:
  std::vector<dbf::Field> fields_;
  std::size_t length_ = 0; // of a stored record, deletion mark included
  std::optional<PunchColumns> columns_;
  std::unique_ptr<char[]> store_; // the stored records end to end
  std::size_t size_ = 0;
};

// Whether a valid punch (not deleted, CONTROL other than "XX") is one the
// run takes: its filters.
using Keep = std::function<bool(const dbf::RecordView& punch, const PunchColumns& columns)>;

// The period's punches of the punch table `asiste` that `keep` takes, dated
// from `first` to `last`. Found by person through the index `iasiscod`, so
// that the years of punches before and after the period are never read;
// `personCodes` (the persons on file) split the work into parts walked side
// by side, and a code not on file is still in one of them.
PunchSet readPeriodPunches(const std::filesystem::path& work, dbf::Date first, dbf::Date last, const Keep& keep,
                           const std::vector<std::string>& personCodes);

// Every valid punch of the generated-punch table `fasiste`, whatever its
// date, type or filters.
PunchSet readGeneratedPunches(const std::filesystem::path& work);

} // namespace processing
