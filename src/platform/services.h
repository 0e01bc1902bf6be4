#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace platform {
class PrintDocument;
}

// Everything a window needs that waits for a person or reads the outside
// world. The program installs the Qt implementations; tests install scripted
// ones (platform/scripted.h) that answer from a script and record what was
// shown, so that every window runs head-less.
namespace platform {

// The icon a notice carries: each window asks for the one that fits its
// message, so that a failure reads as a warning and a listing's plain
// "done" stays quiet.
enum class MessageKind {
  Information, // the "i" of ordinary notices ("Aviso " messages and the like)
  Warning,     // the exclamation of a failure the person should heed
  Plain,       // no icon at all
};

// Message boxes and the standard dialogs.
class Dialogs {
public:
  virtual ~Dialogs() = default;

  // A notice of that kind with one accept button.
  virtual void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) = 0;
  // Most notices are of the ordinary kind.
  void information(QWidget* parent, const QString& title, const QString& text) {
    message(parent, MessageKind::Information, title, text);
  }
  // A question answered "Sí" (true) or "No" (false); closing it means "No".
  virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
  // `filter` as Qt writes it: "Tablas (*.dbf);;Todos (*)". An empty result
  // means the person cancelled.
  virtual QString openFile(QWidget* parent, const QString& title, const QString& folder,
                           const QString& filter) = 0;
  virtual QString saveFile(QWidget* parent, const QString& title, const QString& suggested,
                           const QString& filter) = 0;
  // A picture file (.jpg, .bmp, .png).
  virtual QString openPicture(QWidget* parent, const QString& title, const QString& folder) = 0;
  virtual QString browseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
  // The same with a line of text over the folders saying whose dialog it
  // is (the installer's); a dialog that has no room for it shows the plain
  // one.
  virtual QString browseFolderWithNote(QWidget* parent, const QString& title, const QString& note,
                                       const QString& start) {
    static_cast<void>(note);
    return browseFolder(parent, title, start);
  }
  // Shows the pages `paint` draws on a printer in a preview, from which the
  // person may print them.
  virtual void preview(QWidget* parent, const QString& title,
                       const std::function<void(QPrinter&)>& paint) = 0;
  // Shows a document's pages in the preview window, drawing a page only
  // when it is shown; the person may print them from there.
  virtual void preview(QWidget* parent, const QString& title, const PrintDocument& document) = 0;
  // The printer setup before a printout: the person chooses the printer
  // the preview then prints on, or cancels the printout (false).
  virtual bool printerSetup(QWidget* parent, const QString& title) = 0;
  // The same in a window of its own that blocks nothing: the call returns at
  // once, and the person goes on working beside the preview, which keeps
  // the document for as long as it is open.
  virtual void showPreview(QWidget* parent, const QString& title, std::shared_ptr<const PrintDocument> document) = 0;
};

// Today's date and the time of day.
class Clock {
public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
  QDate today() const { return now().date(); }
  QTime time() const { return now().time(); }
};

// The interval a timer of the program really uses for the one the program
// asks for: the same in the program, shortened by tests.
class Timers {
public:
  virtual ~Timers() = default;
  virtual int interval(int requestedMs) const = 0;
};

// Facts about the machine shown on the login window and written to the
// error log.
struct SystemFacts {
  QString osName;
  QString computerName;
  QString userName;
  std::uint64_t freeDiskBytes = 0; // of the working folder's file system
  std::uint64_t freeMemoryBytes = 0;
};

class System {
public:
  virtual ~System() = default;
  virtual SystemFacts facts() const = 0;
  // Starts a command line without waiting for it; false when it could not
  // be started.
  virtual bool startDetached(const QString& program, const QStringList& arguments,
                             const QString& workingFolder) = 0;
};

struct Services {
  std::shared_ptr<Dialogs> dialogs;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<Timers> timers;
  std::shared_ptr<System> system;
};

// The services in use: the Qt ones unless replaced.
Services& services();
void setServices(Services s);
Services qtServices();

inline Dialogs& dialogs() { return *services().dialogs; }
inline const Clock& clock() { return *services().clock; }
inline const Timers& timers() { return *services().timers; }
inline System& system() { return *services().system; }

} // namespace platform
