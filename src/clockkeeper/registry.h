#pragma once

#include <QString>

#include <optional>

// The component registry: which library serves which ProgID, one file per
// user (a setting names it). The registration entry of a component writes it;
// the host reads it to create an object by ProgID.
//
// The file is UTF-8 text, one "ProgID=full path of the library" per line;
// lines starting with '#' are comments. ProgIDs compare without regard to
// case. A change replaces the file in one step under a lock, so a reader
// sees the old registry or the new one and two registrations never lose
// one another's entry.
namespace clockkeeper::registry {

// The library registered for the ProgID; nothing when none is (or the file
// does not exist or cannot be read).
std::optional<QString> lookup(const QString& registryFile, const QString& progId);

// Records (or replaces) the ProgID's library. False, with the reason in
// `why`, when the file cannot be written.
bool record(const QString& registryFile, const QString& progId, const QString& libraryPath, QString* why);

// Removes the ProgID; true also when it was not there.
bool remove(const QString& registryFile, const QString& progId, QString* why);

} // namespace clockkeeper::registry
