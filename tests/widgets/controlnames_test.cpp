/*
 * Tests how a form gives its controls Alt letters and accessible names. Showing the form triggers
 * both passes, so the cases build a window, show it and read back the label texts and the names.
 * They then run giveMnemonics or nameControls by hand, for a control added later or a name set
 * since. The last case sends Alt keystrokes to see that a mnemonic obeys the leave check of the
 * field it starts from.
 */
#include "widgets/controlnames.h"
#include "widgets/form.h"
#include "widgets/tedit.h"

#include "window_events.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace widgets;

namespace {

// Two labelled fields, a check box and a button of the window's own mnemonic.
struct Fields {
  TForm form;
  QLabel* codeLabel = new QLabel(QStringLiteral("Codigo"), &form);
  TEdit* code = new TEdit(&form);
  QLabel* passwordLabel = new QLabel(QStringLiteral("Contraseña "), &form);
  TEdit* password = new TEdit(&form);
  QLabel* andLabel = new QLabel(QStringLiteral("Ingresos & Salidas"), &form);
  TEdit* both = new TEdit(&form);
  QCheckBox* active = new QCheckBox(QStringLiteral("Activo"), &form);
  QPushButton* save = new QPushButton(QStringLiteral("&Grabar"), &form);

  Fields() {
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w :
         std::initializer_list<QWidget*>{codeLabel, code, passwordLabel, password, andLabel, both, active, save})
      layout->addWidget(w);
    // The buddy link is what lets a label's Alt letter move the focus to its field, and the naming
    // cases expect the field to take its name from that same label.
    codeLabel->setBuddy(code);
    passwordLabel->setBuddy(password);
    andLabel->setBuddy(both);
  }
};

} // namespace

TEST(ControlNames, ShownTextDropsTheMarksOnly) {
  EXPECT_EQ(shownText(QStringLiteral("&Codigo")), QStringLiteral("Codigo"));
  EXPECT_EQ(shownText(QStringLiteral("C&ontraseña ")), QStringLiteral("Contraseña "));
  EXPECT_EQ(shownText(QStringLiteral("A && B")), QStringLiteral("A & B"));
}

TEST(ControlNames, EachLabelTakesAFreeLetterAndShowsWhatItShowedBefore) {
  Fields f;
  f.form.show();
  // A word's first letter where it is free; "C" is taken, so the next free one.
  EXPECT_EQ(f.codeLabel->text(), QStringLiteral("&Codigo"));
  EXPECT_EQ(f.passwordLabel->text(), QStringLiteral("C&ontraseña "));
  // An "&" of its own would show otherwise once marked.
  EXPECT_EQ(f.andLabel->text(), QStringLiteral("Ingresos & Salidas"));
  // A second showing marks nothing more.
  f.form.hide();
  f.form.show();
  EXPECT_EQ(f.codeLabel->text(), QStringLiteral("&Codigo"));

  // The button's letter is not given again.
  QLabel* other = new QLabel(QStringLiteral("Grupo"), &f.form);
  other->setBuddy(new TEdit(&f.form));
  // The label came after the form was shown, so the pass is run by hand. G belongs to "&Grabar",
  // which leaves "r" as the first free letter of "Grupo".
  giveMnemonics(&f.form);
  EXPECT_EQ(other->text(), QStringLiteral("G&rupo"));
}

TEST(ControlNames, FieldsAreNamedByTheirLabelsWithoutMarksBlanksOrColon) {
  Fields f;
  // Set before the show, because the names are taken then; the colon and the blank before it must
  // both go.
  f.codeLabel->setText(QStringLiteral("Codigo :"));
  f.form.show();
  EXPECT_EQ(f.code->accessibleName(), QStringLiteral("Codigo"));
  EXPECT_EQ(f.password->accessibleName(), QStringLiteral("Contraseña"));
  EXPECT_EQ(f.active->accessibleName(), QStringLiteral("Activo"));
  // A name the window gave stays.
  f.password->setAccessibleName(QStringLiteral("Clave"));
  nameControls(&f.form);
  EXPECT_EQ(f.password->accessibleName(), QStringLiteral("Clave"));
}

TEST(ControlNames, AGroupNamesOnlyTheFieldItHoldsAlone) {
  TForm form;
  auto* layout = new QVBoxLayout(&form);
  auto* alone = new QGroupBox(QStringLiteral("Fecha"), &form);
  auto* date = new TEdit(alone);
  (new QVBoxLayout(alone))->addWidget(date);
  auto* shared = new QGroupBox(QStringLiteral("Datos"), &form);
  // Two fields under one title could not be told apart by it, so both must stay unnamed.
  auto* first = new TEdit(shared);
  auto* second = new TEdit(shared);
  auto* sharedLayout = new QVBoxLayout(shared);
  sharedLayout->addWidget(first);
  sharedLayout->addWidget(second);
  layout->addWidget(alone);
  layout->addWidget(shared);
  form.show();
  EXPECT_EQ(date->accessibleName(), QStringLiteral("Fecha"));
  EXPECT_TRUE(first->accessibleName().isEmpty());
  EXPECT_TRUE(second->accessibleName().isEmpty());
}

TEST(ControlNames, AMnemonicLeavesTheFieldOnlyWhenItsCheckAllows) {
  Fields f;
  bool allow = false;
  int checks = 0;
  setLeaveCheck(f.code, [&] {
    ++checks;
    return allow;
  });
  // The window has to be active, or Qt neither reports a focus widget nor delivers the Alt
  // shortcut.
  ASSERT_TRUE(widgettests::showActive(f.form));
  f.code->setFocus();
  // Alt+O is the letter of "C&ontraseña ". The check runs once and refuses, so the focus stays in
  // the code field.
  QTest::keyClick(f.code, Qt::Key_O, Qt::AltModifier);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(QApplication::focusWidget(), f.code);
  allow = true;
  QTest::keyClick(f.code, Qt::Key_O, Qt::AltModifier);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(QApplication::focusWidget(), f.password);
}
