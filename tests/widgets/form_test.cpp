#include "widgets/form.h"
#include "widgets/headerbar.h"
#include "widgets/pickers.h"
#include "widgets/tedit.h"

#include "window_events.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

using namespace widgets;

TEST(FormTest, CaptionIsPrefixAndTitle) {
  TForm form;
  form.setCaption(QStringLiteral("Velmora 2.0.0.19 "), QStringLiteral(" - Mantenimiento Empresas"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Velmora 2.0.0.19  - Mantenimiento Empresas"));
}

TEST(FormTest, OpenModalReturnsWhenTheWindowCloses) {
  TForm form;
  int shownModal = 0;
  // Posted before the modal loop starts; runs inside it.
  QTimer::singleShot(0, &form, [&] {
    shownModal += form.isVisible() && form.isModal() ? 1 : 0;
    form.accept();
  });
  EXPECT_EQ(form.openModal(), QDialog::Accepted);
  EXPECT_EQ(shownModal, 1);
  EXPECT_FALSE(form.isVisible());
}

TEST(FormTest, ControlsCallTheirMethodsByName) {
  TForm form;
  std::vector<std::string> calls;
  for (const char* name : {"fgrabar", "fgraba", "fcambio", "fvalitipo", "ffecha", "factivo", "fprocesa", "fsalir"})
    form.registerMethod(name, [&calls, name] { calls.emplace_back(name); });

  auto* grabar = new QPushButton(QStringLiteral("Grabar"), &form);
  auto* code = new TEdit(&form);
  auto* type = new QComboBox(&form);
  type->addItems({QStringLiteral("ADMINISTRADOR"), QStringLiteral("OPERADOR")});
  auto* date = new DatePicker(&form);
  auto* active = new QCheckBox(QStringLiteral("Activo"), &form);
  auto* header = new HeaderBar(&form);
  const int salir = header->addItem(QIcon(), QStringLiteral("Salir"));
  auto* procesa = new QAction(QStringLiteral("Procesar"), &form);
  auto* layout = new QVBoxLayout(&form);
  for (QWidget* w : std::initializer_list<QWidget*>{header, grabar, code, type, date, active}) layout->addWidget(w);

  form.bind(grabar, "fgrabar");
  form.bind(grabar, "fgraba", TForm::On::DoubleClick);
  form.bind(code, "fcambio", TForm::On::Change);
  form.bind(type, "fvalitipo", TForm::On::Change);
  form.bind(date, "ffecha", TForm::On::Change);
  form.bind(active, "factivo", TForm::On::Change);
  form.bind(procesa, "fprocesa");
  form.bind(header, salir, "fsalir");
  ASSERT_TRUE(widgettests::showActive(form));

  QTest::mouseClick(grabar, Qt::LeftButton);
  EXPECT_EQ(calls, std::vector<std::string>{"fgrabar"});
  calls.clear();
  QTest::mouseDClick(grabar, Qt::LeftButton);
  EXPECT_EQ(calls.front(), "fgraba");
  calls.clear();

  code->setText(QStringLiteral("set by the program")); // not a change by the person
  code->setFocus();
  QTest::keyClicks(code, QStringLiteral("ab"));
  type->setCurrentIndex(1);
  date->setDate(QDate(2026, 3, 2));
  QTest::mouseClick(active, Qt::LeftButton, {}, QPoint(6, active->height() / 2)); // on its box
  procesa->trigger();
  QTest::mouseClick(header->button(salir), Qt::LeftButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"fcambio", "fcambio", "fvalitipo", "ffecha", "factivo", "fprocesa",
                                             "fsalir"}));
}

TEST(FormTest, RegisteringANameAgainReplacesItsMethod) {
  TForm form;
  int first = 0;
  int second = 0;
  form.registerMethod("fgrabar", [&first] { ++first; });
  auto* grabar = new QPushButton(&form);
  form.bind(grabar, "fgrabar");
  form.registerMethod("fgrabar", [&second] { ++second; });
  grabar->click();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  form.registerCheck("fvalida", [] { return false; });
  EXPECT_FALSE(form.callCheck("fvalida"));
  form.registerCheck("fvalida", [] { return true; });
  EXPECT_TRUE(form.callCheck("fvalida"));
}

TEST(FormTest, UnknownNamesAndEventsAreRefused) {
  TForm form;
  form.registerMethod("fgrabar", [] {});
  auto* label = new TEdit(&form);
  auto* button = new QPushButton(&form);
  EXPECT_THROW(form.bind(button, "fgrabr"), std::invalid_argument);
  EXPECT_THROW(form.bind(label, "fgrabar", TForm::On::Click), std::invalid_argument); // an edit has no click
  EXPECT_THROW(form.bind(button, "fgrabar", TForm::On::Change), std::invalid_argument); // not checkable
  EXPECT_THROW(form.setLeaveCheck(label, std::string_view("fvalida")), std::invalid_argument);
  EXPECT_THROW(form.call("fgrabr"), std::out_of_range);
  EXPECT_THROW(form.callCheck("fvalida"), std::out_of_range);
  EXPECT_TRUE(form.hasMethod("fgrabar"));
  EXPECT_FALSE(form.hasCheck("fvalida"));
}
