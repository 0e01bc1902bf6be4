#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The registration tool: loads a component library given by its bare name
// and has it record itself in the component registry (or remove itself).
// Nobody waits for it, so it shows its own outcome in a message box, unless
// told to be silent, and says it on its output as well.
namespace regsvr32 {

struct Options {
  bool silent = false;     // "/s": no message box
  bool unregister = false; // "/u"
  QString name;
};

// Options from the command line ("/s", "/u" also as "-s", "-u"); nothing,
// with the usage in `why`, for anything else.
std::optional<Options> parse(const QStringList& arguments, QString* why);

// The library a name stands for: a name with a folder in it as given;
// a bare name in the system folder, then in the current folder, found
// without regard to case. Nothing, with the reason, when it is in neither
// or two files answer to it.
std::optional<QString> locate(const QString& name, const QString& systemFolder, const QString& currentFolder,
                              QString* why);

struct Outcome {
  bool ok = false;
  QString message;
};

// Finds, loads and registers (or unregisters) the library; the message
// tells what happened.
Outcome registerLibrary(const Options& options, const QString& systemFolder, const QString& registryFile);

inline const QString kTitle = QStringLiteral("Registro de componentes");

} // namespace regsvr32
