#pragma once

#include "platform/scripted.h"

#include <gtest/gtest.h>

namespace testsupport {

// A test with scripted services installed; at its end every scripted dialog
// must have been shown as planned, and no other.
class ScriptedTest : public ::testing::Test {
protected:
  platform::ScriptedServices scripted;

  void TearDown() override {
    EXPECT_TRUE(scripted.dialogs().problems().isEmpty())
        << scripted.dialogs().problems().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(scripted.dialogs().pending(), 0u) << "dialogs the program never showed";
  }
};

} // namespace testsupport
