/*
 * Answers a program's dialogs from a queue of steps, so that windows can run with nobody at the
 * screen. The script is written first, through the expect and answer calls; each dialog the
 * program then opens goes through take(), which records it, matches it with the front step and
 * hands back that step's answer. What doesn't match becomes a line in the problems list, and the
 * program carries on with a cautious answer. ScriptedServices swaps these dialogs, a fixed clock,
 * fast timers and a recording system in for the services in use, and its destructor puts the
 * earlier set back.
 */
#include "platform/scripted.h"

#include "platform/printdocument.h"

#include <QPrinter>
#include <QtCore/qtestsupport_core.h>

namespace platform {

// True as soon as `done` holds, which may be at once; false when the time runs out first.
bool runUntil(const std::function<bool()>& done, int timeoutMs) {
  // QtCore's own wait keeps this library off the test library; it also runs
  // the deletions posted from outside any event loop, so an object a step
  // let go of is gone by the time the wait ends.
  return QTest::qWaitFor(done, timeoutMs);
}

QString kindName(ScriptedDialogs::Kind kind) {
  switch (kind) {
  case ScriptedDialogs::Kind::Information: return QStringLiteral("aviso");
  case ScriptedDialogs::Kind::Warning: return QStringLiteral("advertencia");
  case ScriptedDialogs::Kind::Plain: return QStringLiteral("mensaje sin icono");
  case ScriptedDialogs::Kind::Question: return QStringLiteral("pregunta");
  case ScriptedDialogs::Kind::OpenFile: return QStringLiteral("abrir archivo");
  case ScriptedDialogs::Kind::SaveFile: return QStringLiteral("guardar archivo");
  case ScriptedDialogs::Kind::OpenPicture: return QStringLiteral("abrir imagen");
  case ScriptedDialogs::Kind::BrowseFolder: return QStringLiteral("elegir carpeta");
  case ScriptedDialogs::Kind::Preview: return QStringLiteral("vista previa");
  case ScriptedDialogs::Kind::PrinterSetup: return QStringLiteral("configurar impresora");
  }
  return {};
}

// Used both when a message is scripted and when one is shown, so the two sides compare the same
// kinds.
ScriptedDialogs::Kind kindOf(MessageKind kind) {
  switch (kind) {
  case MessageKind::Information: return ScriptedDialogs::Kind::Information;
  case MessageKind::Warning: return ScriptedDialogs::Kind::Warning;
  case MessageKind::Plain: return ScriptedDialogs::Kind::Plain;
  }
  return ScriptedDialogs::Kind::Information;
}

// Steps are met in the order they were added. Returning the object lets calls be chained, and lets
// during() follow the step it belongs to.
ScriptedDialogs& ScriptedDialogs::add(Step s) {
  steps_.push_back(std::move(s));
  return *this;
}

ScriptedDialogs& ScriptedDialogs::expectMessage(MessageKind kind, const QString& textContains, const QString& titleIs) {
  // The values follow Step's field order: kind, answer, text, title, action. A message has no
  // answer to give.
  return add({kindOf(kind), {}, textContains, titleIs, {}});
}
ScriptedDialogs& ScriptedDialogs::expectInformation(const QString& textContains, const QString& titleIs) {
  return expectMessage(MessageKind::Information, textContains, titleIs);
}
ScriptedDialogs& ScriptedDialogs::answerQuestion(bool yes, const QString& textContains) {
  // The answer is kept as text because one field serves every kind: "yes" or "no" here and for the
  // printer setup, a path for the file and folder dialogs, and the PDF's path for a preview.
  return add({Kind::Question, yes ? QStringLiteral("yes") : QStringLiteral("no"), textContains, {}, {}});
}
ScriptedDialogs& ScriptedDialogs::answerOpenFile(const QString& path) { return add({Kind::OpenFile, path, {}, {}, {}}); }
ScriptedDialogs& ScriptedDialogs::answerSaveFile(const QString& path) { return add({Kind::SaveFile, path, {}, {}, {}}); }
ScriptedDialogs& ScriptedDialogs::answerOpenPicture(const QString& path) {
  return add({Kind::OpenPicture, path, {}, {}, {}});
}
ScriptedDialogs& ScriptedDialogs::answerFolder(const QString& path) { return add({Kind::BrowseFolder, path, {}, {}, {}}); }
ScriptedDialogs& ScriptedDialogs::expectPreview(const QString& pdfPath) { return add({Kind::Preview, pdfPath, {}, {}, {}}); }

ScriptedDialogs& ScriptedDialogs::answerPrinterSetup(bool accept) {
  return add({Kind::PrinterSetup, accept ? QStringLiteral("yes") : QStringLiteral("no"), {}, {}, {}});
}

ScriptedDialogs& ScriptedDialogs::during(std::function<void()> action) {
  // Without a queued step the action has nothing to hang on. It is dropped and noted as a problem,
  // so the mistake in the script shows up.
  if (steps_.empty()) {
    problems_ << QStringLiteral("during() sin un paso al que acompañar");
    return *this;
  }
  steps_.back().during = std::move(action);
  return *this;
}

// Every dialog comes through here. A null result means the dialog was unexpected, and each caller
// turns it into "No", an empty path or nothing drawn.
const ScriptedDialogs::Step* ScriptedDialogs::take(Kind kind, const QString& title, const QString& text) {
  // Recorded before any check, so unexpected dialogs are listed too, and callers can add pages or
  // a note to the last entry even when they get null.
  shown_.push_back({kind, title, text, {}, {}});
  const QString what = kindName(kind) + QStringLiteral(" \"") + title + QStringLiteral("\": \"") + text + '"';
  if (steps_.empty()) {
    problems_ << QStringLiteral("inesperado: ") + what;
    return nullptr;
  }
  // The step stays in the queue when the kind is wrong. If a question is expected and a warning
  // comes first, the warning is reported and the question that follows still gets its answer.
  if (steps_.front().kind != kind) {
    problems_ << QStringLiteral("se esperaba ") + kindName(steps_.front().kind) + QStringLiteral(", llegó ") + what;
    return nullptr;
  }
  // Moved out before pop_front() destroys the queued step. The pointer returned below is to this
  // member, so it holds only until the next step is taken.
  current_ = std::move(steps_.front());
  steps_.pop_front();
  // A wrong text or title is reported, but the step is used up and its answer still given. An
  // empty expectation checks nothing; the text need only contain its part, while the title must
  // match whole.
  if (!current_.textContains.isEmpty() && !text.contains(current_.textContains))
    problems_ << QStringLiteral("el texto no contiene \"") + current_.textContains + QStringLiteral("\": ") + what;
  if (!current_.titleIs.isEmpty() && title != current_.titleIs)
    problems_ << QStringLiteral("el título no es \"") + current_.titleIs + QStringLiteral("\": ") + what;
  // The step has already left the queue, so pending() read inside the action doesn't count it.
  if (current_.during) current_.during();
  return &current_;
}

void ScriptedDialogs::message(QWidget*, MessageKind kind, const QString& title, const QString& text) {
  take(kindOf(kind), title, text);
}

bool ScriptedDialogs::question(QWidget*, const QString& title, const QString& text) {
  const Step* s = take(Kind::Question, title, text);
  return s && s->answer == QStringLiteral("yes");
}

QString ScriptedDialogs::openFile(QWidget*, const QString& title, const QString& folder, const QString&) {
  const Step* s = take(Kind::OpenFile, title, folder);
  return s ? s->answer : QString();
}

QString ScriptedDialogs::saveFile(QWidget*, const QString& title, const QString& suggested, const QString&) {
  const Step* s = take(Kind::SaveFile, title, suggested);
  return s ? s->answer : QString();
}

QString ScriptedDialogs::openPicture(QWidget*, const QString& title, const QString& folder) {
  const Step* s = take(Kind::OpenPicture, title, folder);
  return s ? s->answer : QString();
}

QString ScriptedDialogs::browseFolder(QWidget*, const QString& title, const QString& start) {
  const Step* s = take(Kind::BrowseFolder, title, start);
  return s ? s->answer : QString();
}

QString ScriptedDialogs::browseFolderWithNote(QWidget*, const QString& title, const QString& note,
                                             const QString& start) {
  // Taken as the plain folder kind, so answerFolder() scripts both dialogs.
  const Step* s = take(Kind::BrowseFolder, title, start);
  shown_.back().note = note;
  return s ? s->answer : QString();
}

void ScriptedDialogs::preview(QWidget*, const QString& title, const std::function<void(QPrinter&)>& paint) {
  const Step* s = take(Kind::Preview, title, {});
  if (!s || s->answer.isEmpty()) return; // nothing to draw into
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(s->answer);
  paint(printer);
}

void ScriptedDialogs::preview(QWidget*, const QString& title, const PrintDocument& document) {
  const Step* s = take(Kind::Preview, title, document.jobName());
  // The texts are gathered before the step is looked at, so an unexpected preview, or one without
  // a PDF path, still records its pages.
  std::vector<QStringList> pages;
  pages.reserve(static_cast<std::size_t>(document.pageCount()));
  for (int i = 0; i < document.pageCount(); ++i) pages.push_back(document.pageTexts(i));
  shown_.back().pages = std::move(pages);
  if (!s || s->answer.isEmpty()) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(s->answer);
  preparePrinter(printer, document, title);
  // printDocument() gives false when the printer can't start, which for a PDF may be a path that
  // can't be written.
  if (!printDocument(printer, document)) problems_ << QStringLiteral("no se pudo escribir ") + s->answer;
}

bool ScriptedDialogs::printerSetup(QWidget*, const QString& title) {
  const Step* s = take(Kind::PrinterSetup, title, {});
  return s && s->answer == QStringLiteral("yes");
}

void ScriptedDialogs::showPreview(QWidget* parent, const QString& title,
                                  std::shared_ptr<const PrintDocument> document) {
  // Runs the blocking version to its end, so the pages are recorded when this returns. A null
  // document records nothing and uses no step.
  if (document) preview(parent, title, *document);
}

// The services in use are copied into previous_ before the body replaces them. The copy shares the
// same objects, so what comes back later keeps its state.
ScriptedServices::ScriptedServices()
    : previous_(services()), dialogs_(std::make_shared<ScriptedDialogs>()), clock_(std::make_shared<FixedClock>()),
      system_(std::make_shared<ScriptedSystem>()) {
  // The members and the installed set share the same objects, so what a test sets through clock()
  // is what the program reads. The timers use their default divisor of 100: 1000 ms becomes 10,
  // and 50 ms becomes 1, the least allowed.
  setServices({dialogs_, clock_, std::make_shared<FastTimers>(), system_});
}

// Nested instances must end in the reverse order of their making, or an older set would be put
// back over a newer one.
ScriptedServices::~ScriptedServices() { setServices(previous_); }

} // namespace platform
