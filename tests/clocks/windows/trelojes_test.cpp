/*
 * Drives the clock maintenance window against a real freloj.dbf in a work folder, then compares
 * both the grid and the file with what was asked for. The window loads its list when it is built,
 * so records put in before that are its starting list, and a record put in later is a change it
 * has not seen. Results are read back through a separate open of the table, not through the
 * window. Questions and notices are answered by script, so a test queues them before the press
 * that raises them.
 */
#include "clocks/windows/trelojes.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/scripted_test.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using clocks::Trelojes;

using testsupport::press;

namespace {

// Column 0 from the top of the grid down; loadedRow turns a position into the index that row()
// takes.
QStringList codesListed(const Trelojes& w) {
  QStringList codes;
  for (int r = 0; r < w.Agrupos->heldRowCount(); ++r)
    codes << w.Agrupos->row(w.Agrupos->loadedRow(r)).value(0).toString();
  return codes;
}

// A record as the tests compare it. Since deleted defaults to false, an expected entry written
// with three strings also demands that the record is not marked deleted.
struct Stored {
  std::string code, description, address;
  bool deleted = false;
  friend bool operator==(const Stored&, const Stored&) = default;
};
// Lets a failed comparison print the records in readable form.
std::ostream& operator<<(std::ostream& out, const Stored& s) {
  return out << '{' << s.code << ", " << s.description << ", " << s.address << (s.deleted ? ", deleted}" : "}");
}

class ClockList : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder dir;
  // Starts with deleted records visible, so that finding them hidden in the first test proves that
  // the window's load switched the setting.
  testsupport::HideDeleted hide{false};

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(dir.path());
  }

  void put(const std::string& code, const std::string& description, const std::string& address) {
    // The exclusive open lasts until the function returns. A test may call this while a window
    // exists, which works as long as the window does not keep the table open between actions.
    dbf::Table t = dbf::Table::open(dir / "freloj.dbf", dbf::exclusive());
    t.append();
    t.setText("FCODRELOJ", code);
    t.setText("FDESRELOJ", description);
    t.setText("FIPRELOJ", address);
  }

  std::vector<Stored> stored() const {
    dbf::Table t = dbf::Table::open(dir / "freloj.dbf", dbf::shared());
    // Text fields come back padded with blanks to their width; cutting them lets the tests compare
    // plain strings.
    const auto trim = [](std::string s) {
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    };
    std::vector<Stored> out;
    // Goes by record number, so the result is in the order of the file and not of the codes, and a
    // record marked deleted would show with its mark.
    for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
      t.go(r);
      out.push_back({trim(t.text("FCODRELOJ")), trim(t.text("FDESRELOJ")), trim(t.text("FIPRELOJ")), t.deleted()});
    }
    return out;
  }
};

TEST_F(ClockList, AnEmptyListOpensReadyForTheFirstClock) {
  Trelojes w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Relojes de Control"));
  QStringList captions;
  for (int i = 0; i < w.oHeader->count(); ++i) captions << w.oHeader->caption(i);
  EXPECT_EQ(captions, (QStringList{"Agregar", "Modificar", "Anular", "Listado", "Salida"}));
  EXPECT_EQ(w.Agrupos->headings(), (QStringList{"Codigo", "Descripcion"}));
  EXPECT_EQ(w.oGroupBox1->title(), QStringLiteral("Datos Generales"));
  EXPECT_EQ(w.oStatusBar->findChildren<QLabel*>().front()->text(), QStringLiteral("Mantenimiento de Datos de Relojes "));
  EXPECT_EQ(w.ocGgrupo->picture(), QStringLiteral("99"));
  // One '!' for each character: 25 for the description and 15 for the address, the length of
  // 255.255.255.255. The '!' also raises typed letters to capitals, which the adding test relies
  // on.
  EXPECT_EQ(w.oDesgrup->picture(), QString(25, QLatin1Char('!')));
  EXPECT_EQ(w.oDesgrup1->picture(), QString(15, QLatin1Char('!')));
  EXPECT_TRUE(w.lnuevo);
  EXPECT_EQ(w.panel(), Trelojes::Panel::Adding);
  EXPECT_EQ(w.ocGgrupo->text(), QStringLiteral("01"));
  EXPECT_TRUE(w.ocGgrupo->isEnabled());
  EXPECT_FALSE(w.oGrabar->isHidden());
  EXPECT_TRUE(fs::exists(dir / "ifreloj.ntx"));
  EXPECT_TRUE(dbf::hideDeleted()) << "the load hides deleted records from then on";
}

TEST_F(ClockList, AnAddedClockIsStoredAndListedWithItsRecordNumber) {
  Trelojes w;
  w.ocGgrupo->setText(QStringLiteral("01"));
  // Typed key by key so that the field's picture applies: the small letters reach the table as
  // PUERTA PRINCIPAL.
  QTest::keyClicks(w.oDesgrup, QStringLiteral("puerta principal"));
  QTest::keyClicks(w.oDesgrup1, QStringLiteral("192.168.1.201"));
  w.oUsb->setChecked(true);
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Agregar un nuevo Reloj"));
  QTest::mouseClick(w.oGrabar, Qt::LeftButton);
  EXPECT_EQ(stored(), (std::vector<Stored>{{"01", "PUERTA PRINCIPAL", "192.168.1.201"}}));
  ASSERT_EQ(w.Agrupos->rows().size(), 1u);
  const auto& row = w.Agrupos->rows().front();
  // The grid has two headings but a row holds five cells: code, description, the address twice,
  // and last the record number as a number.
  ASSERT_EQ(row.size(), 5);
  EXPECT_EQ(row.value(0).toString(), QStringLiteral("01"));
  EXPECT_EQ(row.value(1).toString(), QStringLiteral("PUERTA PRINCIPAL"));
  EXPECT_EQ(row.value(2).toString(), QStringLiteral("192.168.1.201"));
  EXPECT_EQ(row.value(3).toString(), QStringLiteral("192.168.1.201"));
  EXPECT_EQ(row.value(4).toDouble(), 1.0);
  EXPECT_FALSE(w.lnuevo);
  EXPECT_TRUE(w.oGrabar->isHidden());
  EXPECT_FALSE(w.oDesgrup->isEnabled());

  press(w.oHeader, QStringLiteral("Agregar"));
  EXPECT_EQ(w.ocGgrupo->text(), QStringLiteral("02"));
  EXPECT_TRUE(w.oDesgrup->text().isEmpty());
}

// The next code follows from the highest one as a number: 09 gives 10, and the free 02 between the
// two records is not used.
TEST_F(ClockList, TheCodeAfterNineIsTen) {
  put("01", "A", "");
  put("09", "B", "");
  Trelojes w;
  EXPECT_EQ(codesListed(w), (QStringList{"01", "09"}));
  EXPECT_EQ(w.ocGgrupo->text(), QStringLiteral("01")) << "the first row is shown";
  press(w.oHeader, QStringLiteral("Agregar"));
  EXPECT_EQ(w.ocGgrupo->text(), QStringLiteral("10"));
}

TEST_F(ClockList, ARegisteredCodeIsReportedWhileTypedAndKeepsTheFocusOnLeaving) {
  put("07", "A", "");
  Trelojes w;
  press(w.oHeader, QStringLiteral("Agregar"));
  // Removes the proposed code, so that the field holds just the 07 typed below.
  w.ocGgrupo->clear();
  scripted.dialogs().expectInformation(QStringLiteral("Codigo de Reloj registrado "), QStringLiteral("Confirme "));
  QTest::keyClicks(w.ocGgrupo, QStringLiteral("07"));
  // Queued a second time because the check on leaving the field reports the code again; its false
  // result is what keeps the focus.
  scripted.dialogs().expectInformation(QStringLiteral("Codigo de Reloj registrado "), QStringLiteral("Confirme "));
  EXPECT_FALSE(w.fvalidagrup());
  w.ocGgrupo->setText(QStringLiteral("08"));
  EXPECT_TRUE(w.fvalidagrup());
}

// The window was built on an empty table, so its own list cannot reveal the clash. The save has to
// look in the table again after the question is answered.
TEST_F(ClockList, ACodeAnotherStationTookMeanwhileIsNotWritten) {
  Trelojes w;
  w.ocGgrupo->setText(QStringLiteral("01"));
  QTest::keyClicks(w.oDesgrup, QStringLiteral("mio"));
  put("01", "DEL OTRO PUESTO", "");
  scripted.dialogs().answerQuestion(true, QStringLiteral("Agregar un nuevo Reloj"));
  scripted.dialogs().expectInformation(QStringLiteral("No se puede generar "), QStringLiteral("Reloj existente"));
  QTest::mouseClick(w.oGrabar, Qt::LeftButton);
  EXPECT_EQ(stored(), (std::vector<Stored>{{"01", "DEL OTRO PUESTO", ""}}));
}

TEST_F(ClockList, AChangeWritesTheSelectedRowsRecord) {
  // Stored against code order: 02 is record 1 and 01 is record 2, while the grid shows 01 first. A
  // save that took the grid position for the record number would overwrite 02.
  put("02", "B", "10.0.0.2");
  put("01", "A", "10.0.0.1");
  Trelojes w;
  EXPECT_EQ(codesListed(w), (QStringList{"01", "02"}));
  press(w.oHeader, QStringLiteral("Modificar"));
  EXPECT_FALSE(w.ocGgrupo->isEnabled());
  // A field in a window that is not shown cannot hold the focus, so the focus is demanded only of
  // a visible window.
  EXPECT_TRUE(w.oDesgrup->hasFocus() || !w.isVisible());
  w.oDesgrup->setText(QStringLiteral("ALMACEN"));
  w.oDesgrup1->setText(QStringLiteral("10.0.0.9"));
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Modificar los Datos "));
  QTest::mouseClick(w.oGrabar, Qt::LeftButton);
  EXPECT_EQ(stored(), (std::vector<Stored>{{"02", "B", "10.0.0.2"}, {"01", "ALMACEN", "10.0.0.9"}}));
  const auto& row = w.Agrupos->rows().at(0);
  EXPECT_EQ(row.value(1).toString(), QStringLiteral("ALMACEN"));
  EXPECT_EQ(row.value(3).toString(), QStringLiteral("10.0.0.9"));
  EXPECT_EQ(row.value(4).toDouble(), 2.0);
}

TEST_F(ClockList, ADeletionPacksTheTableAndLoadsTheListAgain) {
  put("01", "A", "");
  put("02", "B", "");
  put("03", "C", "");
  Trelojes w;
  w.Agrupos->setCurrentIndex(w.Agrupos->model()->index(1, 0));
  EXPECT_EQ(w.ocGgrupo->text(), QStringLiteral("02"));
  // A refusal comes first and must leave all three records; the same press with a yes then
  // deletes.
  scripted.dialogs().answerQuestion(false, QStringLiteral("Esta seguro de Eliminar el Reloj"));
  press(w.oHeader, QStringLiteral("Anular"));
  EXPECT_EQ(stored().size(), 3u);
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Eliminar el Reloj"));
  press(w.oHeader, QStringLiteral("Anular"));
  // The deleted record is gone and not merely marked, since a marked one would still be listed
  // here. Packing moves 03 from record 3 to record 2, so the rows must be loaded again or their
  // record numbers would be stale.
  EXPECT_EQ(stored(), (std::vector<Stored>{{"01", "A", ""}, {"03", "C", ""}}));
  EXPECT_EQ(codesListed(w), (QStringList{"01", "03"}));
  EXPECT_EQ(w.Agrupos->rows().at(1).value(4).toDouble(), 2.0) << "record numbers after the pack";
}

TEST_F(ClockList, TheListingPrintsCodeDescriptionAndAddress) {
  put("01", "PUERTA", "192.168.1.201");
  put("02", "ALMACEN", "192.168.1.202");
  Trelojes w;
  scripted.dialogs().expectPreview();
  press(w.oHeader, QStringLiteral("Listado"));
  ASSERT_EQ(scripted.dialogs().shown().size(), 1u);
  const auto& pages = scripted.dialogs().shown().front().pages;
  ASSERT_FALSE(pages.empty());
  // Joins the texts of the first page into one string, so the checks do not depend on where each
  // text stands.
  const QString text = pages.front().join(QLatin1Char('|'));
  for (const char* expected : {"REPORTE DE RELOJES INSTALADOS", "Codigo", "Descripcion", "Ip Reloj ", "PUERTA",
                               "192.168.1.201", "ALMACEN", "192.168.1.202"})
    EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << " in " << text.toStdString();
  EXPECT_EQ(w.Agrupos->currentIndex().row(), 1) << "the list stands on its last row";
}

} // namespace
