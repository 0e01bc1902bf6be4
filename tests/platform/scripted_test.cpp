/*
 * Checks the scripted replacements for the platform services that other tests lean on. A script is
 * a queue of expected dialogs: each call is compared with the step that is due, gets its answer
 * and is recorded, and whatever does not fit is gathered as a problem. ScriptedServices puts the
 * replacements behind platform::dialogs(), clock(), timers() and system() while it lives, so it
 * must exist before the code under test asks for them. The last test covers runGuarded, which
 * reports errors through the same dialogs.
 */
#include "platform/errors.h"
#include "platform/scripted.h"
#include "support/scripted_test.h"
#include "support/tempdir.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using platform::ScriptedDialogs;
using Kind = ScriptedDialogs::Kind;

TEST(ScriptedDialogs, AnswerInOrderAndRecordWhatWasShown) {
  platform::ScriptedServices scripted;
  testsupport::TempDir dir;
  // Steps are used in the order they are queued. An expected text only has to occur in what is
  // shown: "Desea" accepts "Desea Grabar?".
  scripted.dialogs()
      .answerQuestion(true, "Desea")
      .expectInformation("Proceso finalizado", "Aviso ")
      .answerOpenFile("/datos/reloj.dat")
      .answerFolder("")
      .expectPreview(QString::fromStdString((dir / "listado.pdf").string()));

  auto& d = platform::dialogs();
  EXPECT_TRUE(d.question(nullptr, "Confirme ", "Desea Grabar?"));
  d.information(nullptr, "Aviso ", "Proceso finalizado ");
  EXPECT_EQ(d.openFile(nullptr, "Abrir", "/datos", "Marcas (*.dat)"), "/datos/reloj.dat");
  EXPECT_EQ(d.browseFolder(nullptr, "Carpeta", "/"), ""); // cancelled
  // This form of preview takes a function that paints on a printer. The output goes to the PDF
  // named in the script.
  d.preview(nullptr, "Listado", [](QPrinter& p) {
    QPainter painter(&p);
    painter.drawText(100, 100, "Listado de Tardanzas");
  });

  EXPECT_TRUE(scripted.dialogs().problems().isEmpty()) << scripted.dialogs().problems().join("\n").toStdString();
  // No problems alone would not show that the whole script was used; nothing may be left waiting
  // either.
  EXPECT_EQ(scripted.dialogs().pending(), 0u);
  ASSERT_EQ(scripted.dialogs().shown().size(), 5u);
  EXPECT_EQ(scripted.dialogs().shown()[1].kind, Kind::Information);
  EXPECT_EQ(scripted.dialogs().shown()[1].title, "Aviso ");
  QFile pdf(QString::fromStdString((dir / "listado.pdf").string()));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

TEST(ScriptedDialogs, WhatGoesAgainstTheScriptIsReportedAndAnsweredCautiously) {
  platform::ScriptedServices scripted;
  scripted.dialogs().answerQuestion(true, "Eliminar").expectInformation({}, "Aviso ").answerSaveFile("/x.xls");
  auto& d = platform::dialogs();
  // A dialog of another kind gets an empty answer, as if cancelled, and leaves the step in place.
  // The question is therefore still due for the next call.
  EXPECT_TRUE(d.openFile(nullptr, "Abrir", "/", "").isEmpty()); // a question was due, not a file dialog
  EXPECT_TRUE(d.question(nullptr, "Confirme ", "Desea Anular?")); // the step is taken, its text does not match
  d.information(nullptr, "Error", "x");                           // wrong title
  EXPECT_EQ(d.saveFile(nullptr, "Guardar", "", ""), "/x.xls");
  EXPECT_FALSE(d.question(nullptr, "Confirme ", "otra")); // past the end of the script: "No"
  const auto problems = scripted.dialogs().problems();
  // Four of the five calls leave one problem each; saveFile matches its step and leaves none.
  ASSERT_EQ(problems.size(), 4) << problems.join("\n").toStdString();
  EXPECT_TRUE(problems[0].contains("se esperaba pregunta"));
  EXPECT_TRUE(problems[1].contains("Eliminar"));
  EXPECT_TRUE(problems[2].contains("Aviso "));
  EXPECT_TRUE(problems[3].contains("inesperado"));
}

TEST(ScriptedDialogs, AMessageIsRecordedWithItsKindAndMustBeOfTheKindExpected) {
  using platform::MessageKind;
  const std::vector<std::pair<MessageKind, Kind>> kinds = {
      {MessageKind::Information, Kind::Information}, {MessageKind::Warning, Kind::Warning}, {MessageKind::Plain, Kind::Plain}};
  // Goes through all nine pairs of expected and shown kind. Three agree and must leave no problem;
  // the other six must each leave exactly one that names both kinds.
  for (const auto& [expected, expectedRecord] : kinds) {
    for (const auto& [shown, shownRecord] : kinds) {
      SCOPED_TRACE(kindName(expectedRecord).toStdString() + " / " + kindName(shownRecord).toStdString());
      // A new script for each pair, so that records and problems do not carry over.
      platform::ScriptedServices scripted;
      scripted.dialogs().expectMessage(expected, "Fallo", "Aviso ");
      platform::dialogs().message(nullptr, shown, "Aviso ", "Fallo de Conexion ");
      ASSERT_EQ(scripted.dialogs().shown().size(), 1u);
      // The record keeps the kind that was really shown, even when the script expected another.
      EXPECT_EQ(scripted.dialogs().shown()[0].kind, shownRecord);
      const QStringList problems = scripted.dialogs().problems();
      if (expected == shown) {
        EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
        EXPECT_EQ(scripted.dialogs().pending(), 0u);
      } else {
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems[0].contains("se esperaba " + kindName(expectedRecord) + ", llegó " + kindName(shownRecord)))
            << problems[0].toStdString();
      }
    }
  }
  // The ordinary notice is an information box.
  platform::ScriptedServices scripted;
  scripted.dialogs().expectInformation("Acceso No Autorizado ");
  platform::dialogs().information(nullptr, "Aviso ", "Acceso No Autorizado ");
  EXPECT_EQ(scripted.dialogs().shown().at(0).kind, Kind::Information);
}

TEST(ScriptedDialogs, AStepCanLetEventsArriveWhileItsDialogIsOpen) {
  platform::ScriptedServices scripted;
  bool punchArrived = false;
  // An event queued before the box opens is handled while it waits, as the
  // clocks' events are while a real message box is open.
  QTimer::singleShot(platform::timers().interval(500), [&] { punchArrived = true; });
  // The function given to during() runs while the dialog counts as open. It handles events until
  // the timer has fired, or gives up after 5000 ms.
  scripted.dialogs().expectInformation("Coloque el dedo").during([&] {
    EXPECT_TRUE(platform::runUntil([&] { return punchArrived; }, 5000));
  });
  platform::dialogs().information(nullptr, "Aviso ", "Coloque el dedo en el lector");
  EXPECT_TRUE(punchArrived);
  // A condition that stays false makes runUntil return false once its time, here 20 ms, is up.
  EXPECT_FALSE(platform::runUntil([] { return false; }, 20));
}

TEST(ScriptedServices, ReplaceTheRealOnesForTheirLifetimeOnly) {
  // Kept only to compare addresses before, during and after the replacement.
  auto* real = platform::services().dialogs.get();
  {
    platform::ScriptedServices scripted;
    EXPECT_NE(platform::services().dialogs.get(), real);
    // Sixty seconds from 23:59:30 on 29 February of a leap year give 00:00:30 on 1 March, so time,
    // day and month all have to carry over.
    scripted.clock().set(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 30)));
    scripted.clock().advance(60);
    EXPECT_EQ(platform::clock().today(), QDate(2024, 3, 1));
    EXPECT_EQ(platform::clock().time(), QTime(0, 0, 30));
    EXPECT_TRUE(platform::system().startDetached("regsvr32", {"clockkeeper.dll"}, "/sys"));
    ASSERT_EQ(scripted.system().started.size(), 1u);
    EXPECT_EQ(scripted.system().started[0].arguments, QStringList{"clockkeeper.dll"});
    // Scripted timers shorten their intervals to keep tests quick; the real ones return the 6000
    // unchanged, as checked after the block.
    EXPECT_LT(platform::timers().interval(6000), 6000);
  }
  EXPECT_EQ(platform::services().dialogs.get(), real);
  EXPECT_EQ(platform::timers().interval(6000), 6000);
}

using ScriptFollowed = testsupport::ScriptedTest;

TEST_F(ScriptFollowed, AnUnexpectedOrMissingDialogFailsTheTest) {
  scripted.dialogs().answerQuestion(false, "Desea");
  EXPECT_FALSE(platform::dialogs().question(nullptr, "Confirme ", "Desea Salir?"));

  // A separate object, so its deliberate problem does not reach the fixture's own script.
  platform::ScriptedDialogs other;
  other.information(nullptr, "Aviso ", "nadie lo esperaba");
  // The macro passes only if the statement gives exactly one non-fatal failure containing this
  // text.
  EXPECT_NONFATAL_FAILURE(testsupport::expectScriptFollowed(other), "nadie lo esperaba");
  platform::ScriptedDialogs unused;
  unused.answerOpenFile("/x");
  EXPECT_NONFATAL_FAILURE(testsupport::expectScriptFollowed(unused), "never showed");
}

TEST(Errors, AnErrorEscapingAnEventMethodIsReportedAndTheProgramGoesOn) {
  platform::ScriptedServices scripted;
  scripted.dialogs().expectInformation("La tabla voperado.dbf está siendo usada", "Velmora..... Mensaje de Error ");
  bool after = false;
  // With no reporter set, the error's text is shown in an information box, which the script
  // expects.
  platform::runGuarded([] { throw std::runtime_error("La tabla voperado.dbf está siendo usada por otro puesto"); });
  platform::runGuarded([&] { after = true; });
  EXPECT_TRUE(after);

  std::vector<std::string> reported;
  // A reporter takes the place of the box. The script has no second step, so a dialog for the next
  // error would fail the last check.
  platform::setErrorReporter([&](const std::string& d) { reported.push_back(d); });
  // An int is not a std::exception and carries no message, so a fixed text is reported.
  platform::runGuarded([] { throw 42; });
  // The reporter holds a reference to the local vector and must be removed before that vector goes
  // out of scope.
  platform::setErrorReporter({});
  EXPECT_EQ(reported, std::vector<std::string>{"Error desconocido"});
  testsupport::expectScriptFollowed(scripted.dialogs());
}
