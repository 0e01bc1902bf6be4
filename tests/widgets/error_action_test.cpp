#include "dbf/error.h"
#include "dbf/table.h"
#include "platform/errorform.h"
#include "platform/errors.h"
#include "platform/errorsys.h"
#include "platform/scripted.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"
#include "widgets/form.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window whose "Grabar" works on a table that is not there, and whose
// "Procesar" saves on its way.
class TGrabar : public widgets::TForm {
  Q_OBJECT

public:
  QPushButton* oGrabar = new QPushButton(QStringLiteral("Grabar"), this);
  QPushButton* oProcesa = new QPushButton(QStringLiteral("Procesar"), this);
  bool finished = false;
  int grabarAt = 0;
  int procesaAt = 0;

  TGrabar() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(oGrabar);
    layout->addWidget(oProcesa);
    bind(oGrabar, "fgrabar");
    bind(oProcesa, "fprocesa");
  }

private:
  Q_INVOKABLE void fgrabar() {
    const widgets::MethodTrace trace;
    grabarAt = __LINE__ - 1;
    auto t = dbf::Table::open("incidencia");
    t.goTop();
    finished = true;
  }

  Q_INVOKABLE void fprocesa() {
    const widgets::MethodTrace trace;
    procesaAt = __LINE__ - 1;
    fgrabar();
  }
};

// Answers "&Ignorar" to every error and keeps the options offered; the
// error log is written in a folder of the test's own.
struct IgnoringErrors {
  testsupport::TempDir dir;
  ScopedCurrentFolder folder;
  ScopedEnv env;
  platform::ScriptedServices scripted;
  std::vector<QStringList> offered;

  IgnoringErrors() {
    env.set("VELMORA_CIPHER_KEY", "clave-secreta");
    QDir::setCurrent(QString::fromStdString(dir.path().string()));
    platform::ERRORSYS();
    platform::clearQuitRequest();
    platform::setErrorLanguage(QLocale::Spanish);
    platform::setChooser([this](const platform::TErrorForm& f) {
      offered.push_back(f.aOptions);
      return static_cast<int>(f.aOptions.size());
    });
  }
  ~IgnoringErrors() {
    platform::setChooser({});
    platform::setErrorReporter({});
    dbf::setStepErrorHandler({});
    platform::setExitCode(0);
    platform::setErrorLanguage(std::nullopt);
  }
  IgnoringErrors(const IgnoringErrors&) = delete;
  IgnoringErrors& operator=(const IgnoringErrors&) = delete;

  static QString log() {
    QFile file(QStringLiteral("Error.log"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll());
  }
};

} // namespace

// An error inside a window action: Error.log tells where it happened, the
// action is abandoned, the program goes on, and no secret is written.
TEST(ErrorInAnAction, IsLoggedWithTheWindowsMethodAndAbandoned) {
  IgnoringErrors errors;
  TGrabar w;
  w.oGrabar->click();

  EXPECT_FALSE(w.finished);
  ASSERT_EQ(errors.offered.size(), 2u);   // at the open, then at the top of the action
  EXPECT_EQ(errors.offered[0].size(), 3); // quit, retry, ignore
  EXPECT_EQ(errors.offered[1], (QStringList{QStringLiteral("&Salir"), QStringLiteral("&Ignorar")}));
  const QString text = IgnoringErrors::log();
  ASSERT_FALSE(text.isEmpty());
  // The method is listed at the line of its trace, and once.
  ASSERT_GT(w.grabarAt, 0);
  EXPECT_TRUE(text.contains(QStringLiteral("Pila de llamadas:\r\n  TGRABAR:FGRABAR (%1)\r\n\r\n").arg(w.grabarAt)))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("clave-secreta")));
  EXPECT_FALSE(platform::quitRequested());
  EXPECT_EQ(platform::exitCode(), 1);
}

TEST(ErrorInAnAction, ListsAMethodCalledByAnotherInnermostFirst) {
  IgnoringErrors errors;
  TGrabar w;
  w.oProcesa->click();

  EXPECT_FALSE(w.finished);
  ASSERT_EQ(errors.offered.size(), 2u);
  const QString text = IgnoringErrors::log();
  ASSERT_GT(w.grabarAt, 0);
  ASSERT_GT(w.procesaAt, 0);
  EXPECT_TRUE(
      text.contains(QStringLiteral("Pila de llamadas:\r\n  TGRABAR:FGRABAR (%1)\r\n  TGRABAR:FPROCESA (%2)\r\n\r\n")
                        .arg(w.grabarAt)
                        .arg(w.procesaAt)))
      << text.toStdString();
}

#include "error_action_test.moc"
