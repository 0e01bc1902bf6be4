/*
 * Exercises the Controlador window against real dBase tables built in a work folder, and checks
 * that the special records form is a bare window. The fixture creates the tables, and its helpers
 * write persons, punches, deletion marks and pictures to disk. A test fills these before it
 * constructs the window, then reads back grid rows, the name label and the photo path. Record
 * numbers link the two sides: the Obs. column shows them, so a row can be traced to the punch that
 * produced it.
 */
#include "capture/windows/tcontrolador.h"
#include "capture/windows/tregistrosespeciales.h"

#include "datastore/schema.h"
#include "dbf/recordview.h"
#include "dbf/table.h"
#include "support/hide_deleted.h"
#include "support/scripted_test.h"
#include "support/work_folder.h"
#include "widgets/arraygrid.h"
#include "widgets/headerbar.h"

#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStatusBar>
#include <QToolBox>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using capture::TControlador;

class ControllerWindow : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder folder;
  // Initialised from folder, so it has to stay declared after it: members are constructed in
  // declaration order.
  fs::path work = folder.path();

  void SetUp() override {
    datastore::registerStandardIndexes();
    datastore::createMissingTables(work);
  }

  // The table is a local opened exclusively, so it is destroyed on return, before the test goes on
  // to build its window. The other table helpers work the same way.
  void person(const char* code, const char* dni, const char* name) {
    dbf::Table p = dbf::Table::open(work / "personal.dbf", dbf::exclusive());
    p.append();
    p.setText("CODPERSON", code);
    p.setText("DNIPERSON", dni);
    p.setText("NOMPERSON", name);
    p.setText("ACTIVO", "S");
  }

  // `count` punches written in one go: record n at 2024-03-01 plus n / 1000
  // days, its time counting seconds from n, every one of the person given.
  void punches(std::uint32_t count, const char* code = "00000001", const char* dni = "11111111") {
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::exclusive());
    const std::vector<dbf::Field> fields = dbf::normalise(datastore::tableDef("asiste").fields);
    dbf::RecordBuffer rec(fields);
    const int fCodsoc = rec.fieldIndex("CODSOC"), fFecha = rec.fieldIndex("FECHA"), fHora = rec.fieldIndex("HORA"),
              fCode = rec.fieldIndex("CODPERSONA"), fEmpresa = rec.fieldIndex("AEMPRESA"),
              fGrupo = rec.fieldIndex("AGRUPO"), fControl = rec.fieldIndex("CONTROL");
    const dbf::Date start = *dbf::Date::fromYmd(2024, 3, 1);
    std::string records;
    // Numbering continues after the records already in the table, so successive calls give
    // consecutive numbers. Both bounds use the same count because nothing is appended until the
    // loop has ended.
    for (std::uint32_t n = t.recCount() + 1; n <= t.recCount() + count; ++n) {
      rec.clear();
      // Eight characters plus the terminator. Record 40010 gives 40010 / 3600 = 11, 666 % 60 = 6
      // and 40010 % 60 = 50, hence 11:06:50.
      char hora[9];
      std::snprintf(hora, sizeof hora, "%02u:%02u:%02u", n / 3600 % 24, n / 60 % 60, n % 60);
      rec.setText(fCodsoc, dni);
      rec.setDate(fFecha, start.addDays(static_cast<long>(n / 1000)));
      rec.setText(fHora, hora);
      rec.setText(fCode, code);
      rec.setText(fEmpresa, "00001");
      rec.setText(fGrupo, "00002");
      rec.setText(fControl, "OK");
      // The bytes are copied out here because the same buffer is cleared and refilled for the next
      // record.
      records += rec.view().fieldBytes();
    }
    t.appendRecords(records);
  }

  void deleteRecord(std::uint32_t n) {
    dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::exclusive());
    t.go(n);
    t.deleteRecord();
  }

  // QImage::save picks the format from the extension in the name. ASSERT_TRUE needs a void
  // function and leaves only this helper, not the calling test.
  void picture(const std::string& name, QColor colour) {
    fs::create_directories(work / "imagen");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString((work / "imagen" / name).string())));
  }

  // Takes a row as displayed and maps it to its loaded position first, so the result follows the
  // current sort order.
  static QString obs(const TControlador& w, int gridRow) {
    return w.oAconsultas->row(w.oAconsultas->loadedRow(gridRow)).value(TControlador::Obs).toString();
  }

  // Moves the current index as well as the selection. Choosing the row that is already current
  // changes nothing, so a test that wants a row shown afresh has to visit another row in between.
  static void select(TControlador& w, int gridRow) {
    w.oAconsultas->selectionModel()->setCurrentIndex(w.oAconsultas->model()->index(gridRow, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
};

TEST_F(ControllerWindow, TheSpecialRecordsFormIsEmpty) {
  capture::TRegistrosespeciales w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Registros Especiales"));
  EXPECT_EQ(w.size(), QSize(442, 270));
  // findChildren searches recursively, so this rules out child widgets at any depth.
  EXPECT_TRUE(w.findChildren<QWidget*>().isEmpty());
}

TEST_F(ControllerWindow, TheBrowserListsTheLast40001RecordsWithTheirNumbers) {
  person("00000001", "11111111", "ANA PEREZ");
  // Nine more records than the window holds: 40010 - 40001 = 9, so records 1 to 9 drop out and the
  // first row is record 10.
  punches(40010);
  TControlador w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Controlador"));
  EXPECT_EQ(w.oAconsultas->headings(), (QStringList{QStringLiteral("D.N.I."), QStringLiteral("Fecha"),
                                                    QStringLiteral("Hora"), QStringLiteral("Empresa"),
                                                    QStringLiteral("Grupo"), QStringLiteral("Obs.")}));
  ASSERT_EQ(w.oAconsultas->heldRowCount(), 40001);
  // Row r must show r + 10 padded to ten characters. The loop stops at the first mismatch, so a
  // shift of all rows reports one failure instead of thousands.
  for (int r = 0; r < w.oAconsultas->heldRowCount(); ++r)
    if (obs(w, r) != QStringLiteral("%1").arg(r + 10, 10)) {
      ADD_FAILURE() << "row " << r << " shows " << obs(w, r).toStdString();
      break;
    }
  const widgets::GridRow& first = w.oAconsultas->row(0);
  EXPECT_EQ(first.value(TControlador::Dni).toString(), QStringLiteral("11111111"));
  EXPECT_EQ(first.value(TControlador::Fecha).toDate(), QDate(2024, 3, 1));
  EXPECT_EQ(first.value(TControlador::Hora).toString(), QStringLiteral("00:00:10"));
  EXPECT_EQ(first.value(TControlador::Empresa).toString(), QStringLiteral("00001"));
  EXPECT_EQ(first.value(TControlador::Grupo).toString(), QStringLiteral("00002"));
  EXPECT_EQ(obs(w, w.oAconsultas->heldRowCount() - 1), QStringLiteral("     40010"));

  // The numbers, right-aligned, sort as numbers.
  EXPECT_TRUE(w.oAconsultas->sortable());
  w.oAconsultas->sortBy(TControlador::Obs, Qt::DescendingOrder);
  EXPECT_EQ(obs(w, 0), QStringLiteral("     40010"));
  EXPECT_EQ(obs(w, 40000), QStringLiteral("        10"));
}

TEST_F(ControllerWindow, DeletedRecordsAreLeftOutWhateverTheSwitchSays) {
  person("00000001", "11111111", "ANA PEREZ");
  punches(5);
  // One record from the middle and the last one. The remaining rows keep their record numbers 1, 3
  // and 4 instead of being renumbered.
  deleteRecord(2);
  deleteRecord(5);
  for (const bool hide : {false, true}) {
    SCOPED_TRACE(hide);
    // Declared before the window, so the setting is in place when the window loads and is
    // destroyed after it.
    const testsupport::HideDeleted keep(hide);
    TControlador w;
    ASSERT_EQ(w.oAconsultas->heldRowCount(), 3);
    EXPECT_EQ(obs(w, 0), QStringLiteral("         1"));
    EXPECT_EQ(obs(w, 1), QStringLiteral("         3"));
    EXPECT_EQ(obs(w, 2), QStringLiteral("         4"));
  }
}

TEST_F(ControllerWindow, TheSelectedRowShowsItsPersonFoundByCode) {
  // Two persons share one DNI: each row's person is the one of its code.
  person("00000001", "11111111", "ANA PEREZ");
  person("00000002", "11111111", "LUIS SOTO");
  // Three calls of one punch each become records 1, 2 and 3, shown in grid rows 0, 1 and 2.
  punches(1, "00000001");
  punches(1, "00000002");
  punches(1, "00000009"); // nobody on file
  picture("IMF00000001.bmp", Qt::red);
  picture("IMF00000001.jpg", Qt::blue); // the bitmap comes first
  picture("IMF00000002.jpg", Qt::green);
  picture("logito.jpg", Qt::white);

  TControlador w;
  w.show();
  EXPECT_EQ(w.oStatusBar1->findChild<QLabel*>()->text(), QStringLiteral("StatusBar1"));
  QStringList items;
  for (int i = 0; i < w.oExplorer->count(); ++i) items << w.oExplorer->itemText(i);
  EXPECT_EQ(items, (QStringList{QStringLiteral("Datos"), QStringLiteral("Fotografia")}));

  const struct {
    int row;
    const char* name;
    // Row 2 has a code with no person, so the name must go blank and the logo appear. The final
    // return to row 0 checks that the name and photo come back after that.
    const char* photo;
  } cases[] = {{0, "ANA PEREZ", "IMF00000001.bmp"}, {1, "LUIS SOTO", "IMF00000002.jpg"}, {2, "", "logito.jpg"},
               {0, "ANA PEREZ", "IMF00000001.bmp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    select(w, c.row);
    EXPECT_EQ(w.oNombre1->text(), QString::fromLatin1(c.name));
    EXPECT_EQ(fs::path(w.photoShown().toStdString()).filename().string(), c.photo);
    EXPECT_FALSE(w.oPages4->pixmap().isNull());
  }

  // A person without a photo gets the logo; without the logo, nothing.
  fs::remove(work / "imagen" / "IMF00000002.jpg");
  select(w, 0);
  select(w, 1);
  EXPECT_EQ(fs::path(w.photoShown().toStdString()).filename().string(), "logito.jpg");
  fs::remove(work / "imagen" / "logito.jpg");
  select(w, 0);
  // Row 1 was already current from the previous check, so the step through row 0 is what makes the
  // window look for the photo again now that the logo is gone. The name must still appear without
  // any picture.
  select(w, 1);
  EXPECT_EQ(w.oNombre1->text(), QStringLiteral("LUIS SOTO"));
  EXPECT_TRUE(w.photoShown().isEmpty());
  EXPECT_TRUE(w.oPages4->pixmap().isNull());
}

} // namespace
