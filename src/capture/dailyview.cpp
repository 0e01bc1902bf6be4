#include "capture/dailyview.h"

#include "capture/markcount.h"
#include "capture/workcopy.h"
#include "datastore/holidays.h"
#include "datastore/schema.h"
#include "datastore/timerules.h"
#include "dbf/codepage.h"
#include "dbf/file.h"
#include "dbf/paths.h"
#include "dbf/recordview.h"
#include "dbf/table.h"
#include "dbf/text.h"
#include "processing/punchset.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <tuple>

namespace fs = std::filesystem;

namespace capture {

namespace {

using dbf::trimmed;

constexpr std::size_t kCodeWidth = 8;
constexpr std::size_t kObservationWidth = 30;
constexpr std::size_t kControlObservationWidth = 25;

// The characters of a UTF-8 text.
std::size_t chars(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// CODPERSON as punches and rosters store it: cut or padded to its width.
std::string storedCode(std::string_view code) {
  std::string out = processing::leftChars(trimmed(code), kCodeWidth);
  out.append(kCodeWidth - chars(out), ' ');
  return out;
}

// A text as a field of that width keeps it, without the blanks on its right.
std::string asStored(std::string_view s, std::size_t width) {
  std::string out = processing::leftChars(s, width);
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

// The punches a numbering counts: valid punches of the person, of the
// view's kind. Excluded and annulled rows ("XX") take no order, so that they
// never shift the pairs of their shift-day or move its times into another
// day's row.
bool counts(const PunchRow& r, const std::string& code, bool control) {
  return trimmed(r.control) != "XX" && (trimmed(r.tipomarca) == "M") == control &&
         trimmed(r.codpersona) == trimmed(code);
}

// The fields of the control-punch view, in the order it has always had:
// no expected exit or hours.
std::vector<dbf::FieldDef> controlViewFields() {
  std::vector<dbf::FieldDef> f = {{"DIA", 'C', 3, 0}, {"FECHA", 'D', 8, 0}, {"HO", 'C', 2, 0}, {"ENTRADA", 'C', 5, 0}};
  for (int m = 1; m <= 8; ++m) f.push_back({"MARCA" + std::to_string(m), 'C', 5, 0});
  f.push_back({"TARDANZA", 'C', 5, 0});
  f.push_back({"HORAS", 'C', 5, 0});
  f.push_back({"ESTADO", 'C', 1, 0});
  f.push_back({"DIASEXTRA", 'C', 1, 0});
  for (const char* name : {"HORASEXTRA", "HED25", "HED35", "HED100", "HEND25", "HEND35"})
    f.push_back({name, 'C', 5, 0});
  f.push_back({"OBSERVACI", 'C', static_cast<int>(kControlObservationWidth), 0});
  return f;
}

// A new view row with the fields both views share: the day, its schedule
// code, the expected entry and the marks.
template <typename Day> void appendDay(dbf::Table& t, const Day& v) {
  t.append();
  t.setText("DIA", v.dia);
  t.setDate("FECHA", v.fecha);
  t.setText("HO", v.ho);
  t.setText("ENTRADA", v.entrada);
  for (std::size_t m = 0; m < v.marca.size(); ++m) t.setText("MARCA" + std::to_string(m + 1), v.marca[m]);
}

void writeControlDay(dbf::Table& t, const ControlViewDay& v) {
  appendDay(t, v);
  const std::pair<const char*, const std::string*> texts[] = {
      {"TARDANZA", &v.tardanza},     {"HORAS", &v.horas},   {"ESTADO", &v.estado},      {"DIASEXTRA", &v.diasextra},
      {"HORASEXTRA", &v.horasextra}, {"HED25", &v.hed25},   {"HED35", &v.hed35},        {"HED100", &v.hed100},
      {"HEND25", &v.hend25},         {"HEND35", &v.hend35}, {"OBSERVACI", &v.observaci}};
  for (const auto& [name, value] : texts) t.setText(name, *value);
}

// A day of the control view without a shift-day.
ControlViewDay bareControlDay(dbf::Date d, std::string observation) {
  ControlViewDay v;
  v.dia = processing::dayShort(d);
  v.fecha = d;
  v.observaci = std::move(observation);
  return v;
}

// The count of a day's marks as the view shows it, right-aligned in three.
std::string markCountText(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%3d", n);
  return text;
}

// The control view's text of a status letter; none for a letter the view
// does not word itself.
const char* controlStatusText(std::string_view estado) {
  static const std::pair<char, const char*> texts[] = {
      {'D', "DESCANSO MEDICO "},          {'A', "DESCANSO PERMUTADO "},       {'S', "SUSPENSION "},
      {'N', "DESCANSO PRE-NATAL"},        {'M', "DESCANSO POST-NATAL"},       {'V', "VACACIONES "},
      {'P', "PERMISO CON GOCE DE HABER"}, {'G', "PERMISO SIN GOCE DE HABER"}, {'L', "LIC. CON GOCE DE HABER"},
      {'H', "LIC. SIN GOCE DE HABER"},    {'C', "COMISION DE SERVICIO "},     {'R', ".. "}};
  const std::string letter = trimmed(estado);
  if (letter.size() != 1) return nullptr;
  for (const auto& [code, text] : texts)
    if (letter[0] == code) return text;
  return nullptr;
}

std::vector<dbf::FieldDef> viewFields() {
  std::vector<dbf::FieldDef> f = {{"DIA", 'C', 3, 0}, {"FECHA", 'D', 8, 0}, {"HO", 'C', 2, 0}, {"ENTRADA", 'C', 5, 0}};
  for (int m = 1; m <= 8; ++m) f.push_back({"MARCA" + std::to_string(m), 'C', 5, 0});
  f.push_back({"TARDANZA", 'C', 5, 0});
  f.push_back({"HORAS", 'C', 5, 0});
  f.push_back({"ESTADO", 'C', 1, 0});
  f.push_back({"DIASEXTRA", 'C', 1, 0});
  for (const char* name : {"HORASEXTRA", "HORALAB", "SALIDA", "HED25", "HED35", "HED100", "HEND25", "HEND35"})
    f.push_back({name, 'C', 5, 0});
  f.push_back({"OBSERVACI", 'C', static_cast<int>(kObservationWidth), 0});
  return f;
}

// A station's work table made anew, open for this build alone.
dbf::Table freshTable(const fs::path& file, const std::vector<dbf::FieldDef>& fields, const std::string& alias) {
  dbf::Table::create(file, fields);
  dbf::OpenOptions o = dbf::exclusive(alias);
  o.standardIndexes = false;
  return dbf::Table::open(file, o);
}

ViewDay viewDayOf(const processing::DayRow& d) {
  ViewDay v;
  v.dia = asStored(d.dia, 3);
  v.fecha = d.fecha;
  v.ho = asStored(d.ho, 2);
  v.entrada = asStored(d.entrada, 5);
  for (std::size_t m = 0; m < v.marca.size(); ++m) v.marca[m] = asStored(d.marca[m], 5);
  v.tardanza = asStored(d.tardanza, 5);
  v.horas = asStored(d.horas, 5);
  v.horasextra = asStored(d.horasextra, 5);
  v.horalab = asStored(d.horalab, 5);
  v.salida = asStored(d.salida, 5);
  v.hed25 = asStored(d.hed25, 5);
  v.hed35 = asStored(d.hed35, 5);
  v.hed100 = asStored(d.hed100, 5);
  v.observaci = processing::leftChars(d.observaci, kObservationWidth);
  return v;
}

void writeViewDay(dbf::Table& t, const ViewDay& v) {
  appendDay(t, v);
  const std::pair<const char*, const std::string*> texts[] = {
      {"TARDANZA", &v.tardanza},     {"HORAS", &v.horas},     {"ESTADO", &v.estado}, {"DIASEXTRA", &v.diasextra},
      {"HORASEXTRA", &v.horasextra}, {"HORALAB", &v.horalab}, {"SALIDA", &v.salida}, {"HED25", &v.hed25},
      {"HED35", &v.hed35},           {"HED100", &v.hed100},   {"HEND25", &v.hend25}, {"HEND35", &v.hend35},
      {"OBSERVACI", &v.observaci}};
  for (const auto& [name, value] : texts) t.setText(name, *value);
}

} // namespace

ControlOvertime controlOvertime(std::string_view chorastrab) {
  ControlOvertime o;
  const std::string worked(chorastrab);
  o.hed35 = datastore::FCALCTARD("10:00", worked).substr(0, 5);
  o.chorasextr = datastore::FCALCTARD("08:00", worked).substr(0, 5);
  o.hed25 = datastore::textValue(std::string_view(o.chorasextr).substr(0, 2)) >= 2 ? "02:00" : o.chorasextr;
  return o;
}

bool swappableControlDay(const ControlViewDay& day) {
  return trimmed(day.ho).empty() && trimmed(day.observaci).empty() &&
         std::all_of(day.marca.begin(), day.marca.end(), [](const std::string& m) { return trimmed(m).empty(); });
}

processing::DayRowOptions viewOptions(const std::string& code) {
  processing::DayRowOptions o;
  o.programmedRest = " Desca. Prog.";
  o.restSetsExpectedHours = false;
  o.rowsWithoutPunches = true;
  o.person = code;
  o.observationWidth = kObservationWidth;
  o.blankCodeCutoff.clear();
  o.overtimeBands = false;
  o.rowsAfterLastDay = true;
  o.zeroTimeRestAsWorked = true;
  return o;
}

std::string FEVALUACION(dbf::Date date, const std::string& code, const std::string& schedule, const std::string& hours,
                        processing::DayRow& row, const processing::EvaluationData& data, bool* restDay) {
  return processing::FPEVALUACION(date, code, schedule, hours, row, data, viewOptions(storedCode(code)), restDay);
}

struct DailyView::Loaded {
  fs::path work, temp;
  processing::Persons persons;
  processing::Schedules schedules;
  datastore::HolidayCache holidays;
  // The rosters of the person and period last built, and the tables the
  // steps look up through.
  std::optional<std::tuple<std::string, dbf::Date, dbf::Date>> rostersOf;
  processing::Rosters rosters;
  std::unique_ptr<processing::DayRowTables> tables;

  Loaded(fs::path w, fs::path t)
      : work(std::move(w)), temp(std::move(t)), persons(processing::readPersons(work)),
        schedules(processing::readSchedules(work)), holidays(work) {}
};

// What one build hands from the numbering to the view: the punches that
// count, as the steps read them, and their numbering.
struct DailyView::Built {
  processing::PunchSet set;
  std::vector<std::size_t> rowOf; // each punch's row in the copy
  processing::NumberedPunches numbered;
};

DailyView::DailyView(fs::path workFolder, fs::path tempFolder)
    : loaded_(std::make_unique<Loaded>(std::move(workFolder), std::move(tempFolder))) {}

DailyView::~DailyView() = default;

void DailyView::refresh() {
  Loaded& l = *loaded_;
  l.tables.reset();
  l.rostersOf.reset();
  l.rosters = processing::Rosters();
  l.persons = processing::readPersons(l.work);
  l.schedules = processing::readSchedules(l.work);
  l.holidays.refresh();
}

const fs::path& DailyView::tempFolder() const { return loaded_->temp; }
fs::path DailyView::viewTable() const { return loaded_->temp / "tperiodo.dbf"; }
fs::path DailyView::viewIndex() const { return loaded_->temp / "itffecha.ntx"; }

const processing::DayRowTables& DailyView::tablesFor(const std::string& code, dbf::Date first, dbf::Date last) {
  Loaded& l = *loaded_;
  const auto key = std::make_tuple(code, first, last);
  if (!l.tables || l.rostersOf != key) {
    l.tables.reset();
    l.rosters =
        processing::readRosters(dbf::tableFile(l.work, "tareos"), "tareo", l.work / "itareos.ntx", {code}, first, last);
    l.rostersOf = key;
    l.tables = std::make_unique<processing::DayRowTables>(l.persons, l.schedules, l.rosters, l.rosters, l.holidays);
  }
  return *l.tables;
}

std::vector<ViewDay> DailyView::build(WorkCopy& copy, std::string_view code, dbf::Date first, dbf::Date last,
                                      const ViewProgress& progress) {
  if (first.empty() || last.empty())
    throw std::invalid_argument("Indique la fecha de inicio y la fecha final del periodo");
  if (first > last) throw std::invalid_argument("La fecha de inicio es posterior a la fecha final");
  const std::string stored = storedCode(code);
  const std::size_t days = static_cast<std::size_t>(last.days() - first.days() + 1);
  const std::size_t total = copy.punches().size() + days;
  if (progress) progress(0, total);
  fs::create_directories(loaded_->temp);
  fprocesa(copy, stored, first, last, total, progress);
  std::vector<ViewDay> rows = FPERIODO(stored, first, last, total, progress);
  if (progress) progress(total, total);
  return rows;
}

std::vector<ControlViewDay> DailyView::buildControl(WorkCopy& copy, std::string_view code, dbf::Date first,
                                                    dbf::Date last, const ViewProgress& progress) {
  if (first.empty() || last.empty())
    throw std::invalid_argument("Indique la fecha de inicio y la fecha final del periodo");
  if (first > last) throw std::invalid_argument("La fecha de inicio es posterior a la fecha final");
  const std::string stored = storedCode(code);
  const std::size_t days = static_cast<std::size_t>(last.days() - first.days() + 1);
  const std::size_t total = copy.punches().size() + days;
  if (progress) progress(0, total);
  fs::create_directories(loaded_->temp);
  fprocesa(copy, stored, first, last, total, progress, Marks::Control);
  std::vector<ControlViewDay> rows = FMPERIODO(stored, first, last, total, progress);
  if (progress) progress(total, total);
  return rows;
}

void DailyView::fprocesa(WorkCopy& copy, const std::string& code, dbf::Date first, dbf::Date last, std::size_t total,
                         const ViewProgress& progress, Marks marks) {
  const processing::DayRowTables& tables = tablesFor(code, first, last);
  built_ = std::make_unique<Built>();
  Built& b = *built_;

  // The punches that count, in date and time order, as records of the
  // punch table's structure: the steps read them as they read the table.
  static const std::vector<dbf::Field> fields = dbf::normalise(datastore::tableDef("asiste").fields);
  dbf::RecordBuffer rec(fields);
  const int fCodsoc = rec.fieldIndex("CODSOC"), fFecha = rec.fieldIndex("FECHA"), fHora = rec.fieldIndex("HORA"),
            fTipo = rec.fieldIndex("TIPO"), fEstado = rec.fieldIndex("ESTADO"), fCode = rec.fieldIndex("CODPERSONA"),
            fEmpresa = rec.fieldIndex("AEMPRESA"), fGrupo = rec.fieldIndex("AGRUPO"),
            fControl = rec.fieldIndex("CONTROL"), fTareo = rec.fieldIndex("TAREO"),
            fTipomarca = rec.fieldIndex("TIPOMARCA"), fOrden = rec.fieldIndex("TORDENAC");
  const std::size_t length = rec.view().stored().size();
  b.set.describe(fields, length, "tasiste");
  std::string stored;
  for (const std::size_t i : copy.listOrder()) {
    const PunchRow& r = copy.punches()[i];
    if (!counts(r, code, marks == Marks::Control)) continue;
    // The control review's period has no day after it.
    if (marks == Marks::Control && (r.fecha < first || r.fecha > last)) continue;
    rec.clear();
    rec.setText(fCodsoc, r.codsoc);
    rec.setDate(fFecha, r.fecha);
    rec.setText(fHora, r.hora);
    rec.setText(fTipo, r.tipo);
    rec.setText(fEstado, r.estado);
    rec.setText(fCode, r.codpersona);
    rec.setText(fEmpresa, r.aempresa);
    rec.setText(fGrupo, r.agrupo);
    rec.setText(fControl, r.control);
    rec.setText(fTareo, r.tareo);
    rec.setText(fTipomarca, r.tipomarca);
    rec.setNumber(fOrden, 0); // no order left from an earlier build
    stored += rec.view().stored();
    const auto n = static_cast<std::uint32_t>(b.rowOf.size());
    b.set.punches.push_back({n, n + 1, r.fecha});
    b.rowOf.push_back(i);
  }
  std::copy(stored.begin(), stored.end(), b.set.makeRoom(b.rowOf.size()));

  const processing::PersonContext person{
      tables, first, last, b.set, std::span<const processing::Punch>(b.set.punches.data(), b.set.punches.size())};
  b.numbered = processing::FIPROCASISTE(person, viewOptions(code));

  // Every row loses the order of the previous build; the punches that count
  // take the numbering's schedule code, roster flag and order.
  std::vector<const datastore::ShiftMark*> markOf(copy.punches().size(), nullptr);
  for (std::size_t k = 0; k < b.rowOf.size(); ++k) markOf[b.rowOf[k]] = &b.numbered.marks[k];
  for (std::size_t i = 0; i < copy.punches().size(); ++i) {
    const PunchRow& r = copy.punches()[i];
    if (const datastore::ShiftMark* m = markOf[i])
      copy.setNumbering(i, dbf::cp1252::toUtf8(m->tipo), dbf::cp1252::toUtf8(m->tareo), m->tordenac);
    else
      copy.setNumbering(i, r.tipo, r.tareo, 0);
    if (progress) progress(i + 1, total);
  }
  FPROCESARASISTENCIA();
}

// The shift-day rows of the numbering, as `bpasiste`.
void DailyView::FPROCESARASISTENCIA() {
  const dbf::NoDurabilityWaits scratch; // the station's own work table
  const fs::path& temp = loaded_->temp;
  dbf::Table t = freshTable(temp / "bpasiste.dbf", datastore::tableDef("bpasiste").fields, "bpasiste");
  for (const processing::ShiftRow& r : built_->numbered.shiftRows) {
    t.append();
    t.setText("CODSOC", r.codsoc);
    t.setText("CODPERSON", r.code);
    t.setDate("FECHAIN", r.fechain);
    t.setText("HORARIO", dbf::cp1252::toUtf8(r.horario));
    t.setText("ESTADO", dbf::cp1252::toUtf8(r.estado));
    for (std::size_t m = 0; m < r.marks.size(); ++m)
      t.setText("MARCA" + std::to_string(m + 1), dbf::cp1252::toUtf8(r.marks[m]));
    t.setText("EMPRESA", dbf::cp1252::toUtf8(r.empresa));
    t.setText("GRUPO", dbf::cp1252::toUtf8(r.grupo));
    t.setText("DIA", r.dia);
  }
  // By date and personnel code, as the per-person analysis leaves it: one
  // person's rows are found by code.
  t.createIndex(temp / "ibpasist.ntx", "dtos(bpasiste->fechain)+bpasiste->codperson");
}

std::vector<ViewDay> DailyView::FPERIODO(const std::string& code, dbf::Date first, dbf::Date last, std::size_t total,
                                         const ViewProgress& progress) {
  const dbf::NoDurabilityWaits scratch; // the station's own work table
  const Built& b = *built_;
  const processing::PersonContext person{
      *loaded_->tables, first, last, b.set,
      std::span<const processing::Punch>(b.set.punches.data(), b.set.punches.size())};
  const std::vector<processing::DayRow> days = processing::fpreparafinal(person, b.numbered, viewOptions(code));
  std::vector<ViewDay> rows;
  rows.reserve(days.size());
  dbf::Table t = freshTable(viewTable(), viewFields(), "tperiodo");
  const std::size_t walked = total - static_cast<std::size_t>(last.days() - first.days() + 1);
  for (const processing::DayRow& d : days) {
    rows.push_back(viewDayOf(d));
    writeViewDay(t, rows.back());
    if (progress) progress(std::min(total, walked + rows.size()), total);
  }
  t.createIndex(viewIndex(), "dtos(tperiodo->fecha)");
  return rows;
}

std::string DailyView::restOf(std::string_view schedule) const {
  const auto found = loaded_->schedules.find(std::string(trimmed(schedule)));
  return found == loaded_->schedules.end() ? std::string() : found->second.rest;
}

std::vector<ControlViewDay> DailyView::FMPERIODO(const std::string& code, dbf::Date first, dbf::Date last,
                                                 std::size_t total, const ViewProgress& progress) {
  const dbf::NoDurabilityWaits scratch; // the station's own work table
  const Loaded& l = *loaded_;
  const auto holiday = [&](dbf::Date d) { return l.holidays.contains(d); };
  // Days before the first shift-day, and a period without any, follow the
  // person's own schedule: another schedule's rest days are no rest of this
  // person.
  const auto person = l.persons.find(code);
  const std::string ownRest = person == l.persons.end() ? std::string() : restOf(person->second.schedule);

  std::vector<ControlViewDay> rows;
  const std::size_t walked = total - static_cast<std::size_t>(last.days() - first.days() + 1);
  const auto add = [&](ControlViewDay v) {
    rows.push_back(std::move(v));
    if (progress) progress(std::min(total, walked + rows.size()), total);
  };

  dbf::Date cursor = first;
  {
    // The shift-day rows as the numbering left them, in date order; each
    // keeps the overtime blocks of its worked time.
    dbf::OpenOptions o = dbf::exclusive("bpasiste");
    o.standardIndexes = false;
    dbf::Table b = dbf::Table::open(l.temp / "bpasiste.dbf", o);
    b.setIndexes({l.temp / "ibpasist.ntx"});
    std::string rest = ownRest;
    for (b.goTop(); !b.eof(); b.skip()) {
      const dbf::Date fechain = b.date("FECHAIN");
      for (; cursor < fechain && cursor <= last; cursor = cursor.addDays(1))
        add(bareControlDay(cursor, holiday(cursor)                       ? "FERIADO  "
                                   : datastore::FIDESCANSO(cursor, rest) ? "DESCANSO   "
                                                                         : "       "));
      if (cursor == fechain) cursor = cursor.addDays(1);
      rest = restOf(b.trimmedText("HORARIO"));

      const ControlOvertime blocks = controlOvertime(b.trimmedText("CHORASTRAB"));
      b.setText("BPHORAEXT2", blocks.hed35);
      b.setText("CHORASEXTR", blocks.chorasextr);
      b.setText("BPHORAEXT1", blocks.hed25);

      ControlViewDay v;
      v.dia = processing::dayShort(fechain);
      v.fecha = fechain;
      v.ho = asStored(b.text("HORARIO"), 2);
      const std::string ingreso = b.text("INGRESO");
      v.entrada = asStored(ingreso, 5);
      std::array<std::string_view, 8> marks;
      for (std::size_t m = 0; m < v.marca.size(); ++m) {
        v.marca[m] = asStored(b.text("MARCA" + std::to_string(m + 1)), 5);
        marks[m] = v.marca[m];
      }
      v.tardanza = asStored(datastore::FCALCTARD(ingreso.substr(0, 5), v.marca[0]), 5);
      v.horas = markCountText(FNUMERA(marks));
      v.diasextra = asStored(b.text("DIAEXTRA"), 1);
      v.hed25 = blocks.hed25;
      v.hed35 = blocks.hed35;
      v.estado = asStored(b.text("ESTADO"), 1);
      v.observaci = holiday(fechain) ? "Feriado  " : datastore::VTIP(v.estado);
      add(std::move(v));
      if (cursor > last) break;
    }
  }
  // After the last shift-day the rest days are found below, by the last
  // schedule seen.
  for (; cursor <= last; cursor = cursor.addDays(1))
    add(bareControlDay(cursor, holiday(cursor) ? "FERIADO  " : "        "));

  // The day's words: a rest day of the schedule in force, a holiday, then
  // the status letter, each over what came before.
  std::string rest = ownRest;
  for (const ControlViewDay& v : rows)
    if (!v.ho.empty()) {
      rest = restOf(v.ho);
      break;
    }
  for (ControlViewDay& v : rows) {
    if (!v.ho.empty()) rest = restOf(v.ho);
    const bool restDay = datastore::FIDESCANSO(v.fecha, rest);
    const bool blankStatus = trimmed(v.estado).empty();
    if (restDay && v.ho.empty() && blankStatus)
      v.observaci = "DESCANSO    ";
    else if (restDay && !v.ho.empty() && (blankStatus || trimmed(v.estado) == "R"))
      v.observaci = "DESCANSO  ";
    else if (holiday(v.fecha))
      v.observaci = "FERIADO  ";
    if (const char* text = controlStatusText(v.estado)) v.observaci = text;
    v.observaci = processing::leftChars(v.observaci, kControlObservationWidth);
  }

  dbf::Table t = freshTable(viewTable(), controlViewFields(), "tperiodo");
  for (const ControlViewDay& v : rows) writeControlDay(t, v);
  t.createIndex(viewIndex(), "dtos(tperiodo->fecha)");
  return rows;
}

} // namespace capture
