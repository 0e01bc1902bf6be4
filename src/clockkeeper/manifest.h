#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The component's installation: nine files that go together into one folder
// (the system folder). `clocksdk.dll` is their manifest, a text file the
// build writes once the other eight are made:
//
//   clockkeeper manifest 1
//   progid clockkeeper.Clock.1
//   interface 1
//   protocol 1
//   part commpro.dll 123456 <sha-256 of the file, lower-case hex>
//   ... one "part" line for each of the other eight files
//
// The factory and the registration entry check the folder against it, so a
// missing, damaged or mismatched file (one left from another build) stops the
// component from being created or registered instead of failing later.
namespace clockkeeper::manifest {

// The nine files, in the order they are copied.
const QStringList& partNames();
inline constexpr const char* kManifestName = "clocksdk.dll";

// What is wrong with the installation in `folder`; nothing when it is whole.
// Files are found by their exact name first, then without regard to case.
// Hashes of unchanged files (same size and time) are remembered per process.
std::optional<QString> check(const QString& folder);

// The manifest text for the files in `folder` (the build's own check of what
// it wrote, and tests that make an installation of their own).
QString make(const QString& folder);

} // namespace clockkeeper::manifest
