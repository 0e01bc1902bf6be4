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

// A window whose "Grabar" works on a table that is not there.
class TGrabar : public widgets::TForm {
  Q_OBJECT

public:
  QPushButton* oGrabar = new QPushButton(QStringLiteral("Grabar"), this);
  bool finished = false;
  int registeredAt = 0;

  TGrabar() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(oGrabar);
    registeredAt = __LINE__ + 1;
    registerMethod("fgrabar", [this] {
      auto t = dbf::Table::open("incidencia");
      t.goTop();
      finished = true;
    });
    bind(oGrabar, "fgrabar");
  }
};

} // namespace

// An error inside a window action: Error.log tells where it happened, the
// action is abandoned, the program goes on, and no secret is written.
TEST(ErrorInAnAction, IsLoggedWithTheWindowsMethodAndAbandoned) {
  testsupport::TempDir dir;
  ScopedCurrentFolder folder;
  ScopedEnv env;
  env.set("VELMORA_CIPHER_KEY", "clave-secreta");
  QDir::setCurrent(QString::fromStdString(dir.path().string()));
  platform::ScriptedServices scripted;
  platform::ERRORSYS();
  platform::clearQuitRequest();
  platform::setErrorLanguage(QLocale::Spanish);
  std::vector<QStringList> offered;
  platform::setChooser([&](const platform::TErrorForm& f) {
    offered.push_back(f.aOptions);
    return static_cast<int>(f.aOptions.size()); // "&Ignorar" each time
  });

  TGrabar w;
  w.oGrabar->click();

  EXPECT_FALSE(w.finished);
  ASSERT_EQ(offered.size(), 2u); // at the open, then at the top of the action
  EXPECT_EQ(offered[0].size(), 3); // quit, retry, ignore
  EXPECT_EQ(offered[1], (QStringList{QStringLiteral("&Salir"), QStringLiteral("&Ignorar")}));
  QFile log(QStringLiteral("Error.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(log.readAll());
  // The method is listed at the line where the window wrote it down.
  EXPECT_TRUE(text.contains(QStringLiteral("Pila de llamadas:\r\n  TGRABAR:FGRABAR (%1)\r\n").arg(w.registeredAt)))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("clave-secreta")));
  EXPECT_FALSE(platform::quitRequested());
  EXPECT_EQ(platform::exitCode(), 1);

  platform::setChooser({});
  platform::setErrorReporter({});
  dbf::setStepErrorHandler({});
  platform::setExitCode(0);
  platform::setErrorLanguage(std::nullopt);
}

#include "error_action_test.moc"
