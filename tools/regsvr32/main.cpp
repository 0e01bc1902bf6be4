/*
 * Turns the command line into options, finds the system folder and lets registerLibrary do the
 * work, then reports the outcome as text, exit code and, unless silent, a message box. Exit code 2
 * means a bad command line, 1 a failed registration.
 */
#include "regsvr32.h"

#include "platform/paths.h"
#include "platform/services.h"
#include "platform/settings.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  // Collected by hand because the options decide which application object to create.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QString why;
  const auto options = regsvr32::parse(arguments, &why);
  const bool silent = !options || options->silent;
  // A message box needs the GUI; a silent run does not.
  std::unique_ptr<QCoreApplication> app = silent ? std::make_unique<QCoreApplication>(argc, argv)
                                                 : std::make_unique<QApplication>(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 2;
  }
  const platform::Settings settings;
  QString systemFolder;
  try {
    systemFolder = QString::fromStdString(platform::PathMap(settings.cRoot().toStdString()).systemFolder().string());
  } catch (const std::exception& e) {
    // Not fatal: the folder stays empty, and a bare name is then sought in the current folder
    // only.
    std::fprintf(stderr, "regsvr32: %s\n", e.what());
  }
  const regsvr32::Outcome outcome = regsvr32::registerLibrary(*options, systemFolder, settings.registryFile());
  std::fprintf(outcome.ok ? stdout : stderr, "%s\n", qPrintable(outcome.message));
  if (!options->silent) platform::dialogs().information(nullptr, regsvr32::kTitle, outcome.message);
  return outcome.ok ? 0 : 1;
}
