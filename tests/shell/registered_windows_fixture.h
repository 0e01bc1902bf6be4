#pragma once

#include "datastore/schema.h"
#include "dbf/table.h"
#include "platform/settings.h"
#include "shell/operators.h"
#include "shell/session.h"
#include "shell/windows/menuvelmora.h"
#include "support/scripted_test.h"
#include "support/work_folder.h"
#include "velmoralite/windows.h"

#include <filesystem>
#include <string>

// A working folder every registered window opens on, as the shipped tables
// and one person leave it, with the program's windows registered and the
// administrator logged in: the tests that walk every window start here.
class RegisteredWindowsTest : public testsupport::ScriptedTest {
protected:
  testsupport::WorkFolder place_;

  void SetUp() override {
    const std::filesystem::path& folder = place_.path();
    shell::createShippedOperators(folder, platform::Settings().cipherKey().toStdString(), "clave");
    shell::createShippedClockSettings(folder);
    datastore::registerStandardIndexes();
    datastore::createMissingTables(folder);
    // One person, so that the personnel window does not open its editor
    // for a first person as it does on an empty file.
    {
      dbf::Table personal = dbf::Table::open(folder / "personal", dbf::exclusive());
      personal.append();
      personal.setText("CODPERSON", "00000001");
      personal.setText("NOMPERSON", "PRUEBA");
    }
    program::registerProgramWindows();
    shell::session().COPERADOR = "ADMIN";
    shell::session().CDIRL = folder.string();
  }
  void TearDown() override {
    for (const std::string& name : shell::registeredWindows()) shell::unregisterWindow(name);
    ScriptedTest::TearDown();
  }
};
