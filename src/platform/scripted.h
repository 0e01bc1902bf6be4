#pragma once

#include "platform/services.h"

#include <QString>

#include <deque>
#include <functional>
#include <vector>

// Scripted stand-ins for the services, for tests and demonstrations: dialogs
// answered from a queue of expected steps, a clock that only moves when told,
// timers that run faster, commands recorded instead of run.
namespace platform {

// Runs the event loop until `done` holds or `timeoutMs` passes; whether it
// held. A step can wait like this while "its dialog is open", as the real
// program's clock events arrive while a message box waits.
bool runUntil(const std::function<bool()>& done, int timeoutMs);

class ScriptedDialogs final : public Dialogs {
public:
  enum class Kind { Information, Warning, Plain, Question, OpenFile, SaveFile, OpenPicture, BrowseFolder, Preview, PrinterSetup };

  struct Shown {
    Kind kind;
    QString title;
    QString text; // the message, or the dialog's starting folder or file
    // A document's preview: the texts of each page shown.
    std::vector<QStringList> pages;
    // The folder dialog's line over the folders, when it has one.
    QString note;
  };

  // Each call adds the answer to the next dialog; a dialog of another kind
  // than the next step, or one past the end of the script, is unexpected:
  // it is recorded and answered the cautious way ("No", cancelled).
  // `textContains` (and `titleIs`), when given, must match what is shown.
  // A message of that kind; a box with another icon goes against the script.
  ScriptedDialogs& expectMessage(MessageKind kind, const QString& textContains = {}, const QString& titleIs = {});
  ScriptedDialogs& expectInformation(const QString& textContains = {}, const QString& titleIs = {});
  ScriptedDialogs& answerQuestion(bool yes, const QString& textContains = {});
  ScriptedDialogs& answerOpenFile(const QString& path); // empty: cancelled
  ScriptedDialogs& answerSaveFile(const QString& path);
  ScriptedDialogs& answerOpenPicture(const QString& path);
  ScriptedDialogs& answerFolder(const QString& path);
  // The preview draws its pages into a PDF file at `pdfPath` (nothing is
  // printed), so that tests can read what a listing put on paper; with no
  // path it only records what a document's pages hold.
  ScriptedDialogs& expectPreview(const QString& pdfPath = {});
  // The printer setup, accepted or cancelled.
  ScriptedDialogs& answerPrinterSetup(bool accept);
  // Runs while the last added step's dialog is open, before it is answered.
  ScriptedDialogs& during(std::function<void()> action);

  const std::vector<Shown>& shown() const { return shown_; }
  // What went against the script, one line each; empty when all went to plan.
  const QStringList& problems() const { return problems_; }
  // Steps the program never reached.
  std::size_t pending() const { return steps_.size(); }

  void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text) override;
  bool question(QWidget* parent, const QString& title, const QString& text) override;
  QString openFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter) override;
  QString saveFile(QWidget* parent, const QString& title, const QString& suggested, const QString& filter) override;
  QString openPicture(QWidget* parent, const QString& title, const QString& folder) override;
  QString browseFolder(QWidget* parent, const QString& title, const QString& start) override;
  // Answered as the plain folder dialog is; the note is recorded.
  QString browseFolderWithNote(QWidget* parent, const QString& title, const QString& note,
                               const QString& start) override;
  void preview(QWidget* parent, const QString& title, const std::function<void(QPrinter&)>& paint) override;
  void preview(QWidget* parent, const QString& title, const PrintDocument& document) override;
  bool printerSetup(QWidget* parent, const QString& title) override;
  // Recorded as a preview, as the blocking one is.
  void showPreview(QWidget* parent, const QString& title, std::shared_ptr<const PrintDocument> document) override;

private:
  struct Step {
    Kind kind;
    QString answer;
    QString textContains;
    QString titleIs;
    std::function<void()> during;
  };
  // The step for a dialog of that kind now shown, or none when unexpected.
  const Step* take(Kind kind, const QString& title, const QString& text);
  ScriptedDialogs& add(Step s);

  std::deque<Step> steps_;
  Step current_;
  std::vector<Shown> shown_;
  QStringList problems_;
};

QString kindName(ScriptedDialogs::Kind kind);
ScriptedDialogs::Kind kindOf(MessageKind kind);

class FixedClock final : public Clock {
public:
  explicit FixedClock(QDateTime at = QDateTime(QDate(2026, 3, 2), QTime(8, 30, 0))) : at_(std::move(at)) {}
  QDateTime now() const override { return at_; }
  void set(const QDateTime& at) { at_ = at; }
  void advance(int seconds) { at_ = at_.addSecs(seconds); }

private:
  QDateTime at_;
};

class FastTimers final : public Timers {
public:
  explicit FastTimers(int divisor = 100) : divisor_(divisor) {}
  int interval(int requestedMs) const override { return std::max(1, requestedMs / divisor_); }

private:
  int divisor_;
};

class ScriptedSystem final : public System {
public:
  struct Started {
    QString program;
    QStringList arguments;
    QString workingFolder;
  };
  SystemFacts given{QStringLiteral("Debian GNU/Linux 12"), QStringLiteral("PUESTO1"), QStringLiteral("operador"),
                    50ull << 30, 4ull << 30};
  bool startSucceeds = true;
  std::vector<Started> started;

  SystemFacts facts() const override { return given; }
  bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override {
    started.push_back({program, arguments, workingFolder});
    return startSucceeds;
  }
};

// Installs scripted services for its lifetime and puts the earlier ones back.
class ScriptedServices {
public:
  ScriptedServices();
  ~ScriptedServices();
  ScriptedServices(const ScriptedServices&) = delete;
  ScriptedServices& operator=(const ScriptedServices&) = delete;

  ScriptedDialogs& dialogs() { return *dialogs_; }
  FixedClock& clock() { return *clock_; }
  ScriptedSystem& system() { return *system_; }

private:
  Services previous_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
  std::shared_ptr<FixedClock> clock_;
  std::shared_ptr<ScriptedSystem> system_;
};

} // namespace platform
