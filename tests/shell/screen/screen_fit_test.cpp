// Every window on the screen of an ordinary desk, 1280 by 1024: the
// platform's only screen has that size, so that windows size and place
// themselves as they would there.

#include "capture/windows/tingresysali.h"
#include "capture/windows/tmarcaciones.h"
#include "clocks/windows/tregistrarhuella.h"
#include "datastore/schema.h"
#include "dbf/table.h"
#include "organisation/personnelfile.h"
#include "organisation/windows/busquedas.h"
#include "organisation/windows/foredicionpersonal.h"
#include "platform/settings.h"
#include "reports/windows/periodlistingwindows.h"
#include "schedules/rosters.h"
#include "schedules/windows/ehorarios.h"
#include "schedules/windows/ttareos.h"
#include "shell/operators.h"
#include "shell/session.h"
#include "shell/windows/menuvelmora.h"
#include "shell/windows/tingreso.h"
#include "support/scripted_test.h"
#include "support/table_rows.h"
#include "support/tempdir.h"
#include "support/window_driver.h"
#include "support/work_folder.h"
#include "velmoralite/windows.h"
#include "widgets/form.h"
#include "widgets/tablegrid.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const QRect kScreen(0, 0, 1280, 1024);

std::string describe(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
         std::to_string(r.y());
}

std::string nameOf(const QWidget* w) {
  std::string name = w->metaObject()->className();
  if (!w->objectName().isEmpty()) name += " " + w->objectName().toStdString();
  if (!w->accessibleName().isEmpty()) name += " \"" + w->accessibleName().toStdString() + "\"";
  return name;
}

// Whether what lies inside a scroll area, and is reached by scrolling it,
// holds `w`.
bool insideScrollArea(const QWidget* w, const QWidget* window) {
  for (const QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
    if (qobject_cast<const QAbstractScrollArea*>(up)) return true;
  return false;
}

// The window on the screen, and every control it shows inside the window
// (so on the screen), but for those inside a scroll area, which the area
// brings into view.
void expectOnScreen(QWidget& window, const std::string& what) {
  SCOPED_TRACE(what);
  QApplication::processEvents();
  ASSERT_TRUE(window.isVisible());
  const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
  EXPECT_LE(least.width(), kScreen.width()) << "the window cannot be made narrow enough";
  EXPECT_LE(least.height(), kScreen.height()) << "the window cannot be made low enough";
  EXPECT_TRUE(kScreen.contains(window.frameGeometry())) << "window " << describe(window.frameGeometry());
  const QRect inside = window.rect();
  for (const QWidget* w : window.findChildren<const QWidget*>()) {
    if (!w->isVisibleTo(&window) || w->isWindow() || insideScrollArea(w, &window)) continue;
    const QRect at(w->mapTo(&window, QPoint(0, 0)), w->size());
    EXPECT_TRUE(inside.contains(at)) << nameOf(w) << " " << describe(at) << " in a window of "
                                     << describe(window.geometry());
  }
}

// The same on every page of the window's page controls.
void expectEveryPageOnScreen(QWidget& window, const std::string& what) {
  const auto folders = window.findChildren<QTabWidget*>();
  if (folders.isEmpty()) expectOnScreen(window, what);
  for (QTabWidget* tabs : folders)
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      expectOnScreen(window, what + " page \"" + tabs->tabText(i).toStdString() + "\"");
    }
}

class WindowsOnScreen : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder place_;
  std::filesystem::path work_ = place_.path();

  void SetUp() override {
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), kScreen);
    shell::createShippedOperators(work_, platform::Settings().cipherKey().toStdString(), "clave");
    shell::createShippedClockSettings(work_);
    datastore::registerStandardIndexes();
    datastore::createMissingTables(work_);
    // A person and a schedule, so that no window opens on an empty file to
    // ask for a first record.
    testsupport::appendPerson(work_, {"00000001", "11111111", "ANA PEREZ"});
    testsupport::appendSchedule(work_, {"01", "07:30", "12:00", "12:45", "16:15"});
    // The roster work table the roster generation lists, as a roster
    // preview leaves it.
    schedules::RosterWork(work_).rebuild(*dbf::Date::fromYmd(2024, 3, 1), *dbf::Date::fromYmd(2024, 3, 31));
    program::registerProgramWindows();
    shell::session().COPERADOR = "ADMIN";
    shell::session().CDIRL = work_.string();
    shell::session().LAGREGAR = true;
  }
  void TearDown() override {
    for (const std::string& name : shell::registeredWindows()) shell::unregisterWindow(name);
    ScriptedTest::TearDown();
  }
};

TEST_F(WindowsOnScreen, EveryWindowTheMenusOpen) {
  const auto names = shell::registeredWindows();
  ASSERT_FALSE(names.empty());
  // The roster window finds the work table the roster generation needed.
  scripted.dialogs().answerQuestion(true, QStringLiteral("Existe un Archivo de Programacion de Horarios"));
  for (const std::string& name : names) {
    std::unique_ptr<widgets::TForm> form = shell::opener(name)(nullptr);
    ASSERT_NE(form, nullptr) << name;
    form->show();
    expectEveryPageOnScreen(*form, name);
    // Hidden, not closed: some windows ask before they close.
    form->hide();
  }
}

TEST_F(WindowsOnScreen, TheLoginAndTheMainWindow) {
  shell::Tingreso login;
  login.show();
  expectOnScreen(login, "Tingreso");
  login.hide();

  shell::Menuvelmora main([](QWidget*) { return true; });
  ASSERT_TRUE(main.open());
  expectOnScreen(main, "Menuvelmora");
  main.hide();
}

TEST_F(WindowsOnScreen, TheWindowsOtherWindowsOpen) {
  std::vector<std::pair<std::string, std::unique_ptr<QWidget>>> windows;
  windows.emplace_back("Ehorarios", std::make_unique<schedules::Ehorarios>());
  windows.emplace_back("tProgramacion", std::make_unique<schedules::tProgramacion>());
  windows.emplace_back("busquedas", std::make_unique<organisation::busquedas>("EMPRESA"));
  windows.emplace_back("TListPersonal", std::make_unique<reports::TListPersonal>());
  windows.emplace_back("TRegistrarHuella", std::make_unique<clocks::TRegistrarHuella>(1, 1, QStringLiteral("00000001"),
                                                                                      QStringLiteral("11111111")));
  auto editor = std::make_unique<organisation::Foredicionpersonal>();
  editor->lagregar = false;
  editor->cCodperson = QStringLiteral("00000001");
  windows.emplace_back("Foredicionpersonal", std::move(editor));
  for (auto& [name, window] : windows) {
    window->show();
    expectEveryPageOnScreen(*window, name);
    window->hide();
  }
}

organisation::AdjustmentHandOver anaInMarch() {
  organisation::AdjustmentHandOver h;
  h.cCodperson = "00000001";
  h.cDniperson = "11111111";
  h.cEmpresa = "00001";
  h.cGrupo = "00002";
  h.cNombreper = "ANA PEREZ";
  h.cHorario = "01";
  h.cRazonSoc = "EMPRESA";
  h.cNomgrupo = "GRUPO";
  h.dfechai = *dbf::Date::fromYmd(2024, 3, 1);
  h.dfechaf = *dbf::Date::fromYmd(2024, 3, 31);
  h.caption = "Relacion de Asistencia de ANA PEREZ en el Periodo desde : 01/03/2024 al 31/03/2024";
  return h;
}

// Four punches on each weekday of March, of the kind the window lists
// ("M" for control punches), so that both lists are full.
void punchMarch(const std::filesystem::path& work, const char* kind) {
  dbf::Table t = dbf::Table::open(work / "asiste.dbf", dbf::shared("asiste"));
  for (int d = 1; d <= 31; ++d) {
    const dbf::Date day = *dbf::Date::fromYmd(2024, 3, d);
    if (QDate(2024, 3, d).dayOfWeek() > 5) continue;
    for (const char* hora : {"07:28:10", "12:01:40", "12:44:05", "16:20:30"}) {
      t.append();
      t.setText("TIPO", "01");
      t.setText("CODPERSONA", "00000001");
      t.setText("CODSOC", "11111111");
      t.setDate("FECHA", day);
      t.setText("HORA", hora);
      t.setText("CONTROL", "OK");
      t.setText("AEMPRESA", "00001");
      t.setText("AGRUPO", "00002");
      t.setText("TIPOMARCA", kind);
    }
  }
}

// Each command of the adjustment window shows panels of its own: all of
// them must be on the screen.
TEST_F(WindowsOnScreen, TheAdjustmentWindowWithEachCommandsPanels) {
  punchMarch(work_, "");
  capture::TIngresysali w(anaInMarch());
  w.show();
  expectOnScreen(w, "on opening");
  for (const char* command : {"Insertar Marca", "Licencias y Otros", "Ajustar Horario", "Ingreso Especial."}) {
    testsupport::press(w.oHeader1, QString::fromLatin1(command));
    expectOnScreen(w, command);
    EXPECT_EQ(w.Dbfasiste->horizontalScrollBar()->maximum(), 0)
        << command << ": a column of the daily view out of sight";
  }
  w.hide();
}

TEST_F(WindowsOnScreen, TheControlPunchWindow) {
  punchMarch(work_, "M");
  capture::Tmarcaciones w(anaInMarch());
  w.show();
  expectOnScreen(w, "on opening");
  testsupport::press(w.oHeader1, QStringLiteral("Insertar Marca"));
  expectOnScreen(w, "Insertar Marca");
  w.hide();
}

} // namespace

int main(int argc, char** argv) {
  // The off-screen platform's one screen, 1280 by 1024 at 96 dots an inch.
  testsupport::TempDir folder;
  const std::filesystem::path config = folder / "screen.json";
  {
    QFile f(QString::fromStdString(config.string()));
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1280, "height": 1024,
                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  }
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(config.string()));
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
