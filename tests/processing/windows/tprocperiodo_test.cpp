/*
 * Runs the period-processing window over a folder holding one person and three punches of 1
 * December 2026, then reads the rows it leaves in preporte.dbf. SetUp fills the tables before a
 * window is constructed, because the company list is already filled when the constructor returns.
 * A test sets the dates and filters, queues the dialogs it expects, and clicks; processing has
 * finished when click() returns, so the results can be read at once. The last test looks at the
 * layout instead, and checks that a long status text moves nothing.
 */
#include "processing/windows/tprocperiodo.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/scripted.h"
#include "platform/workfolder.h"
#include "support/scoped_env.h"
#include "support/scripted_test.h"
#include "support/tempdir.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"
#include "widgets/statustext.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class ProcessingWindow : public testsupport::ScriptedTest {
protected:
  ScopedCurrentFolder keep;
  ScopedEnv env;
  testsupport::TempDir dir;
  testsupport::TempDir cRoot;

  void SetUp() override {
    env.set("VELMORA_C_ROOT", cRoot.path().string().c_str());
    datastore::registerStandardIndexes();
    platform::takeWorkingFolder(QString::fromStdString(dir.path().string()));
    datastore::createMissingTables(dir.path());
    {
      dbf::Table e = dbf::Table::open(dir / "gpempres.dbf", dbf::exclusive());
      e.append();
      e.setText("GPEMPRESA", "00002");
      e.setText("GPRAZONSOC", "INDUSTRIAS DEL SUR");
    }
    dbf::Table p = dbf::Table::open(dir / "personal.dbf", dbf::exclusive());
    p.append();
    p.setText("CODPERSON", "00000001");
    p.setText("NOMPERSON", "ANA");
    dbf::Table a = dbf::Table::open(dir / "asiste.dbf", dbf::exclusive());
    // Two companies share the day: with no company filter all three punches count, while filtering
    // on 00002 drops the one at 13:00.
    for (const auto& [company, time] : std::vector<std::pair<const char*, const char*>>{
             {"00002", "08:00:00"}, {"00002", "12:00:00"}, {"00003", "13:00:00"}}) {
      a.append();
      a.setText("CODPERSONA", "00000001");
      a.setDate("FECHA", *dbf::Date::fromYmd(2026, 12, 1));
      a.setText("HORA", time);
      a.setText("AEMPRESA", company);
      a.setText("TIPOMARCA", " ");
    }
  }

  fs::path preporte() const { return cRoot / "velmora" / "temp" / "preporte.dbf"; }

  std::vector<std::string> firstMarks() const {
    dbf::Table t = dbf::Table::open(preporte(), dbf::shared());
    std::vector<std::string> out;
    // One string for each record, in stored order. Unused marks keep their five blanks, so a day
    // without punches reads as three blank columns and not as empty text.
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(t.text("MARCA1") + "|" + t.text("MARCA2") + "|" + t.text("MARCA3"));
    return out;
  }
};

TEST_F(ProcessingWindow, ProcessesThePeriodWithItsFilters) {
  processing::TProcPeriodo w;
  EXPECT_EQ(w.oFechai->date(), QDate(2011, 10, 21));
  ASSERT_EQ(w.oEmpresa->count(), 2);
  EXPECT_EQ(w.oEmpresa->itemText(0), QStringLiteral("Todos"));
  EXPECT_EQ(w.oEmpresa->itemText(1), QStringLiteral("INDUSTRIAS DEL SUR          00002"));
  EXPECT_TRUE(w.oAsistencia->isChecked());
  // Its background picture is shown, clear of the filters it sits beside.
  w.show();
  EXPECT_FALSE(w.oFondo->pixmap().isNull());
  EXPECT_TRUE(w.oFondo->isVisible());
  for (const QWidget* filter : {static_cast<QWidget*>(w.oEmpresa), static_cast<QWidget*>(w.oTipoMarcas)})
    EXPECT_FALSE(w.oFondo->geometry().intersects(filter->geometry()));
  w.oFechai->setDate(QDate(2026, 12, 1));
  w.oFechaf->setDate(QDate(2026, 12, 2));

  // Queued before the click because the dialog comes up while click() is still running.
  scripted.dialogs().expectInformation(QStringLiteral("Proceso Finalizado"), QStringLiteral("Aviso "));
  w.oButton1->click(); // the folder for the results is made on the way
  EXPECT_EQ(firstMarks(), (std::vector<std::string>{"08:00|12:00|13:00", "     |     |     "}));

  w.oEmpresa->setCurrentIndex(1);
  scripted.dialogs().expectInformation(QStringLiteral("Proceso Finalizado"), QStringLiteral("Aviso "));
  // The header's button has to start the same processing as oButton1. With company 00002 chosen
  // the third mark turns blank, and 2 December keeps its row although it has no punches.
  w.oHeader1->button(w.oHeader1->indexOf(QStringLiteral("Procesar")))->click();
  EXPECT_EQ(firstMarks(), (std::vector<std::string>{"08:00|12:00|     ", "     |     |     "}));
}

TEST_F(ProcessingWindow, AReversedPeriodIsRefusedAndThePreviousOneStays) {
  processing::TProcPeriodo w;
  w.oFechai->setDate(QDate(2026, 12, 1));
  w.oFechaf->setDate(QDate(2026, 12, 1));
  scripted.dialogs().expectInformation(QStringLiteral("Proceso Finalizado"));
  w.oButton1->click();
  const auto before = firstMarks();
  // The last date is still 1 December, so the period now runs backwards from the 9th.
  w.oFechai->setDate(QDate(2026, 12, 9));
  scripted.dialogs().expectInformation(QStringLiteral("posterior"), QStringLiteral("Aviso "));
  w.oButton1->click();
  // The refusal has to come before preporte.dbf is rewritten, so the rows of the first run are
  // still there. The button must also be usable again for a corrected period.
  EXPECT_EQ(firstMarks(), before);
  EXPECT_TRUE(w.oButton1->isEnabled());
}

TEST_F(ProcessingWindow, GeneratedPunchesAreOfferedForReview) {
  // The presence of fasiste.dbf is what makes the window ask its question; a copy of the ordinary
  // punches is enough for that.
  fs::copy_file(dir / "asiste.dbf", dir / "fasiste.dbf");
  processing::TProcPeriodo w;
  w.oFechai->setDate(QDate(2030, 1, 1)); // their own dates hold when reviewing
  w.oFechaf->setDate(QDate(2030, 1, 2));
  scripted.dialogs()
      .answerQuestion(true, QStringLiteral("El Archivo de Registros especiales existe "))
      .expectInformation(QStringLiteral("Proceso Finalizado"));
  w.oButton1->click();
  // One row, for 1 December 2026, the date of the punches. Had the period of 1 to 2 January 2030
  // been applied, these marks would not appear.
  EXPECT_EQ(firstMarks(), (std::vector<std::string>{"08:00|12:00|13:00"}));
}

TEST_F(ProcessingWindow, ALongSummaryLeavesTheControlsTheirSize) {
  processing::TProcPeriodo w;
  w.show();
  // Widths read before the window is exposed may not be the laid-out ones, and the font below is
  // chosen from such a width.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // Type as large as on a screen where the first text fits the status line
  // and the summary of the run does not.
  const QString summary = QStringLiteral("Periodo del 01/12/2026 al 02/12/2026: 3 marcaciones, 1 personas, 2 dias.");
  const int line = w.oStatusText->contentsRect().width();
  QFont type = w.oStatusText->font();
  while (QFontMetrics(type).horizontalAdvance(summary) <= line) type.setPointSizeF(type.pointSizeF() + 0.5);
  // The starting text must still fit at the enlarged size; otherwise the line would be overfull
  // before the run and the comparison would prove nothing.
  ASSERT_LT(QFontMetrics(type).horizontalAdvance(w.oStatusText->text()), line);
  w.oStatusText->setFont(type);
  // The window makes room for the larger type before its controls are measured.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.oStatusText->height() >= QFontMetrics(type).height(); }));
  // Lets any pending layout work finish, so that the baseline taken next is a settled one.
  QApplication::processEvents();
  const QSize window = w.size();
  std::vector<std::pair<QWidget*, QRect>> before;
  for (QWidget* c : std::initializer_list<QWidget*>{w.oAsistencia, w.oMarcacion, w.oTipoMarcas, w.oFechai, w.oButton1})
    before.emplace_back(c, c->geometry());

  w.oFechai->setDate(QDate(2026, 12, 1));
  w.oFechaf->setDate(QDate(2026, 12, 2));
  scripted.dialogs().expectInformation(QStringLiteral("Proceso Finalizado"));
  w.oButton1->click();
  QApplication::processEvents();
  // The font was sized against this exact string, so with any other summary the measurements that
  // follow would have no meaning.
  ASSERT_EQ(w.oStatusText->text(), summary);
  EXPECT_EQ(w.size(), window);
  for (const auto& [control, place] : before) {
    SCOPED_TRACE(control->metaObject()->className());
    EXPECT_EQ(control->geometry(), place);
    // Equal geometry alone would also hold for controls already squeezed before the run, so their
    // size is compared with their own hints too.
    EXPECT_GE(control->height(), control->sizeHint().height());
    EXPECT_GE(control->width(), control->minimumSizeHint().width());
  }
  // The summary keeps to one line, and can still be read whole.
  EXPECT_LE(w.oStatusText->height(), QFontMetrics(type).height() + 2 * w.oStatusText->margin() + 2);
  const QPoint middle = w.oStatusText->rect().center();
  // Sending the help event directly replaces hovering and its delay; the tip's text can be read as
  // soon as sendEvent() returns.
  QHelpEvent tip(QEvent::ToolTip, middle, w.oStatusText->mapToGlobal(middle));
  QApplication::sendEvent(w.oStatusText, &tip);
  EXPECT_EQ(QToolTip::text(), summary);
}

} // namespace
