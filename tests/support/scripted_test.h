#pragma once

#include "platform/scripted.h"

#include <gtest/gtest.h>

namespace testsupport {

// Fails the current test unless every scripted dialog was shown as planned,
// and no other.
inline void expectScriptFollowed(const platform::ScriptedDialogs& dialogs) {
  EXPECT_TRUE(dialogs.problems().isEmpty()) << dialogs.problems().join(QStringLiteral("\n")).toStdString();
  EXPECT_EQ(dialogs.pending(), 0u) << "dialogs the program never showed";
}

// A test with scripted services installed, checked at its end.
class ScriptedTest : public ::testing::Test {
protected:
  platform::ScriptedServices scripted;

  void TearDown() override { expectScriptFollowed(scripted.dialogs()); }
};

} // namespace testsupport
