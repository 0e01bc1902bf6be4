#pragma once

#include "datastore/shiftdays.h"
#include "dbf/date.h"
#include "dbf/field.h"
#include "dbf/memory.h"
#include "dbf/recordview.h"
#include "schedules/schedule.h"

#include <cstdint>
#include <filesystem>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The punch set of a run (step 1 of the period processing), and what every person's steps
// look up beside it: the persons, schedules and roster rows, each read once.
namespace processing {

// The first n characters of a UTF-8 text: names and observations are cut
// by characters as their fields count them, never inside one.
std::string leftChars(std::string_view s, std::size_t n);

struct Person {
  std::string dni, name, option, schedule; // name cut to 30 characters
};
// By CODPERSON as stored (padded), in UTF-8; deleted records left out.
using Persons = std::map<std::string, Person>;
Persons readPersons(const std::filesystem::path& work);

// By schedule code.
using Schedules = std::map<std::string, schedules::Schedule>;
Schedules readSchedules(const std::filesystem::path& work);

// Roster rows by person (CODPERSON as stored, in UTF-8) and date, as read
// once for a run: tens of thousands of them, kept compact, each person's
// found once and then by date.
class Rosters {
public:
  // One person's rows.
  class Person {
  public:
    // The row of a date (days since 1970): HORARIO, ING1, SAL1, ING2, SAL2
    // and HORAS, trimmed; none without a row.
    std::optional<datastore::RosterRow> row(long day) const;
    // HORAS of the row of a date; none without a row.
    std::optional<std::string_view> hours(long day) const;
    // ING1, SAL2 and HORAS of the row of a date, the day's expected times.
    std::optional<std::array<std::string, 3>> expected(long day) const;

  private:
    friend class Rosters;
    const Rosters* rosters_ = nullptr;
    std::size_t begin_ = 0, end_ = 0; // the person's rows, by date
    std::string_view text(std::size_t row, int field) const;
    std::optional<std::size_t> find(long day) const;
  };
  Person of(std::string_view person) const; // no rows: a person without any

  // While reading: a row of a person and date; of two rows with one key the
  // one added last counts. seal() makes the rows ready to be found.
  void add(std::string_view person, long day, const std::array<std::string_view, 6>& fields);
  void seal();
  // Takes in the rows of persons this one has none of (sealed both).
  void merge(Rosters&& other);
  std::size_t size() const { return rows_.size(); }

private:
  struct Row {
    std::uint32_t person = 0; // in persons_
    std::int32_t day = 0;
    std::uint32_t text = 0;   // where its six texts start in texts_
    std::array<std::uint8_t, 6> lengths{};
  };
  std::vector<std::string> persons_; // sorted when sealed
  std::vector<std::pair<std::size_t, std::size_t>> ranges_; // per person, their rows
  std::vector<Row> rows_;
  std::string texts_;
};

// The roster rows of a roster table (`tareos`, or the roster work table
// `temptareo` when generated punches are reviewed) for the given persons,
// from `first` to the day after `last` (a night's roster may cross into
// it), found by the index `index` keyed by person and date under `alias`;
// every row when no index can narrow the read.
Rosters readRosters(const std::filesystem::path& table, const std::string& alias, const std::filesystem::path& index,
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
  dbf::PageVector<Punch> punches;

  const std::vector<dbf::Field>& fields() const { return fields_; }
  const PunchColumns& columns() const { return *columns_; }
  // The stored record of a punch, deletion mark first.
  dbf::RecordView record(const Punch& p) const { return dbf::RecordView(fields_, stored(p.record)); }
  std::string_view code(const Punch& p) const { return record(p).field(columns_->code); } // as stored
  std::string_view hora(const Punch& p) const { return record(p).field(columns_->hora); } // as stored

  // What a read has to know of the table the punches come from.
  void describe(const std::vector<dbf::Field>& fields, std::size_t recordLength, const std::filesystem::path& table);
  std::size_t recordLength() const { return length_; }
  // Room for `records` stored records, in place of what the set held: the
  // read fills it.
  char* makeRoom(std::size_t records);
  std::size_t records() const { return length_ == 0 ? 0 : store_.size() / length_; }
  std::string_view stored(std::uint32_t record) const {
    return std::string_view(store_.data() + static_cast<std::size_t>(record) * length_, length_);
  }

private:
  std::vector<dbf::Field> fields_;
  std::size_t length_ = 0; // of a stored record, deletion mark included
  std::optional<PunchColumns> columns_;
  dbf::ByteBlock store_; // the stored records end to end
};

// Each person's punches of the set: the runs of one code, in code order, so
// that a run over all persons can hand each one its own slice.
std::vector<std::span<const Punch>> punchesByPerson(const PunchSet& set);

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

// One person's valid punches of the punch table `asiste` that `keep` takes,
// dated from `first` to `last`: the keys of the index `iasiscod` from the
// person's first day to the last say which they are, so that a history of
// millions of punches costs no more than the person's period. `code` is
// CODPERSONA as stored (padded), in UTF-8.
PunchSet readPersonPunches(const std::filesystem::path& work, const std::string& code, dbf::Date first, dbf::Date last,
                           const Keep& keep);

// Every valid punch of the generated-punch table `fasiste`, whatever its
// date, type or filters.
PunchSet readGeneratedPunches(const std::filesystem::path& work);

} // namespace processing
