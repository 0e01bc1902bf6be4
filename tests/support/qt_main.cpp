#include <QApplication>

#include <gtest/gtest.h>

// Windows under test are never put on a screen: the off-screen platform
// unless the caller asked for another (a real display, to look at one).
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
