/*
 * Runs the period analysis from the TPERSONAL window and checks its report as a preview, as a text
 * copy in the export folder and as a PDF. The fixture seeds one person's week; a test then sets
 * the two dates and starts the run from the header button or the menu action. A run raises its
 * dialogs in a fixed order, printer setup, preview, the question about a copy, then a notice or a
 * warning, so the answers are queued in that order beforehand. The scripted clock fixes the time
 * in the copy's name. The CharacterGrid tests use no window or table: they lay out a text directly
 * and check cells, fonts and page breaks.
 */
#include "organisation/windows/periodreport.h"
#include "organisation/windows/tpersonal.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "platform/textfile.h"
#include "processing/analysis.h"
#include "schedules/schedule.h"
#include "shell/session.h"
#include "support/hide_deleted.h"
#include "support/run.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"

#include <QAction>
#include <QProgressBar>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using organisation::CharacterGridDocument;
using organisation::TPERSONAL;
using testsupport::press;

namespace {

// Day first, with December 2026 as the default. The result is dereferenced unchecked, so the date
// must exist.
dbf::Date day(int d, int m = 12, int y = 2026) { return *dbf::Date::fromYmd(y, m, d); }

// Binary mode keeps line ends and the closing \x1A byte as they are on disk. A file that cannot be
// opened gives an empty string, not an error.
std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// One person under an 8-hour schedule: four attendance punches a day from
// Monday 7 to Friday 11 December 2026, control punches on three days, and a
// note on Sunday 13.
class PersonnelAnalysis : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder dir;
  testsupport::HideDeleted hide{false};
  // The two trailing blanks are part of the title and count when it is compared with the
  // preview's.
  const QString jobTitle = QStringLiteral("Resumen de Periodo Mensual  ");

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
    // The window is given a C: path; on disk it lands under dir.cRoot(), where exportFolder looks
    // for it.
    shell::session().CEXPORT = "C:\\velmora\\export";
    // Ends up in the copy's name as 20261218-10-30-05, so the expected file names depend on this
    // moment.
    scripted.clock().set(QDateTime(QDate(2026, 12, 18), QTime(10, 30, 5)));
    {
      schedules::Schedule s;
      s.code = "D8";
      s.type = 'N';
      // 08:00 to 12:00 and 13:00 to 17:00 make 4 + 4 = 8 hours.
      s.general = {"08:00", "12:00", "13:00", "17:00"};
      s.rest = "SA_DO_";
      s.cutOff = "05:00";
      s.week.fill(s.general);
      // Computed from the week and the rest days, so both must be set before this line.
      s.hours = schedules::weekHours(s.week, schedules::restDaysOf(s.rest));
      dbf::Table t = dbf::Table::open(dir / "horario.dbf", dbf::exclusive());
      t.append();
      schedules::writeSchedule(t, s, true);
    }
    {
      dbf::Table t = dbf::Table::open(dir / "gpempres.dbf", dbf::exclusive());
      t.append();
      t.setText("GPEMPRESA", "00001");
      t.setText("GPRAZONSOC", "COMERCIAL ANDINA S.A.C.");
      t.setText("GPERUC", "20512345678");
      t.setText("GPDAT1", "AV. AREQUIPA 1234 - LIMA");
    }
    person("00000001", "PEÑA ROJAS, JUAN", "40000001");
    // Five days of four punches make 20 records; the blank type sets them apart from the control
    // punches, which carry "M".
    for (int d = 7; d <= 11; ++d)
      for (const char* h : {"08:00:00", "12:00:00", "13:00:00", "17:00:00"}) punch("00000001", day(d), h, " ");
    // Three on the 7th, two on the 9th and one on the 11th, so the 8th and 10th are working days
    // without a control punch.
    for (const auto& [d, h] : std::vector<std::pair<int, const char*>>{
             {7, "10:05:00"}, {7, "11:15:00"}, {7, "15:40:00"}, {9, "09:30:00"}, {9, "16:10:00"}, {11, "08:45:00"}})
      punch("00000001", day(d), h, "M");
    dbf::Table notes = dbf::Table::open(dir / "incidencia.dbf", dbf::exclusive());
    notes.append();
    notes.setText("CODPERSONA", "00000001");
    notes.setText("CODSOC", "40000001");
    // A day without punches, yet inside the period from the 7th to the 13th.
    notes.setDate("FECHA", day(13));
    notes.setText("HORA", "18:20:00");
    notes.setText("DESCRIPCIO", "Llamo para avisar de su descanso medico");
    notes.setText("OPERADOR", "ADMIN");
  }

  // The schedule and company codes must match the records written in SetUp, D8 and 00001.
  void person(const std::string& code, const std::string& name, const std::string& dni) {
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSON", code);
    t.setText("NOMPERSON", name);
    t.setText("DNIPERSON", dni);
    t.setText("HORARIO", "D8");
    t.setText("GPEMPRESA", "00001");
  }

  // Opens and closes the table for a single record, so it must not be called while asiste.dbf is
  // open elsewhere.
  void punch(const std::string& code, dbf::Date d, const std::string& hora, const std::string& type) {
    dbf::Table t = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
    t.append();
    t.setText("CODPERSONA", code);
    t.setDate("FECHA", d);
    t.setText("HORA", hora);
    t.setText("TIPOMARCA", type);
    t.setText("TIPO", "D8");
    t.setText("AEMPRESA", "00001");
  }

  fs::path exportFolder() const { return dir.cRoot() / "velmora" / "export"; }

  // Runs "Revisar" for the first person over the period, answering Yes to
  // the copy; the copy's bytes.
  std::string copyOf(TPERSONAL& w, QDate first, QDate last, int marks, bool attendance) {
    w.ofechaini->setDate(first);
    w.oFechafin->setDate(last);
    (marks == 8 ? w.o8m : marks == 6 ? w.o6m : w.o4m)->setChecked(true);
    (attendance ? w.oAsistencia : w.oMarcacion)->setChecked(true);
    // Made from "PEÑA ROJAS, JUAN" and the scripted clock: blanks become underscores and the comma
    // is dropped.
    const QString name = QStringLiteral("PEÑA_ROJAS_JUAN-20261218-10-30-05.txt");
    scripted.dialogs()
        .answerPrinterSetup(true)
        .expectPreview()
        .answerQuestion(true, QStringLiteral("Desea Mantener Una Copia del Reporte "))
        .expectInformation(
            QStringLiteral("El Archivo se almacenara en la Carpeta C:\\velmora\\export \nCon el Nombre :") + name,
            QStringLiteral("Aviso  "));
    press(w.oHeader1, QStringLiteral("Revisar"));
    const fs::path file = exportFolder() / name.toStdString();
    EXPECT_TRUE(fs::exists(file));
    std::string bytes = bytesOf(file);
    // The clock stands still, so the next run uses the same name; a copy left behind could be
    // mistaken for the new one.
    fs::remove(file);
    return bytes;
  }

  static std::string golden(const char* name) { return bytesOf(fs::path(VELMORA_FIXTURES) / "analysis" / name); }
};

TEST_F(PersonnelAnalysis, TheReportsAreTheirGoldenTexts) {
  TPERSONAL w;
  struct Case {
    QDate first, last;
    int marks;
    bool attendance;
    const char* file;
  };
  // One week in the three mark layouts, then a period that starts on a Wednesday and runs past the
  // punches, then the control punches.
  const Case cases[] = {
      {QDate(2026, 12, 7), QDate(2026, 12, 13), 8, true, "asistencia8.txt"},
      {QDate(2026, 12, 7), QDate(2026, 12, 13), 6, true, "asistencia6.txt"},
      {QDate(2026, 12, 7), QDate(2026, 12, 13), 4, true, "asistencia4.txt"},
      {QDate(2026, 12, 9), QDate(2026, 12, 20), 4, true, "asistencia-miercoles.txt"},
      {QDate(2026, 12, 7), QDate(2026, 12, 13), 6, false, "marcaciones6.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string copy = copyOf(w, c.first, c.last, c.marks, c.attendance);
    // With this variable set, the copies are written to the folder it names and the comparison is
    // skipped. The folder must already exist, since opening a stream does not create it.
    if (const char* out = std::getenv("VELMORA_WRITE_GOLDEN")) {
      std::ofstream(fs::path(out) / c.file, std::ios::binary) << copy;
      continue;
    }
    EXPECT_EQ(copy, golden(c.file));
    // Two empty strings would compare equal, for instance if both files were unreadable, and
    // back() on an empty string is undefined; hence the assertion.
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.back(), '\x1A');
  }
  // The preview was shown beside the window, the grid's lines cut at the
  // report's width.
  const auto& shown = scripted.dialogs().shown();
  // Takes the earliest preview among the dialogs shown, which is that of the first case, with
  // eight marks.
  const auto preview = std::find_if(shown.begin(), shown.end(),
                                    [](const auto& s) { return s.kind == platform::ScriptedDialogs::Kind::Preview; });
  ASSERT_NE(preview, shown.end());
  EXPECT_EQ(preview->title, jobTitle);
  ASSERT_EQ(preview->pages.size(), 1u);
  // Index 9 is the tenth line of the page, the row for Monday the 7th.
  EXPECT_EQ(preview->pages[0][9].size(), 154);
  EXPECT_TRUE(preview->pages[0][9].startsWith(QStringLiteral("Lun  07/12/2026  D8  08:00  00:00  08:00")));
  EXPECT_EQ(w.oBarra->value(), 100);
}

TEST_F(PersonnelAnalysis, TheMenuEntryAnalysesTheSelectedPersonToo) {
  TPERSONAL w;
  EXPECT_TRUE(w.oPeriodo->isEnabled());
  w.ofechaini->setDate(QDate(2026, 12, 7));
  w.oFechafin->setDate(QDate(2026, 12, 13));
  // Naming a file in expectPreview gives the test a PDF to read back.
  const fs::path pdf = dir.root() / "analisis.pdf";
  scripted.dialogs()
      .answerPrinterSetup(true)
      .expectPreview(QString::fromStdString(pdf.string()))
      .answerQuestion(false);
  w.oPeriodo->trigger();
  ASSERT_NE(w.lastAnalysis(), nullptr);
  // One row a day from the 7th to the 13th, both ends included, so the weekend has rows too.
  EXPECT_EQ(w.lastAnalysis()->rows.size(), 7u);
  // No copy was wanted, so the folder may be absent or empty. Existence is tested first because
  // is_empty throws on a missing path.
  EXPECT_FALSE(fs::exists(exportFolder()) && !fs::is_empty(exportFolder()));

  // What reaches paper: one sheet, the characters of each line side by side.
  const auto text = testsupport::run({"pdftotext", "-layout", "-enc", "UTF-8", pdf.string(), "-"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  QString paper = QString::fromStdString(text.out);
  // pdftotext closes a page with a form feed, so one form feed means one page.
  EXPECT_EQ(paper.count(QLatin1Char('\f')), 1);
  // Characters are placed one by one and pdftotext works out the blanks between them, so blanks
  // are dropped here and the expected texts have none.
  paper.remove(QLatin1Char(' '));
  for (const char* expected : {"REPORTEDECONTROLDEASISTENCIADELPERIODO:07/12/2026AL13/12/2026", "COMERCIALANDINAS.A.C.",
                               "Lun07/12/2026D808:0000:0008:0012:0013:0017:0008:0008:00", "ResumenGeneral"})
    EXPECT_TRUE(paper.contains(QString::fromUtf8(expected))) << expected << "\n" << paper.toStdString();
}

TEST_F(PersonnelAnalysis, ACancelledPrinterSetupEndsThePrintout) {
  TPERSONAL w;
  w.ofechaini->setDate(QDate(2026, 12, 7));
  w.oFechafin->setDate(QDate(2026, 12, 13));
  // Nothing is queued after the refusal: neither the preview nor the question about a copy is due.
  scripted.dialogs().answerPrinterSetup(false);
  press(w.oHeader1, QStringLiteral("Revisar"));
  // The analysis itself was made: its work tables are there.
  EXPECT_TRUE(fs::exists(dir.cRoot() / "velmora" / "temp" / "bpreport.dbf"));
}

TEST_F(PersonnelAnalysis, ANameWithASlashGivesASafeFileName) {
  {
    dbf::Table t = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    // Record 1 is the person added in SetUp, whose name is replaced before the window reads it.
    t.go(1);
    t.setText("NOMPERSON", "../ROJAS/JUAN");
  }
  TPERSONAL w;
  w.ofechaini->setDate(QDate(2026, 12, 7));
  w.oFechafin->setDate(QDate(2026, 12, 13));
  // "../ROJAS/JUAN" becomes ".ROJASJUAN": both slashes go, and one of the two leading dots.
  scripted.dialogs().answerPrinterSetup(true).expectPreview().answerQuestion(true).expectInformation(
      QStringLiteral("Con el Nombre :.ROJASJUAN-20261218-10-30-05.txt"), QStringLiteral("Aviso  "));
  press(w.oHeader1, QStringLiteral("Revisar"));
  EXPECT_TRUE(fs::exists(exportFolder() / ".ROJASJUAN-20261218-10-30-05.txt"));
  // Used as it stands, the name would climb out of export and point into velmora/ROJAS, so that
  // folder must not appear.
  EXPECT_FALSE(fs::exists(dir.cRoot() / "velmora" / "ROJAS"));
}

TEST_F(PersonnelAnalysis, ACopyThatCannotBeWrittenIsToldAndNeverAnnounced) {
  TPERSONAL w;
  w.ofechaini->setDate(QDate(2026, 12, 7));
  w.oFechafin->setDate(QDate(2026, 12, 13));
  // A folder where the copy's file should go.
  fs::create_directories(exportFolder() / "PEÑA_ROJAS_JUAN-20261218-10-30-05.txt");
  // The warning takes the place of the notice that normally names the file.
  scripted.dialogs().answerPrinterSetup(true).expectPreview().answerQuestion(true).expectMessage(
      platform::MessageKind::Warning, QStringLiteral("No se guardo la copia del reporte"), QStringLiteral("Aviso "));
  press(w.oHeader1, QStringLiteral("Revisar"));

  // No export folder can be made: a file stands where it should be.
  fs::remove_all(exportFolder());
  // The temporary stream closes at the end of the statement, so the file is on disk before the run
  // starts.
  std::ofstream(exportFolder()) << "x";
  scripted.dialogs().answerPrinterSetup(true).expectPreview().answerQuestion(true).expectMessage(
      platform::MessageKind::Warning, QStringLiteral("No se guardo la copia del reporte"), QStringLiteral("Aviso "));
  press(w.oHeader1, QStringLiteral("Revisar"));
  // Looks through the dialogs of both failed runs for the wording of the success notice.
  for (const auto& s : scripted.dialogs().shown()) EXPECT_FALSE(s.text.contains(QStringLiteral("Con el Nombre")));
}

// Nothing checks the period: one that ends before it starts prints the
// report's frame over no day, with no notice of its own.
TEST_F(PersonnelAnalysis, AReversedPeriodPrintsAReportOfNoDays) {
  TPERSONAL w;
  w.ofechaini->setDate(QDate(2026, 12, 13));
  w.oFechafin->setDate(QDate(2026, 12, 7));
  // Declining the copy makes the question the last dialog of the run.
  scripted.dialogs().answerPrinterSetup(true).expectPreview().answerQuestion(
      false, QStringLiteral("Desea Mantener Una Copia del Reporte "));
  press(w.oHeader1, QStringLiteral("Revisar"));
  ASSERT_NE(w.lastAnalysis(), nullptr);
  EXPECT_TRUE(w.lastAnalysis()->rows.empty());
  const auto& shown = scripted.dialogs().shown();
  const auto preview = std::find_if(shown.begin(), shown.end(),
                                    [](const auto& s) { return s.kind == platform::ScriptedDialogs::Kind::Preview; });
  ASSERT_NE(preview, shown.end());
  ASSERT_EQ(preview->pages.size(), 1u);
  // The dates are printed as entered, the later one first, and not swapped.
  EXPECT_TRUE(preview->pages[0].join(QLatin1Char('\n')).contains(QStringLiteral("13/12/2026 AL  07/12/2026")));
}

TEST(CharacterGrid, EachCharacterHasItsCellAtThePitches) {
  const QString text = QStringLiteral("AB C\r\n  x\r\n");
  const CharacterGridDocument doc(text, 128, 40, QStringLiteral("job"));
  // The width is shared among the columns asked for: 2640 / 128 = 20.625. 2640 is the page's 2800
  // less a margin of 80 on both sides.
  EXPECT_DOUBLE_EQ(doc.columnPitch(), 2640.0 / 128);
  // The text asks for 40 lines, but the height of 1880 is divided by 45; in the next test 62 lines
  // give 67. The pitch thus leaves room for five more lines than asked.
  EXPECT_DOUBLE_EQ(doc.linePitch(), 1880.0 / 45);
  EXPECT_EQ(doc.orientation(), QPageLayout::Landscape);
  const widgets::Page page = doc.page(0);
  EXPECT_EQ(page.size, QSizeF(2800, 2150));
  ASSERT_EQ(page.items.size(), 4u); // blanks draw nothing
  struct Cell {
    QString text;
    int k, j;
  };
  // k is the column and j the line. A blank still takes up its cell, so C sits in column 3, with
  // its left edge at 80 + 3 * 20.625 = 141.875.
  const Cell cells[] = {{"A", 0, 0}, {"B", 1, 0}, {"C", 3, 0}, {"x", 2, 1}};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& item = page.items[i];
    EXPECT_EQ(item.text, cells[i].text);
    EXPECT_DOUBLE_EQ(item.rect.left(), 80 + cells[i].k * 2640.0 / 128);
    EXPECT_DOUBLE_EQ(item.rect.top(), 120 + cells[i].j * 1880.0 / 45);
    EXPECT_DOUBLE_EQ(item.rect.width(), 2640.0 / 128);
  }
  struct Font {
    int width;
    double points;
  };
  // The widths sit on both sides of the two steps: 7 points from 151 up, 7.5 from 141 to 150, and
  // 8 up to 140.
  for (const Font f :
       {Font{154, 7}, Font{151, 7}, Font{150, 7.5}, Font{142, 7.5}, Font{141, 7.5}, Font{140, 8}, Font{128, 8}}) {
    const auto font = CharacterGridDocument::font(f.width);
    EXPECT_EQ(font.family, QStringLiteral("Courier"));
    EXPECT_TRUE(font.bold);
    EXPECT_DOUBLE_EQ(font.points, f.points) << f.width;
  }
}

TEST(CharacterGrid, LinesBelowTheBottomMarginGoOnTheNextPage) {
  QString text;
  for (int i = 0; i < 90; ++i) text += QStringLiteral("linea %1\r\n").arg(i);
  text.chop(2);
  const CharacterGridDocument doc(text, 142, 62, QStringLiteral("job"));
  ASSERT_EQ(doc.pageCount(), 2);
  EXPECT_EQ(doc.linesPerPage(), 67);
  EXPECT_EQ(doc.pageTexts(0).size(), 67);
  EXPECT_EQ(doc.pageTexts(1).front(), QStringLiteral("linea 67"));
  EXPECT_EQ(doc.pageTexts(1).back(), QStringLiteral("linea 89"));
  // The next page starts at the top, at the same pitch.
  const widgets::Page second = doc.page(1);
  ASSERT_FALSE(second.items.empty());
  EXPECT_DOUBLE_EQ(second.items.front().rect.top(), 120);
  // 67 lines at 1880 / 67 use the whole height, which puts the last bottom edge at 120 + 1880 =
  // 2000.
  EXPECT_DOUBLE_EQ(doc.page(0).items.back().rect.bottom(), 120 + 67 * 1880.0 / 67);
  // No cell on either page may pass that edge; the small tolerance absorbs floating-point
  // rounding.
  for (int p = 0; p < 2; ++p)
    for (const auto& item : doc.page(p).items) EXPECT_LE(item.rect.bottom(), 2000.0 + 1e-6);
}

} // namespace
