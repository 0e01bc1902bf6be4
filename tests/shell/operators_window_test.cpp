/*
 * Drives the operators window with clicks and keys, then checks both its widgets and the table
 * behind it. Steps are functions taking the window: small helpers build them, and run() carries
 * them out in order until a fatal failure. Every test on the fixture starts from a table with two
 * operators, under a key that the window finds in the environment. Answers to dialogs are queued
 * before the steps that raise them. Table checks go through a new store object, so they see what
 * was written and not what the window holds.
 */
#include "shell/operators.h"
#include "shell/windows/toperadores.h"

#include "dbf/table.h"
#include "platform/scripted.h"
#include "support/hide_deleted.h"
#include "support/scripted_test.h"
#include "support/scoped_env.h"
#include "support/work_folder.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/tedit.h"
#include "widgets/window_events.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using shell::TOperadores;
using widgettests::ClickPath;

namespace {

constexpr const char* kKey = "k3y!";
// The closing blank is part of the message and is compared as it stands.
const char* const kLastHolder = "Debe quedar al menos un operador con Manejo de Operadores ";

// The cipher key setting for one scope.
struct KeySetting {
  // The window is built without a key argument. This variable has to carry the same key that the
  // tests pass to the store, or the two would not read each other's records.
  ScopedEnv env;
  KeySetting() { env.set("VELMORA_CIPHER_KEY", kKey); }
};

// Turns permission numbers into positions: only({1, 6}) sets p[0] and p[5], and only({}) leaves
// all nine false. Numbers must lie between 1 and 9, as the index is not checked.
std::array<bool, 9> only(std::initializer_list<int> numbers) {
  std::array<bool, 9> p{};
  for (int n : numbers) p[static_cast<std::size_t>(n - 1)] = true;
  return p;
}

// Box i stands for permission i + 1, the same layout as Operator::permissions, so the two arrays
// can be compared directly.
std::array<bool, 9> boxes(const TOperadores& w) {
  std::array<bool, 9> p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = w.oPermisos[i]->isChecked();
  return p;
}

// Reads the text on display. The record number of a row is kept apart, under Qt::UserRole.
QString cell(const TOperadores& w, int row, int column) {
  return w.oBrowse->model()->index(row, column).data().toString();
}

// Compares the whole code, case included, and gives -1 when no row has it. The row holds only
// until the list is reloaded, so look it up again after a deletion.
int rowOf(const TOperadores& w, const QString& code) {
  for (int row = 0; row < w.oBrowse->model()->rowCount(); ++row)
    if (cell(w, row, 0) == code) return row;
  return -1;
}

// A working folder with the shipped administrator, the only holder of
// permission 2, and an operator "PEDRO" holding permissions 1 and 6.
class OperatorsWindowTest : public testsupport::ScriptedTest {
protected:
  KeySetting keySetting;
  testsupport::WorkFolder dir;
  // Hiding of deleted records starts switched off, so the first test can tell that building the
  // window switches it on.
  testsupport::HideDeleted hide{false};

  void SetUp() override {
    shell::createShippedOperators(dir.path(), kKey, "Secreto1");
    // The code is given in lower case but comes back as PEDRO, which is how the tests look for it
    // in the list.
    add("pedro", "PEDRO PEREZ", only({1, 6}), "pedro99");
  }

  // A new store object on each call keeps nothing from earlier calls, so changes made by the
  // window or by a test are read from the table.
  shell::Operators operators() const { return shell::Operators(dir.path(), kKey); }

  void add(const std::string& code, const std::string& name, std::array<bool, 9> permissions,
           const std::string& password) const {
    shell::Operator op;
    op.code = code;
    op.name = name;
    op.permissions = permissions;
    // A refusal is reported without ending the test, so steps that call this helper do not stop
    // run().
    const auto problem = operators().save(op, password);
    if (problem) ADD_FAILURE() << problem->text;
  }

  std::size_t count() const { return operators().list().size(); }
};

// What the person does in the window, as a step of a scripted sequence.
using Act = std::function<void(TOperadores&)>;

// Only the pointer is captured, so the caption must outlive the step; string literals do.
Act header(const char* caption) {
  return [caption](TOperadores& w) {
    // The button is found by its caption when the step runs, so the order of the header's items
    // does not matter here. A negative index means no such caption.
    const int item = w.oHeader->indexOf(QString::fromLatin1(caption));
    ASSERT_GE(item, 0) << caption;
    widgettests::click(w.oHeader->button(item), ClickPath::Window);
  };
}

// Replaces the focused field's text by typing.
Act type(const QString& text) {
  return [text](TOperadores&) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit*>(focus)) << "typing with the focus outside the fields";
    // Ctrl+A selects the old text, so the first typed character replaces it. Without it the new
    // text would be added to what the field holds.
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    widgettests::typeText(focus, text);
  };
}

Act key(Qt::Key k) {
  // The focus is looked up when the step runs, so the key goes wherever the steps before have left
  // it. Some widget must hold the focus by then.
  return [k](TOperadores&) { QTest::keyClick(QApplication::focusWidget(), k); };
}

// Takes a pointer to a member, which is resolved against the window only when the step runs. Steps
// can therefore be listed before any window exists, as RefusedSaves does.
template <class Widget>
Act clickOn(Widget* TOperadores::*control) {
  return [control](TOperadores& w) { widgettests::click(w.*control, ClickPath::Window); };
}

// A click on the box itself: a short caption leaves the middle of the row
// outside what the check box takes as a click.
Act box(int n) {
  return [n](TOperadores& w) {
    QCheckBox* b = w.oPermisos[static_cast<std::size_t>(n - 1)];
    // Half the height is used for both coordinates: a row 20 pixels high is clicked at (10, 10),
    // near its left end where the box is drawn. A click toggles, so the result depends on the
    // state before it.
    widgettests::clickAt(b, QPoint(b->height() / 2, b->height() / 2), ClickPath::Window);
  };
}

Act selectRow(const char* code) {
  return [code](TOperadores& w) {
    const int row = rowOf(w, QString::fromLatin1(code));
    ASSERT_GE(row, 0) << code;
    const QRect r = w.oBrowse->visualRect(w.oBrowse->model()->index(row, 1));
    // The click goes to the viewport, because visualRect gives its coordinates there and the view
    // takes its mouse events there.
    QTest::mouseClick(w.oBrowse->viewport(), Qt::LeftButton, {}, r.center());
    // Confirms that the click landed, so that later steps do not edit or delete another operator.
    ASSERT_EQ(w.oBrowse->currentIndex().row(), row);
  };
}

// A check placed between actions, not an action itself. It fails without being fatal, so the steps
// after it still run.
template <class Widget>
Act focusIn(Widget* TOperadores::*control) {
  return [control](TOperadores& w) { EXPECT_EQ(QApplication::focusWidget(), w.*control); };
}

void run(TOperadores& w, const std::vector<Act>& acts) {
  for (const Act& act : acts) {
    act(w);
    // An ASSERT_ inside a step returns only from that step, so the loop has to ask for itself. The
    // question covers the whole test so far: a fatal failure from before this call also ends the
    // loop, after its first step.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

} // namespace

TEST_F(OperatorsWindowTest, ListsTheOperatorsAndShowsTheFirstWithoutItsPassword) {
  TOperadores w;
  EXPECT_TRUE(dbf::hideDeleted());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Mantemiento Operadores"));

  const QAbstractItemModel& m = *w.oBrowse->model();
  ASSERT_EQ(m.rowCount(), 2);
  ASSERT_EQ(m.columnCount(), 3);
  EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Operador"));
  EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nombre"));
  EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Tipo"));
  // Rows in the index's order, each with its record number.
  const auto listed = operators().list();
  for (int row = 0; row < 2; ++row) {
    const auto& op = listed[static_cast<std::size_t>(row)];
    EXPECT_EQ(cell(w, row, 0).toStdString(), op.code);
    EXPECT_EQ(cell(w, row, 1).toStdString(), op.name);
    EXPECT_EQ(cell(w, row, 2), op.type == 'A' ? QStringLiteral("Administrador") : QStringLiteral("Operador"));
    // Each row carries its record number, which ties it to the table whatever the order of the
    // list.
    EXPECT_EQ(m.index(row, 0).data(Qt::UserRole).toUInt(), op.recno);
  }

  // The first row is shown, nothing editable, and no password anywhere.
  ASSERT_EQ(w.oBrowse->currentIndex().row(), 0);
  const auto first = listed[0];
  EXPECT_EQ(w.oCodigo->text().toStdString(), first.code);
  EXPECT_EQ(w.oNombre->text().toStdString(), first.name);
  EXPECT_EQ(w.oTipo->currentText(), first.type == 'A' ? QStringLiteral("ADMINISTRADOR") : QStringLiteral("OPERADOR"));
  EXPECT_EQ(boxes(w), first.permissions);
  EXPECT_TRUE(w.oClave->text().isEmpty());
  EXPECT_TRUE(w.oReclave->text().isEmpty());
  const auto disabled = testing::Pointee(testing::Property("isEnabled", &QWidget::isEnabled, false));
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_THAT((std::vector<QWidget*>{w.oCodigo, w.oTipo, w.oNombre, w.oClave, w.oReclave}), testing::Each(disabled));
  EXPECT_THAT(w.oPermisos, testing::Each(disabled));
  // The window is not on screen yet, so isVisible would be false for every control. isHidden tells
  // whether the button itself has been hidden.
  EXPECT_TRUE(w.oGrabar->isHidden());
  EXPECT_TRUE(w.oSalir->isHidden());
  EXPECT_FALSE(w.lagregar);

  // What the person sees around the list.
  EXPECT_EQ(w.oArchivo->title(), QStringLiteral("Archivo"));
  QStringList entries;
  for (QAction* a : w.oArchivo->actions()) entries << a->text();
  EXPECT_EQ(entries, QStringList({"Agregar", "Modificar", "Eliminar", "Reorganizar"}));
  EXPECT_FALSE(w.oReorganizar->isEnabled());
  EXPECT_EQ(w.oMenu->actions().last()->text(), QStringLiteral("Finalizar"));
  QStringList items;
  for (int i = 0; i < w.oHeader->count(); ++i) items << w.oHeader->caption(i);
  EXPECT_EQ(items, QStringList({"Agregar", "Editar", "Anular", "Salir"}));
  EXPECT_EQ(w.oStatusText->text(), QStringLiteral("Mantenimiento de las Opciones de generacion de operadores"));
  EXPECT_EQ(w.oDatos->title(), QStringLiteral("Datos de Operador de Sistema "));
  EXPECT_EQ(w.oOpciones->title(), QStringLiteral("Opciones de uso de los Operadores del Sistema"));
  // Position 1 is permission 2, the one that at least one operator has to keep.
  EXPECT_EQ(w.oPermisos[1]->text(), QStringLiteral("Manejo de Operadores"));
  EXPECT_EQ(w.oPermisos[6]->text(), QStringLiteral("Manejo de Personal  Completo"));
  // Each "!" takes one character and turns it into a capital, so a code typed as "maria" becomes
  // MARIA and ends at 8 characters.
  EXPECT_EQ(w.oCodigo->picture(), QString(8, QLatin1Char('!')));
  EXPECT_EQ(w.oNombre->picture(), QString(23, QLatin1Char('!')));
  for (QLineEdit* p : {static_cast<QLineEdit*>(w.oClave), static_cast<QLineEdit*>(w.oReclave)}) {
    EXPECT_EQ(p->echoMode(), QLineEdit::Password);
    // The masking character belongs to the style and not to the field, so the style is asked for
    // it.
    EXPECT_EQ(p->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, p), '*');
  }

  // Another row shows that operator.
  ASSERT_TRUE(widgettests::showActive(w));
  run(w, {selectRow("PEDRO")});
  EXPECT_EQ(w.oCodigo->text(), QStringLiteral("PEDRO"));
  EXPECT_EQ(w.oTipo->currentText(), QStringLiteral("OPERADOR"));
  EXPECT_EQ(boxes(w), only({1, 6}));
}

TEST_F(OperatorsWindowTest, AnOperatorAddedThroughTheWindowLogsIn) {
  TOperadores w;
  // The window must be shown and active before the steps run, since they depend on keyboard focus
  // and on where the widgets lie.
  ASSERT_TRUE(widgettests::showActive(w));
  run(w, {header("Agregar")});
  EXPECT_TRUE(w.lagregar);
  EXPECT_TRUE(w.oCodigo->isEnabled());
  EXPECT_TRUE(w.oCodigo->text().isEmpty());
  EXPECT_TRUE(w.oGrabar->isVisible());
  // An addition starts with all nine boxes clear, whatever the row shown before had.
  EXPECT_EQ(boxes(w), only({}));

  // Tab goes from code to type, name, password, retype and Grabar. Up and then Down ends on
  // OPERADOR by a real change from either starting entry: from ADMINISTRADOR, Up does nothing and
  // Down changes it; from OPERADOR, both do.
  run(w, {focusIn(&TOperadores::oCodigo), type("maria"), key(Qt::Key_Tab), focusIn(&TOperadores::oTipo),
          key(Qt::Key_Up), key(Qt::Key_Down), key(Qt::Key_Tab), type("Maria Lopez"), key(Qt::Key_Tab), type("m1 clave"),
          key(Qt::Key_Tab), type("m1 clave"), key(Qt::Key_Tab), focusIn(&TOperadores::oGrabar), box(4),
          clickOn(&TOperadores::oGrabar)});

  const auto maria = operators().find("MARIA");
  ASSERT_TRUE(maria);
  EXPECT_EQ(maria->name, "MARIA LOPEZ");
  EXPECT_EQ(maria->type, 'O');
  // The change to OPERADOR ticked all nine boxes, and the click on box 4 cleared that one, which
  // leaves eight.
  EXPECT_EQ(maria->permissions, only({1, 2, 3, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(operators().checkPassword("MARIA", "m1 clave"));
  // One character short is refused, so the blank and everything after it were stored as part of
  // the password.
  EXPECT_FALSE(operators().checkPassword("MARIA", "m1 clav"));

  ASSERT_EQ(w.oBrowse->model()->rowCount(), 3);
  EXPECT_EQ(cell(w, 2, 0), QStringLiteral("MARIA"));
  EXPECT_EQ(cell(w, 2, 1), QStringLiteral("MARIA LOPEZ"));
  // A row written by a save shows the type in capitals, as the type list has it, whereas a newly
  // loaded list shows "Operador".
  EXPECT_EQ(cell(w, 2, 2), QStringLiteral("OPERADOR"));
  EXPECT_EQ(w.oBrowse->model()->index(2, 0).data(Qt::UserRole).toUInt(), maria->recno);
  EXPECT_TRUE(w.oGrabar->isHidden());
}

TEST_F(OperatorsWindowTest, RefusedSaves) {
  struct Sequence {
    const char* name;
    std::vector<Act> acts;
    std::vector<std::pair<QString, QString>> dialogs; // text, title
    std::size_t operators;                            // in the table afterwards
  };
  // Writes to the table behind the window's back, in the middle of a sequence, as a second
  // workstation would.
  const auto otherStationAdds = [this](const char* code) {
    return [this, code](TOperadores&) { add(code, "OTRO PUESTO", only({1}), "otra"); };
  };
  // Runs as the last step, with the window still open, to show that the refused save left the
  // table as it was.
  const auto adminStillHolds2 = [this](TOperadores&) { EXPECT_TRUE(operators().find("ADMIN")->permissions[1]); };
  // The dialogs are listed in the order they appear. Unequal passwords are reported twice, once on
  // Tab out of the retype and once on the click on Grabar, which also leaves that field. In the
  // next sequence both fields first hold "uno", then the password becomes "dos", so only Grabar
  // can notice. NUEVO is free when its field is left and taken by the time of saving.
  const Sequence sequences[] = {
      {"adding needs a password",
       {header("Agregar"), type("nuevo"), key(Qt::Key_Tab), key(Qt::Key_Tab), type("NUEVO"),
        clickOn(&TOperadores::oGrabar)},
       {{QStringLiteral("Debe ingresar la clave del operador "), QStringLiteral("Aviso ")}},
       2},
      {"a blank code saves nothing, silently",
       {header("Agregar"), key(Qt::Key_Tab), key(Qt::Key_Tab), type("SIN CODIGO"), key(Qt::Key_Tab), type("x"),
        key(Qt::Key_Tab), type("x"), clickOn(&TOperadores::oGrabar)},
       {},
       2},
      {"an existing code is refused on leaving the field, which keeps the focus",
       {header("Agregar"), type("pedro"), key(Qt::Key_Tab), focusIn(&TOperadores::oCodigo)},
       {{QStringLiteral("Operador Existente "), QStringLiteral("Aviso ")}},
       2},
      {"different passwords are refused on leaving the retype, which keeps the focus",
       {header("Agregar"), type("nuevo"), clickOn(&TOperadores::oClave), type("uno"), key(Qt::Key_Tab), type("dos"),
        key(Qt::Key_Tab), focusIn(&TOperadores::oReclave), clickOn(&TOperadores::oGrabar),
        focusIn(&TOperadores::oReclave)},
       {{QStringLiteral("Las Claves deben ser iguales"), QStringLiteral("Aviso")},
        {QStringLiteral("Las Claves deben ser iguales"), QStringLiteral("Aviso")}},
       2},
      {"Grabar checks the retype again",
       {header("Agregar"), type("nuevo"), clickOn(&TOperadores::oClave), type("uno"), key(Qt::Key_Tab), type("uno"),
        key(Qt::Key_Tab), clickOn(&TOperadores::oClave), type("dos"), clickOn(&TOperadores::oGrabar)},
       {{QStringLiteral("Las Claves deben ser iguales"), QStringLiteral("Aviso")}},
       2},
      {"Grabar checks the code again",
       {header("Agregar"), type("nuevo"), key(Qt::Key_Tab), otherStationAdds("NUEVO"), clickOn(&TOperadores::oClave),
        type("uno"), key(Qt::Key_Tab), type("uno"), clickOn(&TOperadores::oGrabar)},
       {{QStringLiteral("Operador Existente "), QStringLiteral("Aviso ")}},
       3},
      {"the last holder of permission 2 keeps it",
       {selectRow("ADMIN"), header("Editar"), box(2), clickOn(&TOperadores::oGrabar), adminStillHolds2},
       {{QString::fromLatin1(kLastHolder), QStringLiteral("Aviso ")}},
       2},
  };
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    // Each sequence starts from the same two operators.
    shell::createShippedOperators(dir.path(), kKey, "Secreto1");
    // With the table created anew just above, PEDRO has to be added again, and a NUEVO left by an
    // earlier sequence is gone.
    add("pedro", "PEDRO PEREZ", only({1, 6}), "pedro99");
    // Each sequence has its own script, so an answer left over from one cannot serve the next.
    platform::ScriptedServices answers;
    for (const auto& [text, title] : s.dialogs) answers.dialogs().expectInformation(text, title);

    // Declared inside the loop, so the window is destroyed before the next pass creates the table
    // again.
    TOperadores w;
    ASSERT_TRUE(widgettests::showActive(w));
    const int rows = w.oBrowse->model()->rowCount();
    run(w, s.acts);

    EXPECT_EQ(count(), s.operators);
    // The list stays as it was when the window opened. When the other station adds NUEVO the table
    // ends with 3 operators, while the list still has 2 rows.
    EXPECT_EQ(w.oBrowse->model()->rowCount(), rows);
    EXPECT_TRUE(w.oGrabar->isVisible()); // still editing
    testsupport::expectScriptFollowed(answers.dialogs());
  }
}

TEST_F(OperatorsWindowTest, TheTypeListPresetsTheNineBoxes) {
  TOperadores w;
  ASSERT_TRUE(widgettests::showActive(w));
  // An add keeps the type the list showed; the first entry is a change only
  // from the second.
  run(w, {header("Agregar"), key(Qt::Key_Tab), focusIn(&TOperadores::oTipo), key(Qt::Key_Down)});
  // Down ends on OPERADOR from either entry, so the steps that follow have a known start.
  ASSERT_EQ(w.oTipo->currentText(), QStringLiteral("OPERADOR"));
  // Going up and back down makes OPERADOR a real change, and only a change presets the boxes.
  run(w, {key(Qt::Key_Up), key(Qt::Key_Down)});
  EXPECT_EQ(boxes(w), only({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  run(w, {key(Qt::Key_Up)});
  EXPECT_EQ(w.oTipo->currentText(), QStringLiteral("ADMINISTRADOR"));
  // The presets may surprise: choosing ADMINISTRADOR clears all nine boxes, while OPERADOR ticks
  // them.
  EXPECT_EQ(boxes(w), only({}));
  // Each box may be changed after the preset.
  run(w, {key(Qt::Key_Down), box(9)});
  // The preset ticked box 9, so the click clears it and leaves 1 to 8.
  EXPECT_EQ(boxes(w), only({1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(OperatorsWindowTest, EditingWithoutTouchingThePasswordsKeepsTheLogin) {
  TOperadores w;
  ASSERT_TRUE(widgettests::showActive(w));
  // Kept from before the edit, to show afterwards that the save changed this record and did not
  // add another.
  const std::uint32_t recno = operators().find("PEDRO")->recno;
  run(w, {selectRow("PEDRO")});
  EXPECT_EQ(boxes(w), only({1, 6}));
  // Another station gives him permission 7 meanwhile: the edit starts from
  // the record as it is now.
  auto changed = *operators().find("PEDRO");
  changed.permissions = only({1, 6, 7});
  // The empty password leaves the stored one alone, so only the permissions change here.
  ASSERT_FALSE(operators().save(changed, ""));
  run(w, {header("Editar")});
  EXPECT_FALSE(w.lagregar);
  EXPECT_FALSE(w.oCodigo->isEnabled());
  EXPECT_TRUE(w.oNombre->isEnabled());
  EXPECT_TRUE(w.oClave->text().isEmpty());
  EXPECT_TRUE(w.oReclave->text().isEmpty());
  // Box 7 appears only because Editar reads the record again. With the boxes shown earlier, saving
  // would take the new permission away.
  EXPECT_EQ(boxes(w), only({1, 6, 7}));

  // The code is locked during an edit, so the focus starts on the name. The click on box 3 adds it
  // to 1, 6 and 7.
  run(w, {focusIn(&TOperadores::oNombre), type("pedro pablo perez"), box(3), clickOn(&TOperadores::oGrabar)});
  auto pedro = operators().find("PEDRO");
  ASSERT_TRUE(pedro);
  EXPECT_EQ(pedro->recno, recno);
  EXPECT_EQ(pedro->name, "PEDRO PABLO PEREZ");
  EXPECT_EQ(pedro->permissions, only({1, 3, 6, 7}));
  // Both password fields were left empty, which means no change and not an empty password.
  EXPECT_TRUE(operators().checkPassword("PEDRO", "pedro99"));
  const int row = rowOf(w, QStringLiteral("PEDRO"));
  EXPECT_EQ(cell(w, row, 1), QStringLiteral("PEDRO PABLO PEREZ"));
  EXPECT_EQ(cell(w, row, 2), QStringLiteral("OPERADOR"));
  EXPECT_EQ(w.oBrowse->model()->rowCount(), 2);
  EXPECT_TRUE(w.oGrabar->isHidden());

  // A password typed in both fields replaces the stored one.
  run(w, {header("Editar"), clickOn(&TOperadores::oClave), type("nueva"), key(Qt::Key_Tab), type("nueva"),
          clickOn(&TOperadores::oGrabar)});
  EXPECT_TRUE(operators().checkPassword("PEDRO", "nueva"));
  EXPECT_FALSE(operators().checkPassword("PEDRO", "pedro99"));
  EXPECT_EQ(count(), 2u);
}

TEST_F(OperatorsWindowTest, DeletingPacksTheTableAndReloadsTheList) {
  add("maria", "MARIA LOPEZ", only({2}), "m1");
  TOperadores w;
  ASSERT_TRUE(widgettests::showActive(w));

  // First the answer is No: the table and the list keep their three operators, and PEDRO stays
  // selected for the second attempt.
  scripted.dialogs().answerQuestion(false, QStringLiteral("Esta seguro de Anular el Usuario"));
  run(w, {selectRow("PEDRO"), header("Anular")});
  EXPECT_EQ(count(), 3u);
  EXPECT_EQ(w.oBrowse->model()->rowCount(), 3);

  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Anular el Usuario"));
  w.oEliminar->trigger(); // the menu's "Eliminar" does as the header's "Anular"
  EXPECT_THAT(
      scripted.dialogs().shown(),
      testing::Each(testing::Field("title", &platform::ScriptedDialogs::Shown::title, QStringLiteral("Confirme "))));

  EXPECT_FALSE(operators().find("PEDRO"));
  // The count in a table's header includes records merely marked as deleted, so 2 shows that the
  // record has left the file.
  EXPECT_EQ(dbf::Table::readHeader(dir / "voperado.dbf").recordCount, 2u); // packed
  ASSERT_EQ(w.oBrowse->model()->rowCount(), 2);
  EXPECT_EQ(rowOf(w, QStringLiteral("PEDRO")), -1);
  // The selection returns to the first row and the fields follow it, so they no longer show the
  // deleted operator.
  EXPECT_EQ(w.oBrowse->currentIndex().row(), 0);
  EXPECT_EQ(w.oCodigo->text(), cell(w, 0, 0));
  const auto listed = operators().list();
  // Packing moves later records up: with PEDRO's record 2 gone, MARIA's goes from 3 to 2. Rows
  // have to carry the new numbers, or the next edit would reach another record.
  EXPECT_EQ(w.oBrowse->model()->index(0, 0).data(Qt::UserRole).toUInt(), listed[0].recno);
}

TEST_F(OperatorsWindowTest, TheLastHolderOfPermission2CannotBeDeleted) {
  TOperadores w;
  ASSERT_TRUE(widgettests::showActive(w));
  // The refusal comes after the person has confirmed, so the question is queued first and the
  // message second.
  scripted.dialogs().answerQuestion(true, QStringLiteral("Esta seguro de Anular el Usuario"));
  scripted.dialogs().expectInformation(QString::fromLatin1(kLastHolder), QStringLiteral("Aviso "));
  run(w, {selectRow("ADMIN"), header("Anular")});
  EXPECT_TRUE(operators().find("ADMIN"));
  EXPECT_EQ(count(), 2u);
  EXPECT_EQ(w.oBrowse->model()->rowCount(), 2);
}

TEST_F(OperatorsWindowTest, AnEmptyTableStartsAnAdd) {
  // Replaces the table made by SetUp with one that has the same fields and no records.
  dbf::Table::create(dir / "voperado.dbf", shell::operatorFields());
  TOperadores w;
  EXPECT_EQ(w.oBrowse->model()->rowCount(), 0);
  // With no row to show, the window goes straight into an addition, its fields enabled and Grabar
  // not hidden.
  EXPECT_TRUE(w.lagregar);
  EXPECT_TRUE(w.oCodigo->isEnabled());
  EXPECT_FALSE(w.oGrabar->isHidden());
  // Nothing to edit or delete.
  run(w, {[](TOperadores& win) { win.oModificar->trigger(); }, [](TOperadores& win) { win.oEliminar->trigger(); }});
  // Neither menu action takes the window out of the addition it started with.
  EXPECT_TRUE(w.lagregar);
}

TEST_F(OperatorsWindowTest, FinalizarAndSalirCloseTheWindowTheMainWindowOpens) {
  for (bool fromMenu : {true, false}) {
    SCOPED_TRACE(fromMenu ? "Finalizar" : "Salir");
    auto window = shell::makeTOperadores(nullptr);
    // A borrowed pointer, valid only while window holds the object. The cast gives null if the
    // factory returns another kind of window.
    auto* w = qobject_cast<TOperadores*>(window.get());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(widgettests::showActive(*w));
    if (fromMenu)
      w->oFinalizar->trigger();
    else
      run(*w, {header("Salir")});
    // Closing only hides the window. The object still belongs to window, so it can be asked here
    // and goes at the end of the pass.
    EXPECT_FALSE(w->isVisible());
  }
}
