/*
 * Turns the finished calculation of each person into records for three staged tables and puts the
 * three in place as one. The constructor stages the tables and looks up their field positions;
 * takeLayoutOf then settles how a punch is copied, and expect sets up one lane per table. After
 * that several threads may call waitForRoom and add for different persons, while the lanes keep
 * the records in person order, and place ends the run. Separately, keepReviewNumbering writes the
 * numbering back into `fasiste`.
 */
#include "processing/results.h"

#include "datastore/schema.h"
#include "dbf/paths.h"
#include "dbf/recordview.h"
#include "dbf/table.h"
#include "processing/parallel.h"

#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace processing {

namespace {

// Field by field in the stored order of the processed-period table.
void writeDayRow(dbf::RecordBuffer& rec, const DayRow& r) {
  // The same buffer serves row after row, so it is emptied first. From here f counts the field
  // positions: every text, flag or date written moves it on by one, and a value left out or added
  // would shift all those after it.
  rec.clear();
  int f = 0;
  const auto text = [&](const std::string& v) { rec.setText(f++, v); };
  const auto flag = [&](bool v) { rec.setLogical(f++, v); };
  text(r.codigo);
  text(r.dni);
  text(r.nombre);
  text(r.dia);
  rec.setDate(f++, r.fecha);
  text(r.ho);
  text(r.entrada);
  // Has to yield exactly eight values, for MARCA1 to MARCA8 at positions 7 to 14, so that MARCAE
  // lands on 15.
  for (const auto& m : r.marca) text(m);
  for (const std::string* v : {&r.marcae, &r.salida, &r.tardanza, &r.demora, &r.antes, &r.horas, &r.estado,
                               &r.diasextra, &r.horasextra, &r.horalab, &r.hed25, &r.hed35, &r.hed100, &r.hend25,
                               &r.hend35})
    text(*v);
  // The twelve flags fill positions 30 to 41, DESCANSO to LABORADO, in the order listed.
  for (bool v : {r.descanso, r.feriado, r.descmedi, r.vacacion, r.falta, r.permiso, r.natalidad, r.suspension,
                 r.persingoc, r.remunerab, r.comision, r.laborado})
    flag(v);
  text(r.observaci);
  text(r.empresa);
  text(r.grupo);
  flag(r.bploficial);
}

int fieldOf(const std::vector<dbf::Field>& fields, const char* name) {
  // A missing field comes back as a negative position. Throwing here makes a changed table
  // structure fail in the constructor, by field name, before any record is made with a bad
  // position.
  const int i = dbf::findField(fields, name);
  if (i < 0) throw std::logic_error(std::string("Falta el campo ") + name);
  return i;
}

} // namespace

// The order of this list is a contract with writeDayRow, which writes by position and not by name:
// 46 fields, CODIGO at 0 to BPLOFICIAL at 45. A field added, moved or removed here needs the same
// change there.
const std::vector<dbf::FieldDef>& preporteFields() {
  static const std::vector<dbf::FieldDef> f = {
      {"CODIGO", 'C', 8, 0},     {"DNI", 'C', 9, 0},        {"NOMBRE", 'C', 30, 0},   {"DIA", 'C', 3, 0},
      {"FECHA", 'D', 8, 0},      {"HO", 'C', 2, 0},         {"ENTRADA", 'C', 5, 0},   {"MARCA1", 'C', 5, 0},
      {"MARCA2", 'C', 5, 0},     {"MARCA3", 'C', 5, 0},     {"MARCA4", 'C', 5, 0},    {"MARCA5", 'C', 5, 0},
      {"MARCA6", 'C', 5, 0},     {"MARCA7", 'C', 5, 0},     {"MARCA8", 'C', 5, 0},    {"MARCAE", 'C', 5, 0},
      {"SALIDA", 'C', 5, 0},     {"TARDANZA", 'C', 5, 0},   {"DEMORA", 'C', 5, 0},    {"ANTES", 'C', 5, 0},
      {"HORAS", 'C', 5, 0},      {"ESTADO", 'C', 1, 0},     {"DIASEXTRA", 'C', 1, 0}, {"HORASEXTRA", 'C', 5, 0},
      {"HORALAB", 'C', 5, 0},    {"HED25", 'C', 5, 0},      {"HED35", 'C', 5, 0},     {"HED100", 'C', 5, 0},
      {"HEND25", 'C', 5, 0},     {"HEND35", 'C', 5, 0},     {"DESCANSO", 'L', 1, 0},  {"FERIADO", 'L', 1, 0},
      {"DESCMEDI", 'L', 1, 0},   {"VACACION", 'L', 1, 0},   {"FALTA", 'L', 1, 0},     {"PERMISO", 'L', 1, 0},
      {"NATALIDAD", 'L', 1, 0},  {"SUSPENSION", 'L', 1, 0}, {"PERSINGOC", 'L', 1, 0}, {"REMUNERAB", 'L', 1, 0},
      {"COMISION", 'L', 1, 0},   {"LABORADO", 'L', 1, 0},   {"OBSERVACI", 'C', 25, 0}, {"EMPRESA", 'C', 5, 0},
      {"GRUPO", 'C', 5, 0},      {"BPLOFICIAL", 'L', 1, 0},
  };
  return f;
}

ResultTables::ResultTables(const fs::path& work, const fs::path& temp)
    : jasiste_(dbf::tableFile(work, "jasiste"), datastore::tableDef("asiste").fields, "asiste"),
      bppasist_(dbf::tableFile(temp, "bppasist"), datastore::tableDef("bpasiste").fields, "bpasiste"),
      preporte_(dbf::tableFile(temp, "preporte"), preporteFields(), "reporte"),
      jasisteFields_(jasiste_.fields()), bpFields_(bppasist_.fields()), reportFields_(preporte_.fields()) {
  // All three old tables are taken before the indexes are declared and before any record is made,
  // so a run that cannot have one of them ends while there is nothing to undo.
  jasiste_.holdTarget();
  bppasist_.holdTarget();
  preporte_.holdTarget();
  jasiste_.addIndex("ijasiscod", "asiste->codpersona+dtos(asiste->fecha)+asiste->hora");
  bppasist_.addIndex("ibpasist", "bpasiste->codperson+dtos(bpasiste->fechain)");
  jTipo_ = fieldOf(jasisteFields_, "TIPO");
  jTareo_ = fieldOf(jasisteFields_, "TAREO");
  jTordenac_ = fieldOf(jasisteFields_, "TORDENAC");
  {
    // The orders a day has, written once.
    const dbf::Field& f = jasisteFields_[static_cast<std::size_t>(jTordenac_)];
    // Stops at the first number that formatNumber gives no text for, so orders_[n] is always the
    // text of n, without gaps. With room for a single digit the list would end at 9; it never goes
    // beyond 99.
    for (int n = 0; n < 100; ++n)
      if (const auto text = dbf::formatNumber(n, f.width, f.decimals)) orders_.push_back(*text);
      else break;
  }
  bCodsoc_ = fieldOf(bpFields_, "CODSOC");
  bCode_ = fieldOf(bpFields_, "CODPERSON");
  bFechain_ = fieldOf(bpFields_, "FECHAIN");
  bHorario_ = fieldOf(bpFields_, "HORARIO");
  bEstado_ = fieldOf(bpFields_, "ESTADO");
  bOpcion_ = fieldOf(bpFields_, "OPCION");
  bEmpresa_ = fieldOf(bpFields_, "EMPRESA");
  bGrupo_ = fieldOf(bpFields_, "GRUPO");
  bDia_ = fieldOf(bpFields_, "DIA");
  // Only the first of the ten MARCA fields is looked up; records reaches the others by adding 0 to
  // 9 to this position.
  bMarca1_ = fieldOf(bpFields_, "MARCA1");
  bReporte_ = fieldOf(bpFields_, "BPTREPORTE");
}

// Has to run before the first add: records reads sameLayout_ and plan_ from several threads
// without a lock, which holds only while nobody changes them.
void ResultTables::takeLayoutOf(const PunchSet& set) {
  jasiste_.reserve(set.punches.size()); // one record per punch
  sameLayout_ = set.fields() == jasisteFields_;
  // Emptied even when the layouts match, so that no plan of an earlier set is left. Otherwise each
  // source field whose name exists in `jasiste` gives one pair: source field 2 found as target
  // field 5 is kept as (5, 2). Source fields without a namesake are dropped.
  plan_.clear();
  if (sameLayout_) return;
  for (std::size_t source = 0; source < set.fields().size(); ++source)
    if (const int target = dbf::findField(jasisteFields_, set.fields()[source].name); target >= 0)
      plan_.emplace_back(target, static_cast<int>(source));
}

ResultTables::PersonRecords ResultTables::records(const PersonContext& person, const NumberedPunches& numbered,
                                                  const std::vector<DayRow>& rows) const {
  // The blocks and buffers are local and the method is const, so threads can make the records of
  // different persons side by side.
  PersonRecords out{jasiste_.block(), bppasist_.block(), preporte_.block()};
  out.jasiste.reserve(person.punches.size());
  out.bppasist.reserve(numbered.shiftRows.size());
  out.preporte.reserve(rows.size());
  dbf::RecordBuffer rec(jasisteFields_);
  // k points into the punches and into numbered.marks alike, so there must be a mark for every
  // punch, also for those skipped below.
  for (std::size_t k = 0; k < person.punches.size(); ++k) {
    // The days around the period are read for its nights, not processed.
    const dbf::Date fecha = person.punches[k].fecha;
    // Both ends belong to the period: for the 1st to the 7th, punches of the 1st and the 7th are
    // kept and one of the 8th is passed over.
    if (fecha < person.first || fecha > person.last) continue;
    const dbf::RecordView stored = person.set.record(person.punches[k]);
    if (sameLayout_) {
      rec.assign(stored.fieldBytes());
    } else {
      // Target fields that no source field feeds must come out blank, not with what the previous
      // punch left in the buffer.
      rec.clear();
      for (const auto& [target, source] : plan_) rec.setRaw(target, stored.field(source));
    }
    // The numbering goes in after the copy, since the stored punch may bring its own TIPO, TAREO
    // and TORDENAC, which would otherwise overwrite it.
    const datastore::ShiftMark& mark = numbered.marks[k];
    rec.setText(jTipo_, mark.tipo);
    rec.setText(jTareo_, mark.tareo);
    // Orders that have a prepared text skip the formatting; a negative one, or one past the end of
    // the list, is formatted by setNumber.
    if (mark.tordenac >= 0 && static_cast<std::size_t>(mark.tordenac) < orders_.size())
      rec.setRaw(jTordenac_, orders_[static_cast<std::size_t>(mark.tordenac)]); // as setNumber writes it
    else
      rec.setNumber(jTordenac_, mark.tordenac);
    out.jasiste.add(rec.bytes());
  }
  dbf::RecordBuffer shift(bpFields_);
  for (const auto& r : numbered.shiftRows) {
    shift.clear();
    shift.setText(bCodsoc_, r.codsoc);
    shift.setText(bCode_, r.code);
    shift.setDate(bFechain_, r.fechain);
    shift.setText(bHorario_, r.horario);
    shift.setText(bEstado_, r.estado);
    shift.setText(bOpcion_, r.opcion);
    shift.setText(bEmpresa_, r.empresa);
    shift.setText(bGrupo_, r.grupo);
    shift.setText(bDia_, r.dia);
    shift.setText(bReporte_, r.reporte);
    // MARCA1 to MARCA10 stand one after the other.
    for (int m = 0; m < 10; ++m) shift.setText(bMarca1_ + m, r.marks[static_cast<std::size_t>(m)]);
    out.bppasist.add(shift.bytes());
  }
  dbf::RecordBuffer day(reportFields_);
  for (const auto& r : rows) {
    writeDayRow(day, r);
    out.preporte.add(day.bytes());
  }
  return out;
}

void ResultTables::expect(std::size_t persons) {
  // Each lane has a place for `persons` persons and hands the blocks to its own table. The
  // callbacks hold `this`, so the object must stay where it is while the lanes live.
  toJasiste_ = std::make_unique<Lane>(persons, [this](dbf::StagedTable::Block& b) { jasiste_.append(b); });
  toBppasist_ = std::make_unique<Lane>(persons, [this](dbf::StagedTable::Block& b) { bppasist_.append(b); });
  toPreporte_ = std::make_unique<Lane>(persons, [this](dbf::StagedTable::Block& b) { preporte_.append(b); });
}

void ResultTables::waitForRoom(std::size_t person) {
  // A person needs room in all three lanes, so the call returns only after each has let the person
  // through. Like add and abandon it uses the lanes unchecked: expect must have been called.
  lanes([&](Lane& lane) { lane.waitForRoom(person); });
}

void ResultTables::add(std::size_t person, const PersonContext& context, const NumberedPunches& numbered,
                       const std::vector<DayRow>& rows) {
  // The costly part, formatting the records, is done before any lane is touched, so threads do it
  // in parallel.
  PersonRecords made = records(context, numbered, rows);
  // All three left before any is taken: a thread busy taking for one table
  // never holds back another's.
  toJasiste_->leave(person, std::move(made.jasiste));
  // The blocks are moved, not copied; `made` is of no use after these calls.
  toBppasist_->leave(person, std::move(made.bppasist));
  toPreporte_->leave(person, std::move(made.preporte));
  lanes([](Lane& lane) { lane.drain(); });
}

void ResultTables::abandon() {
  // Goes to every lane, since a thread may be waiting for room in any of them.
  lanes([](Lane& lane) { lane.abandon(); });
}

void ResultTables::place() {
  // The lanes are finished before the tables are placed, as the records reach the tables through
  // them. Without a call to expect there are no lanes, and the tables go in without records.
  if (toJasiste_) lanes([](Lane& lane) { lane.finish(); });
  // Each is on disk before it is renamed into place, and the three go in as
  // one: a stop leaves the previous period's set or this one, never a
  // listing of one period over the work tables of another. The work tables
  // first, the processed period last.
  dbf::StagedTable::placeTogether({&jasiste_, &bppasist_, &preporte_});
}

void keepReviewNumbering(const fs::path& work, const PunchSet& set, const std::vector<datastore::ShiftMark>& marks) {
  dbf::Table f = dbf::Table::open(dbf::tableFile(work, "fasiste"), dbf::exclusive("asiste"));
  // marks[k] belongs to punches[k], so marks must be at least as long as the set. Each punch is
  // found again by its record number, which holds only while `fasiste` keeps the record order it
  // had when the set was read.
  for (std::size_t k = 0; k < set.punches.size(); ++k) {
    f.go(set.punches[k].recno);
    f.setText("TIPO", marks[k].tipo);
    f.setText("TAREO", marks[k].tareo);
    f.setNumber("TORDENAC", marks[k].tordenac);
  }
  // The first of the set in person, date and time order carries the mark
  // that tells the generated punches were reviewed.
  if (!set.punches.empty()) {
    f.go(set.punches.front().recno);
    f.setText("EQUIPO", "P");
  }
  f.flush();
}

} // namespace processing
