// The period processing, told from start to end. Step 1 reads
// the punch set (punchset.h); steps 2 to 4 make each person's day rows
// (dayrows.h) on all cores; the records go into the three result tables,
// which are put in place together at the end (results.h).
#include "processing/period.h"

#include "datastore/holidays.h"
#include "dbf/codepage.h"
#include "dbf/paths.h"
#include "dbf/text.h"
#include "processing/dayrows.h"
#include "processing/parallel.h"
#include "processing/punchset.h"
#include "processing/results.h"
#include "schedules/rosters.h"

#include <future>

#include <optional>
#include <span>
#include <utility>

namespace fs = std::filesystem;

namespace processing {

namespace {

// A run that cannot start replaces nothing.
void checkRequest(const PeriodRequest& request) {
  if (request.reviewGenerated) return; // the generated punches give their own dates
  if (!request.first.empty() && !request.last.empty() && request.first > request.last)
    throw PeriodError("La fecha de inicio es posterior a la fecha final: no se proceso nada");
  if (request.first.empty() || request.last.empty())
    throw PeriodError("Indique la fecha de inicio y la fecha final del periodo");
}

// The run's filters over the punch table: company, group, the person's
// option, and the punch type.
Keep filtersOf(const PeriodRequest& request, const Persons& persons) {
  return [company = dbf::trimmed(request.company), group = dbf::trimmed(request.group),
          option = dbf::trimmed(request.option), type = std::string(1, request.punchType == 'M' ? 'M' : ' '),
          &persons](const dbf::RecordView& punch, const PunchColumns& c) {
    if (!company.empty() && punch.trimmed(c.empresa) != company) return false;
    if (!group.empty() && punch.trimmed(c.grupo) != group) return false;
    if (!option.empty()) {
      const auto person = persons.find(punch.text(c.code));
      if (person == persons.end() || person->second.option != option) return false;
    }
    const std::string_view mark = c.tipomarca < 0 ? std::string_view(" ") : punch.field(c.tipomarca);
    return mark == type;
  };
}

// The period of a review: the set's dates, whoever they belong to.
std::pair<dbf::Date, dbf::Date> datesOf(const PunchSet& set) {
  dbf::Date first, last;
  for (const auto& p : set.punches) {
    if (p.fecha.empty()) continue;
    if (first.empty() || p.fecha < first) first = p.fecha;
    if (last.empty() || p.fecha > last) last = p.fecha;
  }
  return {first, last};
}

// Calls the progress function when the share moves.
class Meter {
public:
  explicit Meter(const Progress& p) : p_(p) {}
  void operator()(std::size_t done, std::size_t total) {
    if (!p_) return;
    const int v = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (v != last_) p_(last_ = v);
  }

private:
  const Progress& p_;
  int last_ = -1;
};

} // namespace

bool generatedPunchesExist(const fs::path& workFolder) {
  return dbf::findExisting(workFolder / "fasiste.dbf").has_value();
}

PeriodSummary processPeriod(const fs::path& work, const fs::path& tempFolder, const PeriodRequest& request,
                            const Progress& progress) {
  checkRequest(request);
  const bool review = request.reviewGenerated;
  // The three result tables are ours until the new ones replace them: one
  // another station holds stops the run here, before anything is written.
  ResultTables results(work, tempFolder);

  // Step 1: what the steps look up, and the punch set. The rosters of the
  // persons on file are read while the punches are.
  const Persons persons = readPersons(work);
  std::vector<std::string> personCodes;
  for (const auto& entry : persons) personCodes.push_back(entry.first);
  const Schedules schedules = readSchedules(work);
  const fs::path rosterTable = dbf::tableFile(work, "tareos"), rosterIndex = work / "itareos.ntx";
  std::future<Rosters> personRosters;
  // The day before the first and the day after the last come with the
  // period: a night that crosses into it or out of it pairs there.
  if (!review)
    personRosters = std::async(std::launch::async, [&] {
      return readRosters(rosterTable, "tareo", rosterIndex, personCodes, request.first.addDays(-1),
                         request.last.addDays(1));
    });
  const PunchSet set = review ? readGeneratedPunches(work)
                              : readPeriodPunches(work, request.first.addDays(-1), request.last.addDays(1),
                                                  filtersOf(request, persons), personCodes);
  // Named dates rather than a structured binding, which some compilers do
  // not let the workers' lambda capture.
  const auto dates = review ? datesOf(set) : std::pair(request.first, request.last);
  const dbf::Date first = dates.first, last = dates.second;
  const std::vector<std::span<const Punch>> people = punchesByPerson(set);
  std::vector<std::string> codes; // the set's persons, each once, in code order
  for (const auto& punches : people) codes.push_back(dbf::cp1252::toUtf8(set.code(punches.front())));

  Rosters rosters, reviewRosters;
  if (review) {
    rosters = readRosters(rosterTable, "tareo", rosterIndex, codes, first, last);
    reviewRosters = readRosters(schedules::RosterWork(work).tablePath(), "ttareos", work / "itemptareos.ntx", codes,
                                first, last);
  } else {
    rosters = personRosters.get();
    std::vector<std::string> others; // codes of the set not on file
    for (const auto& code : codes)
      if (!persons.contains(code)) others.push_back(code);
    if (!others.empty())
      rosters.merge(readRosters(rosterTable, "tareo", rosterIndex, others, first.addDays(-1), last.addDays(1)));
  }
  const datastore::HolidayCache holidays(work);
  const DayRowTables tables(persons, schedules, rosters, review ? reviewRosters : rosters, holidays);
  // The shift-days of a run over control punches are marked as such: the
  // control-mark listing lists those.
  DayRowOptions shiftOptions;
  if (!review && request.punchType == 'M') shiftOptions.reportType = "M";

  // Steps 2 to 4, person by person on all cores: persons are apart from
  // each other. The worker that makes a person's day rows makes their
  // records for the three tables too, and each table takes them in the
  // persons' order as soon as the persons before are through.
  results.takeLayoutOf(set);
  results.expect(people.size());
  std::vector<std::size_t> shiftDays(people.size()), dayRows(people.size());
  std::vector<datastore::ShiftMark> reviewMarks(review ? set.punches.size() : 0);
  forEachInParallel(
      people.size(),
      [&](std::size_t i) {
        try {
          results.waitForRoom(i);
          const PersonContext person{tables, first, last, set, people[i]};
          const NumberedPunches numbered = FIPROCASISTE(person, shiftOptions);
          const std::vector<DayRow> rows = fpreparafinal(person, numbered);
          shiftDays[i] = numbered.shiftRows.size();
          dayRows[i] = rows.size();
          if (review)
            std::copy(numbered.marks.begin(), numbered.marks.end(),
                      reviewMarks.begin() + (people[i].data() - set.punches.data()));
          results.add(i, person, numbered, rows);
        } catch (...) {
          results.abandon();
          throw;
        }
      },
      Meter(progress));
  if (review) keepReviewNumbering(work, set, reviewMarks);
  results.place();

  PeriodSummary summary;
  summary.first = first;
  summary.last = last;
  for (const Punch& p : set.punches)
    if (p.fecha >= first && p.fecha <= last) ++summary.punches;
  for (std::size_t i = 0; i < people.size(); ++i) {
    summary.shiftDays += shiftDays[i];
    summary.dayRows += dayRows[i];
    if (shiftDays[i] > 0) ++summary.persons;
  }
  return summary;
}

} // namespace processing
