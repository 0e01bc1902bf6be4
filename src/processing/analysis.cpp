/*
 * Builds one person's attendance or marks report for a period. analysePeriod reads the person,
 * company, schedules, rosters, holidays and punches, has the punches numbered into shift days and
 * those turned into day rows, shapes each day into a report row and writes three work tables to
 * the temp folder. The Analysis it returns holds what the text needs, so reportText lays it out
 * without opening a table, and reportLines then measures that text. The layout code depends on
 * fixed column widths shared by headings, rows and totals.
 */
#include "processing/analysis.h"

#include "datastore/holidays.h"
#include "datastore/schema.h"
#include "datastore/timerules.h"
#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/file.h"
#include "dbf/paths.h"
#include "dbf/table.h"
#include "dbf/text.h"
#include "processing/punchset.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace fs = std::filesystem;

namespace processing {

namespace {

using dbf::trimmed;

// A code is cut or filled with blanks to this width before it is compared with table fields or
// used as an index key: "123" becomes "123" and five blanks.
constexpr std::size_t kCodeWidth = 8;
// Given to the shared day rows as an option and searched for again in attendanceRow, so both sides
// have to use this one text.
const std::string kProgrammedRest = " Desc. Prog.";
const std::string kCrLf = "\r\n";

// The characters of a UTF-8 text.
std::size_t chars(std::string_view s) {
  // Bytes of the form 10xxxxxx continue a character and are not counted: "Ñ" is two bytes but one
  // character, which keeps columns aligned for accented names.
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A text cut or padded with blanks on the right to `n` characters.
std::string padRight(std::string_view s, std::size_t n) {
  // The cut comes first: the subtraction below is unsigned and would wrap round to a huge number
  // if the text were still longer than `n`.
  std::string out = leftChars(s, n);
  out.append(n - chars(out), ' ');
  return out;
}

// Right-aligned in `n` characters, cut to its first `n`.
std::string padLeft(std::string_view s, std::size_t n) {
  std::string out = leftChars(s, n);
  return std::string(n - chars(out), ' ') + out;
}

// Centred in `n` characters, the odd blank on the right.
std::string centre(std::string_view s, std::size_t n) {
  std::string out = leftChars(s, n);
  // Three characters centred in 8 leave room for 5 blanks: 2 go on the left and 3 on the right.
  const std::size_t room = n - chars(out);
  return std::string(room / 2, ' ') + out + std::string(room - room / 2, ' ');
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }
std::string dashes(std::size_t n) { return std::string(n, '-'); }

std::string dmy(dbf::Date d) {
  // An empty date still fills its ten columns, so what follows it on the line stays in place.
  if (d.empty()) return blanks(10);
  char out[11];
  std::snprintf(out, sizeof out, "%02d/%02d/%04d", d.day(), d.month(), d.year());
  return out;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// A period or week total of minutes as the routines print it, whole hours
// once it reaches 100 hours, where their two (or three) hour digits would
// drop the hundreds.
std::string total(long long minutes, bool threeDigits) {
  // In minutes: 6000 for two hour digits, 60000 for three. With two digits, 5999 still goes to the
  // routine, while 6000 is printed below as "100:00".
  const long long limit = threeDigits ? 1000 * 60 : 100 * 60;
  if (minutes >= 0 && minutes < limit)
    return threeDigits ? datastore::FCTMINUTO(minutes) : datastore::FCMINUTO(minutes);
  if (minutes < 0) return threeDigits ? datastore::FCTMINUTO(minutes) : datastore::FCMINUTO(minutes);
  char out[32];
  std::snprintf(out, sizeof out, "%lld:%02lld", minutes / 60, minutes % 60);
  return out;
}

// An empty or short field is widened to the five characters of "HH:MM" before it is read as a
// time.
long long minutesOf(const std::string& field) { return datastore::clockMinutes(padRight(field, 5)); }

// The person, found by code through `icodpers`; none when not on file.
std::optional<AnalysisPerson> readPerson(const fs::path& work, const std::string& code, std::string& schedule,
                                         std::string& option, std::string& companyCode) {
  dbf::OpenOptions o = dbf::shared("personal");
  o.readOnly = true;
  dbf::Table t = dbf::Table::open(dbf::tableFile(work, "personal"), o);
  // Reads the record the table stands on. The schedule, option and company code go out through the
  // reference parameters, which stay as they were when no person is found.
  const auto take = [&]() {
    AnalysisPerson p;
    p.code = t.text("CODPERSON");
    p.name = t.text("NOMPERSON");
    p.dni = t.text("DNIPERSON");
    schedule = t.trimmedText("HORARIO");
    option = t.trimmedText("GPOPCIONAL");
    companyCode = t.trimmedText("GPEMPRESA");
    return p;
  };
  // When the index file exists its answer is final: a code it does not hold gives no person, and
  // the table is not searched record by record.
  if (const auto index = dbf::findExisting(work / "icodpers.ntx")) {
    t.setIndexes({*index});
    const auto key = dbf::cp1252::fromUtf8(code);
    if (key && t.seekRaw(*key))
      for (; !t.eof() && t.raw("CODPERSON") == *key; t.skip())
        if (!t.deleted()) return take();
    return std::nullopt;
  }
  for (t.goTop(); !t.eof(); t.skip())
    if (!t.deleted() && t.text("CODPERSON") == code) return take();
  return std::nullopt;
}

void readCompany(const fs::path& work, const std::string& companyCode, AnalysisPerson& person) {
  const auto file = dbf::findExisting(dbf::tableFile(work, "gpempres"));
  // A missing table, a blank company code or a code not listed leaves the company fields of the
  // person as they are; the report is still made, with those lines blank.
  if (!file || companyCode.empty()) return;
  dbf::OpenOptions o = dbf::shared("gpempres");
  o.readOnly = true;
  dbf::Table t = dbf::Table::open(*file, o);
  for (t.goTop(); !t.eof(); t.skip()) {
    // The first live record of the company is taken; later ones with the same code are not looked
    // at.
    if (t.deleted() || t.trimmedText("GPEMPRESA") != companyCode) continue;
    person.companyName = t.text("GPRAZONSOC");
    person.taxNumber = t.text("GPERUC");
    person.dataLine = t.text("GPDAT1");
    return;
  }
}

// The person's notes of the period, by `iaincidencia` (code, date, time).
std::vector<AnalysisNote> readNotes(const fs::path& work, const std::string& code, dbf::Date first, dbf::Date last) {
  std::vector<AnalysisNote> out;
  const auto file = dbf::findExisting(dbf::tableFile(work, "incidencia"));
  if (!file) return out;
  dbf::OpenOptions o = dbf::shared("incidencia");
  o.readOnly = true;
  dbf::Table t = dbf::Table::open(*file, o);
  const int fCode = t.fieldIndex("CODPERSONA"), fDate = t.fieldIndex("FECHA"), fHora = t.fieldIndex("HORA"),
            fText = t.fieldIndex("DESCRIPCIO"), fOperator = t.fieldIndex("OPERADOR");
  // Without the code or the date no note can be matched to the person and period. The other three
  // columns may be missing, and their texts are then left empty.
  if (fCode < 0 || fDate < 0) return out;
  // Both ways of reading below pass through this one filter, so the index only narrows what is
  // read and does not decide what is taken. Both ends of the period are included.
  const auto add = [&](std::uint32_t, std::string_view stored) {
    const dbf::RecordView r(t.fields(), stored);
    if (stored.empty() || r.deleted() || r.text(fCode) != code) return;
    const auto d = r.date(fDate);
    if (!d || d->empty() || *d < first || *d > last) return;
    out.push_back({*d, fHora < 0 ? std::string() : r.text(fHora), fText < 0 ? std::string() : r.text(fText),
                   fOperator < 0 ? std::string() : r.text(fOperator)});
  };
  const auto index = dbf::findExisting(work / "iaincidencia.ntx");
  const auto key = dbf::cp1252::fromUtf8(code);
  if (index && key) {
    t.setIndexes({*index});
    // The bounds are the padded code followed by the date as eight digits, year first, so the
    // order of the keys is also the order of the days.
    std::vector<std::uint32_t> recnos = t.keyRange(*key + first.dtos(), *key + last.dtos());
    for (const std::uint32_t n : recnos) t.scan(n, n, add);
  } else {
    // With no index, or a code that has no Windows-1252 form, the whole table is read and the
    // filter alone picks the notes.
    t.scan(1, t.recCount(), add);
  }
  // The table's own order is not by date. Times are compared as text, and notes of the same day
  // and time keep the order in which they were read.
  std::stable_sort(out.begin(), out.end(), [](const AnalysisNote& a, const AnalysisNote& b) {
    return a.fecha != b.fecha ? a.fecha < b.fecha : a.hora < b.hora;
  });
  return out;
}

// A work table of the station made anew: the file with its fields, open for
// this analysis alone.
dbf::Table freshTable(const fs::path& file, const std::vector<dbf::FieldDef>& fields, const std::string& alias) {
  dbf::Table::create(file, fields);
  dbf::OpenOptions o = dbf::exclusive(alias);
  // No standard indexes are wanted on a work table; the writers that need an index create it
  // themselves once the rows are in.
  o.standardIndexes = false;
  return dbf::Table::open(file, o);
}

// The selected punches with their numbering, as `rasiste`.
void writeSelectedPunches(const fs::path& temp, const PunchSet& set, const NumberedPunches& numbered, dbf::Date first,
                          dbf::Date last) {
  const dbf::NoDurabilityWaits scratch; // the station's own work table
  const auto& def = datastore::tableDef("asiste");
  dbf::Table t = freshTable(temp / "rasiste.dbf", def.fields, "asiste");
  const std::vector<dbf::Field>& target = t.fields();
  for (std::size_t k = 0; k < set.punches.size(); ++k) {
    // The period's punches only: its neighbour days were read for its nights.
    if (set.punches[k].fecha < first || set.punches[k].fecha > last) continue;
    const dbf::RecordView r = set.record(set.punches[k]);
    t.append();
    for (std::size_t f = 0; f < set.fields().size(); ++f) {
      // Fields are matched by name, not position, and their stored bytes are copied unchanged. A
      // field the work table does not have is left out.
      const int to = dbf::findField(target, set.fields()[f].name);
      if (to >= 0) t.setRaw(to, r.field(static_cast<int>(f)));
    }
    // marks[k] belongs to punches[k], so the loop runs over the whole set and skips neighbour days
    // instead of renumbering. These three values are written after the copy, over whatever the
    // punch record held.
    const datastore::ShiftMark& mark = numbered.marks[k];
    t.setText("TIPO", mark.tipo);
    t.setText("TAREO", mark.tareo);
    t.setNumber("TORDENAC", mark.tordenac);
  }
  t.createIndex(temp / "irasiscod.ntx", "asiste->codpersona+dtos(asiste->fecha)+asiste->hora");
}

// The shift-day rows, as `bpasiste`.
void writeShiftRows(const fs::path& temp, const NumberedPunches& numbered, const std::string& company,
                    const std::string& group) {
  const dbf::NoDurabilityWaits scratch; // the station's own work table
  const auto& def = datastore::tableDef("bpasiste");
  dbf::Table t = freshTable(temp / "bpasiste.dbf", def.fields, "bpasiste");
  for (const ShiftRow& r : numbered.shiftRows) {
    t.append();
    t.setText("CODSOC", r.codsoc);
    t.setText("CODPERSON", r.code);
    t.setDate("FECHAIN", r.fechain);
    t.setText("HORARIO", r.horario);
    t.setText("ESTADO", r.estado);
    t.setText("OPCION", r.opcion);
    for (std::size_t m = 0; m < r.marks.size(); ++m) t.setText("MARCA" + std::to_string(m + 1), r.marks[m]);
    // A row's own company and group come first; the ones passed in only fill the blanks.
    t.setText("EMPRESA", r.empresa.empty() ? company : r.empresa);
    t.setText("GRUPO", r.grupo.empty() ? group : r.grupo);
    t.setText("DIA", r.dia);
  }
  t.createIndex(temp / "ibpasist.ntx", "dtos(bpasiste->fechain)+bpasiste->codperson");
}

// The two kinds need different tables: HORALAB exists only for attendance and NMARCAS only for
// marks, and OBSERVACI is 25 or 30 wide, the same as the observation width in analysisOptions. A
// change here has to be carried into writeReportRows.
std::vector<dbf::FieldDef> reportFields(AnalysisKind kind) {
  std::vector<dbf::FieldDef> f = {{"DIA", 'C', 3, 0}, {"FECHA", 'D', 8, 0}, {"HO", 'C', 2, 0}, {"ENTRADA", 'C', 5, 0}};
  for (int m = 1; m <= 8; ++m) f.push_back({"MARCA" + std::to_string(m), 'C', 5, 0});
  for (const char* name : {"MARCAE", "SALIDA", "TARDANZA", "DEMORA", "ANTES", "HORAS"}) f.push_back({name, 'C', 5, 0});
  f.push_back({"ESTADO", 'C', 1, 0});
  f.push_back({"DIASEXTRA", 'C', 1, 0});
  f.push_back({"HORASEXTRA", 'C', 5, 0});
  if (kind == AnalysisKind::Attendance) {
    for (const char* name : {"HORALAB", "HED25", "HED35", "HED100", "HEND25", "HEND35"}) f.push_back({name, 'C', 5, 0});
    f.push_back({"DESCANSO", 'C', 10, 0});
    f.push_back({"OBSERVACI", 'C', 25, 0});
  } else {
    for (const char* name : {"HED25", "HED35", "HED100", "HEND25", "HEND35"}) f.push_back({name, 'C', 5, 0});
    f.push_back({"DESCANSO", 'C', 10, 0});
    f.push_back({"OBSERVACI", 'C', 30, 0});
    f.push_back({"NMARCAS", 'N', 2, 0});
  }
  return f;
}

void writeReportRows(const fs::path& temp, const Analysis& a) {
  const dbf::NoDurabilityWaits scratch; // the station's own work table
  dbf::Table t = freshTable(temp / "bpreport.dbf", reportFields(a.kind), "reporte");
  for (const ReportRow& r : a.rows) {
    t.append();
    t.setText("DIA", r.dia);
    t.setDate("FECHA", r.fecha);
    t.setText("HO", r.ho);
    t.setText("ENTRADA", r.entrada);
    for (std::size_t m = 0; m < r.marca.size(); ++m) t.setText("MARCA" + std::to_string(m + 1), r.marca[m]);
    // Field names paired with pointers into the current row, so no text is copied; the list is
    // built again for each row.
    const std::pair<const char*, const std::string*> texts[] = {
        {"MARCAE", &r.marcae},         {"SALIDA", &r.salida}, {"TARDANZA", &r.tardanza}, {"DEMORA", &r.demora},
        {"ANTES", &r.antes},           {"HORAS", &r.horas},   {"ESTADO", &r.estado},     {"DIASEXTRA", &r.diasextra},
        {"HORASEXTRA", &r.horasextra}, {"HED25", &r.hed25},   {"HED35", &r.hed35},       {"HED100", &r.hed100},
        {"HEND25", &r.hend25},         {"HEND35", &r.hend35}, {"DESCANSO", &r.descanso}, {"OBSERVACI", &r.observaci}};
    for (const auto& [name, value] : texts) t.setText(name, *value);
    // Each kind writes the one field that the other kind's table lacks.
    if (a.kind == AnalysisKind::Attendance)
      t.setText("HORALAB", r.horalab);
    else
      t.setNumber("NMARCAS", r.nmarcas);
  }
}

// The marks of a row of the mode, each at its width, `gap` blanks apart.
std::string marksOf(const ReportRow& r, int shown, std::size_t gap) {
  std::string out;
  for (int m = 0; m < shown; ++m) {
    if (m > 0) out += blanks(gap);
    out += padRight(r.marca[static_cast<std::size_t>(m)], 5);
  }
  return out;
}

// The column headings and their dash lines for 8, 6 and 4 marks a day.
// clang-format off
constexpr const char* kAttendanceHeadings[3][2] = {
    {"Dia  Fecha       TH  Ho/in  Tard.  Ingr.  Salid  Ingre  Salid  Ingr.  Salid  Ingr.  Salid   Ho/la   Ho/tr   H/Ext    H25%    H35 %   HE100%  Observaciones              ",
     "---  ----------  --  -----  -----  -----  -----  -----  -----  -----  -----  -----  -----   -----   -----   ------  ------  ------   ------  ---------------------------"},
    {"Dia  Fecha       TH  Ho/in  Tard.  Ingr.  Salid  Ingre  Salid  Ingr.  Salid   Ho/la   Ho/Tr   H/Ext    H25%    H35 %   HE100%  Observaciones              ",
     "---  ----------  --  -----  -----  -----  -----  -----  -----  -----  -----   -----   -----   ------  ------  ------   ------  ---------------------------"},
    {"Dia  Fecha       TH  Ho/in  Tard.  Ingr.  Salid  Ingre  Salid   Ho/la   Ho/Tr   H/Ext    H25%    H35 %   HE100%  Observaciones              ",
     "---  ----------  --  -----  -----  -----  -----  -----  -----   -----   -----   ------  ------  ------   ------  ---------------------------"},
};
// Chosen through headingIndex: eight, six, then four marks. The spacing has to agree with the
// blanks marksReport puts between its columns.
constexpr const char* kMarksHeadings[3][2] = {
    {"Dia  Fecha       HO  Ho/in   Marca 1   Marca 2   Marca 3   Marca 4   Marca 5   Marca 6   Marca 7   Marca 8   Nro. Marcas   Observaciones               ",
     "---  ----------  --  -----   -------   -------   -------   -------   -------   -------   -------   -------   -----------   -----------------------------"},
    {"Dia  Fecha       HO  Ho/in   Marca 1   Marca 2   Marca 3   Marca 4   Marca 5   Marca 6   Nro. Marcas   Observaciones               ",
     "---  ----------  --  -----   -------   -------   -------   -------   -------   -------   -----------   -----------------------------"},
    {"Dia  Fecha       HO  Ho/in   Marca 1   Marca 2   Marca 3   Marca 4   Nro. Marcas   Observaciones               ",
     "---  ----------  --  -----   -------   -------   -------   -------   -----------   -----------------------------"},
};
// clang-format on

std::size_t headingIndex(int shown) { return shown == 8 ? 0 : shown == 6 ? 1 : 2; }

// Title, company lines, person line and the dash line under them.
std::string heading(const Analysis& a, const std::string& title) {
  const auto w = static_cast<std::size_t>(reportWidth(a.marksPerRow));
  std::string t;
  t += centre(title + dmy(a.first) + " AL  " + dmy(a.last), w) + kCrLf;
  t += centre(trimmed(a.person.companyName), w) + kCrLf;
  t += centre("R.U.C." + a.person.taxNumber, w) + kCrLf;
  t += centre(trimmed(a.person.dataLine), w) + kCrLf;
  t += blanks(3) + kCrLf;
  // The three parts take a quarter, a half and a quarter of the width, rounded down: 38 + 77 + 38
  // = 153 of 154 characters, 35 + 71 + 35 = 141 of 142, and exactly 128 of 128.
  t += padRight("DNI : " + a.person.dni, w / 4) + centre("Nombres : " + padRight(a.person.name, 50), w / 2) +
       padLeft(" Codigo : " + a.person.code, w / 4) + kCrLf;
  t += dashes(w) + kCrLf;
  return t;
}

} // namespace

DayRowOptions analysisOptions(AnalysisKind kind, const std::string& storedCode) {
  DayRowOptions o;
  o.programmedRest = kProgrammedRest;
  o.restSetsExpectedHours = false;
  // Days without punches get a row too; marksRow has a short path for them.
  o.rowsWithoutPunches = true;
  o.person = storedCode;
  o.observationWidth = kind == AnalysisKind::Marks ? 30 : 25;
  o.blankCodeCutoff.clear();
  return o;
}

// Evaluates one day under the attendance options, with the same code serving as the day's person
// and as the person named in the options.
std::string FREVALUACION(dbf::Date date, const std::string& code, const std::string& schedule, const std::string& hours,
                         DayRow& row, const EvaluationData& data, bool* restDay) {
  return FPEVALUACION(date, code, schedule, hours, row, data, analysisOptions(AnalysisKind::Attendance, code), restDay);
}

std::string FNMARCAS(const std::array<std::string, 8>& marks) {
  // Marks are counted wherever they stand, so a blank between two marks does not end the count.
  // Three marks give "   3".
  const auto n = std::count_if(marks.begin(), marks.end(), [](const std::string& m) { return !trimmed(m).empty(); });
  return padLeft(std::to_string(n), 4);
}

// A number between the modes falls to the lower one: 7 marks give 142 and 3 give 128, the same
// steps by which the reports choose how many marks to show.
int reportWidth(int marksPerRow) { return marksPerRow >= 8 ? 154 : marksPerRow >= 6 ? 142 : 128; }

// The day's values are carried over unchanged except on a day whose worked hours read "00:00",
// where rest days are tidied and the overtime is summed again.
ReportRow attendanceRow(const DayRow& d) {
  ReportRow r;
  r.dia = d.dia;
  r.fecha = d.fecha;
  r.ho = d.ho;
  r.entrada = d.entrada;
  r.marca = d.marca;
  r.marcae = d.marcae;
  r.salida = d.salida;
  r.tardanza = d.tardanza;
  r.demora = d.demora;
  r.antes = d.antes;
  r.horas = d.horas;
  r.estado = d.estado;
  r.diasextra = d.diasextra;
  r.horasextra = d.horasextra;
  r.horalab = d.horalab;
  r.hed25 = d.hed25;
  r.hed35 = d.hed35;
  r.hed100 = d.hed100;
  r.hend25 = d.hend25;
  r.hend35 = d.hend35;
  r.observaci = d.observaci;
  // The shared rows leave a day of leave marks alone ("00:00" worked); the
  // analysis sums its overtime fields too, as on any day with hours.
  if (trimmed(r.horas) == "00:00") {
    // "esca" finds "Descanso" whatever the case of its first letter. The programmed rest is
    // shortened to "Desc." and does not contain it, hence the second test.
    if (contains(r.observaci, "esca") || contains(r.observaci, kProgrammedRest)) {
      r.hed25.clear();
      r.hed35.clear();
      r.tardanza = "00:00";
      r.entrada.clear();
    }
    // Summed after the clearing above, so on a rest day the 25 % and 35 % hours no longer count
    // and only the 100 % hours remain.
    r.horasextra = datastore::FSUMHORA(r.hed25, r.hed35, r.hed100, "  ", "  ", "  ");
  }
  return r;
}

ReportRow marksRow(const DayRow& d, const std::string& restDays) {
  ReportRow r;
  r.dia = d.dia;
  r.fecha = d.fecha;
  r.observaci = d.observaci;
  // All three have to be blank: worked hours, schedule mark and every punch. Such a day keeps only
  // its day name, date and observation.
  if (trimmed(d.horas).empty() && d.ho.empty() &&
      std::all_of(d.marca.begin(), d.marca.end(), [](const auto& m) { return m.empty(); }))
    return r; // a day without punches
  r.ho = d.ho;
  r.marca = d.marca;
  r.descanso = restDays;
  // The entry is never known here: no lateness (and the column is not
  // printed).
  r.tardanza = datastore::FCALCTARD("", padRight(r.marca[0], 5));
  r.demora = "00:00";
  r.antes = "00:00";
  r.estado = d.estado;
  const std::string count = FNMARCAS(r.marca);
  // On this report the worked-hours field carries the count of marks instead: "   3" and a blank
  // fill its five characters, and marksReport prints it in the count column.
  r.horas = count + " ";
  // The same count as a number, which the weekly and period totals add up.
  r.nmarcas = static_cast<int>(datastore::textValue(count));
  r.hed25 = "00:00";
  r.hed35 = "00:00";
  r.horasextra = datastore::FSUMHORA(r.hed25, r.hed35, r.hed100, "  ", "  ", "  ");
  return r;
}

std::string attendanceReport(const Analysis& a) {
  const auto w = static_cast<std::size_t>(reportWidth(a.marksPerRow));
  const int shown = a.marksPerRow >= 8 ? 8 : a.marksPerRow >= 6 ? 6 : 4;
  std::string t = heading(a, "REPORTE DE CONTROL DE ASISTENCIA  DEL PERIODO : ");
  t += std::string(kAttendanceHeadings[headingIndex(shown)][0]) + kCrLf;
  t += std::string(kAttendanceHeadings[headingIndex(shown)][1]) + kCrLf;
  // Lateness, expected, worked, overtime, 25 %, 35 %, 100 %.
  std::array<long long, 7> week{}, period{};
  // Blanks between the lateness total and the expected-hours total. With eight marks a row has 2 +
  // 54 + 3 = 59 characters there, 58 plus the single blank written after the gap. Two marks fewer
  // take away 14: two fives and two gaps of two.
  const std::size_t gap = shown == 8 ? 58 : shown == 6 ? 44 : 30;
  const auto block = [&](const std::array<long long, 7>& s) {
    t += dashes(w - 3) + kCrLf;
    // The label is 28 characters long, as wide as the columns before lateness (3+2+10+2+2+2+5+2),
    // so the first total stands under its column.
    t += "Resumen Semanal             " + total(s[0], false) + blanks(gap) + " " + total(s[1], false) + blanks(3) +
         total(s[2], false) + blanks(3) + total(s[3], false) + blanks(4) + total(s[4], false) + blanks(3) +
         total(s[5], false) + blanks(3) + total(s[6], false) + kCrLf;
    t += dashes(w - 3) + kCrLf;
  };
  for (const ReportRow& r : a.rows) {
    t += padRight(r.dia, 3) + blanks(2) + dmy(r.fecha) + blanks(2) + padRight(r.ho, 2) + blanks(2) +
         padRight(r.entrada, 5) + blanks(2) + padRight(r.tardanza, 5) + blanks(2) + marksOf(r, shown, 2) + blanks(3) +
         padRight(r.horalab, 5) + blanks(3) + padRight(r.horas, 5) + blanks(3) + padRight(r.horasextra, 5) + blanks(4) +
         padRight(r.hed25, 5) + blanks(3) + padRight(r.hed35, 5) + blanks(3) + padRight(r.hed100, 5) + blanks(2) +
         padRight(r.observaci, 25) + kCrLf;
    // The order has to be that of the week and period sums, since the summary lines pick their
    // totals by position.
    const std::array<long long, 7> m = {minutesOf(r.tardanza),   minutesOf(r.horalab), minutesOf(r.horas),
                                        minutesOf(r.horasextra), minutesOf(r.hed25),   minutesOf(r.hed35),
                                        minutesOf(r.hed100)};
    for (std::size_t i = 0; i < m.size(); ++i) {
      week[i] += m[i];
      period[i] += m[i];
    }
    // The day numbered 0 closes the week: its own figures are already added, the block is printed
    // and the sums start again from zero.
    if (!r.fecha.empty() && r.fecha.weekday() == 0) {
      block(week);
      week = {};
    }
  }
  // A week left open at the end is printed only when it has worked minutes (position 2). After a
  // week just closed the sums are zero, so no second block follows; the period sums hold every row
  // either way.
  if (week[2] > 0) block(week);
  t += dashes(w - 3) + kCrLf;
  // Expected, worked and overtime totals use three hour digits and are one character wider than in
  // the weekly block, so the blanks before each are one fewer and the columns still line up.
  t += "Resumen General ------>     " + total(period[0], false) + blanks(gap - 1) + " " + total(period[1], true) +
       blanks(2) + total(period[2], true) + blanks(2) + total(period[3], true) + blanks(4) + total(period[4], false) +
       blanks(3) + total(period[5], false) + blanks(3) + total(period[6], false) + kCrLf;
  // No line end here: without notes the text stops at these dashes, and with notes the next piece
  // finishes the line.
  t += dashes(w - 3);
  if (!a.notes.empty()) {
    t += blanks(4) + kCrLf;
    t += "Lista de Incidencias registradas    " + kCrLf;
    t += "----------------------------------- " + kCrLf;
    for (const AnalysisNote& n : a.notes)
      t += dmy(n.fecha) + "----" + n.hora + "  ----> " + n.descripcio + " Ingresado por :  " + n.operador + kCrLf;
  }
  return t;
}

std::string marksReport(const Analysis& a) {
  const auto w = static_cast<std::size_t>(reportWidth(a.marksPerRow));
  const int shown = a.marksPerRow >= 8 ? 8 : a.marksPerRow >= 6 ? 6 : 4;
  std::string t = heading(a, "REPORTE DE MARCACIONES EN EL PERIODO : ");
  t += std::string(kMarksHeadings[headingIndex(shown)][0]) + kCrLf;
  t += std::string(kMarksHeadings[headingIndex(shown)][1]) + kCrLf;
  // Brings the total under the count column, which starts after 26 + 4 + 75 + 8 = 113 characters
  // with eight marks: the 28 of the label plus 85. With six marks it is 92 = 28 + 64, and with
  // four 74 = 28 + 46.
  const std::size_t gap = shown == 8 ? 85 : shown == 6 ? 64 : 46;
  long long week = 0, period = 0;
  const auto block = [&](long long count) {
    t += dashes(w - 3) + kCrLf;
    t += "Resumen Semanal             " + blanks(gap) + padLeft(std::to_string(count), 4) + kCrLf;
    t += dashes(w - 3) + kCrLf;
  };
  for (const ReportRow& r : a.rows) {
    // The blanks around the marks change with the mode; `gap` above is worked out from them, so
    // the two have to be changed together.
    t += padRight(r.dia, 3) + blanks(2) + dmy(r.fecha) + blanks(2) + padRight(r.ho, 2) + blanks(2) +
         padRight(r.entrada, 5) + blanks(shown == 6 ? 3 : 4) + marksOf(r, shown, 5) + blanks(shown == 4 ? 9 : 8) +
         padRight(r.horas, 5) + blanks(5) + padRight(r.observaci, 30) + kCrLf;
    week += r.nmarcas;
    period += r.nmarcas;
    if (!r.fecha.empty() && r.fecha.weekday() == 0) {
      block(week);
      week = 0;
    }
  }
  // The week left open is printed only if it has marks, whereas a week closed by its last day is
  // printed even with none.
  if (week > 0) block(week);
  t += dashes(w - 3) + kCrLf;
  t += "Resumen General ------>     " + blanks(gap) + padLeft(std::to_string(period), 4) + kCrLf;
  t += dashes(w - 3);
  return t;
}

std::string reportText(const Analysis& a) {
  return a.kind == AnalysisKind::Marks ? marksReport(a) : attendanceReport(a);
}

// Marks reports have a fixed count. For attendance each line counts once per 160 characters begun.
int reportLines(const Analysis& a, const std::string& text) {
  if (a.kind == AnalysisKind::Marks) return 62;
  int lines = 0;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.find("\r\n", from);
    if (end == std::string::npos) end = text.size();
    const std::size_t n = chars(std::string_view(text).substr(from, end - from));
    // Rounded up: a row with eight marks is 165 characters and counts as two lines, while one with
    // six is 151 and counts as one. An empty line would give 0 and is raised to 1.
    lines += std::max<int>(1, static_cast<int>((n + 159) / 160));
    // The last piece has no line end after it, so it is counted before the loop stops; an empty
    // text counts as one line.
    if (end == text.size()) break;
    from = end + 2;
  }
  return lines;
}

// Throws std::invalid_argument for a missing date or an unknown person. The work tables are
// written last, so an error while reading leaves those of the previous analysis untouched.
Analysis analysePeriod(const fs::path& work, const fs::path& temp, const AnalysisRequest& request,
                       const AnalysisProgress& progress) {
  if (request.first.empty() || request.last.empty())
    throw std::invalid_argument("Indique la fecha de inicio y la fecha final del periodo");
  // A first day after the last is taken as it stands, as the operator gave
  // it: a period of no days gives a report of no rows.
  std::string code = leftChars(trimmed(request.code), kCodeWidth);
  code.append(kCodeWidth - chars(code), ' ');

  Analysis a;
  a.kind = request.kind;
  // Settled to 8, 6 or 4 once, so the report functions and reportWidth agree on the mode.
  a.marksPerRow = request.marksPerRow >= 8 ? 8 : request.marksPerRow >= 6 ? 6 : 4;
  a.first = request.first;
  a.last = request.last;
  std::string ownSchedule, option, companyCode;
  const auto person = readPerson(work, code, ownSchedule, option, companyCode);
  if (!person) throw std::invalid_argument("El código " + trimmed(code) + " no está en el archivo de personal");
  a.person = *person;
  readCompany(work, companyCode, a.person);

  Persons persons;
  // The calculation gets the name cut to 30 characters, while a.person keeps it whole for the
  // heading, which has room for 50.
  persons.emplace(code, Person{trimmed(a.person.dni), leftChars(trimmed(a.person.name), 30), option, ownSchedule});
  const Schedules schedules = readSchedules(work);
  // A schedule that is not on file leaves the rest days as they are and does not stop the
  // analysis.
  if (const auto own = schedules.find(ownSchedule); own != schedules.end()) a.person.restDays = own->second.rest;
  // Rosters cover the same extra day at each end as the punches, so a night that crosses the edge
  // of the period finds its roster too.
  const Rosters rosters = readRosters(dbf::tableFile(work, "tareos"), "tareo", work / "itareos.ntx", {code},
                                      request.first.addDays(-1), request.last.addDays(1));
  const datastore::HolidayCache holidays(work);
  const DayRowTables tables(persons, schedules, rosters, rosters, holidays);

  // Deleted punches are never taken, whatever the hide-deleted switch says.
  const std::string type(1, request.kind == AnalysisKind::Marks ? 'M' : ' ');
  // With the day before and the day after, for the nights that cross into
  // the period or out of it.
  const PunchSet set = readPersonPunches(work, code, request.first.addDays(-1), request.last.addDays(1),
                                         [&type](const dbf::RecordView& r, const PunchColumns& c) {
                                           // A table without this column counts each punch as
                                           // blank: attendance then takes them all and a marks
                                           // report none.
                                           const std::string_view mark =
                                               c.tipomarca < 0 ? std::string_view(" ") : r.field(c.tipomarca);
                                           return mark == type;
                                         });
  if (progress) progress(0);
  // The span points into set.punches, so the set has to outlive the context and must not grow
  // while it is in use.
  const PersonContext context{tables, request.first, request.last, set,
                              std::span<const Punch>(set.punches.data(), set.punches.size())};
  const DayRowOptions options = analysisOptions(request.kind, code);
  // The numbering has to come first: fpreparafinal builds the days from it, and
  // writeSelectedPunches later stores the same marks.
  const NumberedPunches numbered = FIPROCASISTE(context, options);
  if (progress) progress(50);
  const std::vector<DayRow> days = fpreparafinal(context, numbered, options);
  a.punches = 0;
  // The set also holds the neighbour days, so its size would be too high; only punches dated
  // within the period are counted.
  for (const Punch& p : set.punches)
    if (p.fecha >= request.first && p.fecha <= request.last) ++a.punches;
  a.shiftDays = numbered.shiftRows.size();
  a.rows.reserve(days.size());
  for (const DayRow& d : days)
    a.rows.push_back(request.kind == AnalysisKind::Marks ? marksRow(d, a.person.restDays) : attendanceRow(d));
  if (request.kind == AnalysisKind::Attendance) a.notes = readNotes(work, code, request.first, request.last);

  // Made only now that all results are known, and before the three writers, which create their
  // files inside it.
  fs::create_directories(temp);
  writeSelectedPunches(temp, set, numbered, request.first, request.last);
  writeShiftRows(temp, numbered, companyCode, "");
  writeReportRows(temp, a);
  // Reported once the tables are written, so a caller that sees 100 can open them.
  if (progress) progress(100);
  return a;
}

} // namespace processing
