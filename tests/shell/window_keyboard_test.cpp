#include "registered_windows_fixture.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "organisation/windows/foredicionpersonal.h"
#include "platform/settings.h"
#include "schedules/schedule.h"
#include "schedules/windows/ehorarios.h"
#include "shell/operators.h"
#include "shell/session.h"
#include "shell/windows/menuvelmora.h"
#include "shell/windows/tingreso.h"
#include "support/scripted_test.h"
#include "support/work_folder.h"
#include "velmoralite/windows.h"
#include "widgets/headerbar.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

template <typename T> bool inside(const QWidget* w) {
  for (const QWidget* up = w->parentWidget(); up; up = up->parentWidget())
    if (qobject_cast<const T*>(up)) return true;
  return false;
}

// What a person fills in or ticks, as one field: a picker, not the text box
// inside it.
bool isInput(const QWidget* w) {
  if (qobject_cast<const QLineEdit*>(w)) return !inside<QAbstractSpinBox>(w) && !inside<QComboBox>(w);
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// A table or list a screen reader announces; its headings and a drop-down's
// list are part of something else.
bool isGrid(const QWidget* w) {
  return qobject_cast<const QAbstractItemView*>(w) && !qobject_cast<const QHeaderView*>(w) && !inside<QComboBox>(w);
}

std::string describe(const QWidget* w) {
  return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
}

// A label's text as it reads: no mnemonic mark, no blanks about it, no colon
// leading into its field.
QString reads(const QString& caption) {
  QString text = caption;
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  text = text.trimmed();
  while (text.endsWith(QLatin1Char(':'))) text = text.chopped(1).trimmed();
  return text;
}

void checkNames(const QWidget& window) {
  std::map<QString, int> gridNames;
  for (const QWidget* w : window.findChildren<const QWidget*>()) {
    if (isInput(w)) {
      EXPECT_FALSE(w->accessibleName().isEmpty()) << "unnamed field " << describe(w);
    } else if (isGrid(w)) {
      EXPECT_FALSE(w->accessibleName().isEmpty()) << "unnamed grid " << describe(w);
      ++gridNames[w->accessibleName()];
    }
  }
  // Two grids of one name cannot be told apart by ear.
  for (const auto& [name, grids] : gridNames) EXPECT_EQ(grids, 1) << "grids named \"" << name.toStdString() << "\"";
  // A label names its field; a field it leads a row of is named by it and its
  // column.
  for (const QLabel* label : window.findChildren<const QLabel*>()) {
    const QWidget* field = label->buddy();
    if (!field || !isInput(field)) continue;
    EXPECT_TRUE(field->accessibleName().startsWith(reads(label->text())))
        << describe(field) << " \"" << field->accessibleName().toStdString() << "\" by \""
        << label->text().toStdString() << "\"";
  }
  // A group's title names a field only when the group holds no other.
  for (const QGroupBox* group : window.findChildren<const QGroupBox*>()) {
    const QString title = reads(group->title());
    if (title.isEmpty()) continue;
    int named = 0;
    for (const QWidget* w : group->findChildren<const QWidget*>())
      if (isInput(w) && w->accessibleName() == title) ++named;
    EXPECT_LE(named, 1) << "fields named after the group \"" << title.toStdString() << "\"";
  }
}

// The window's keys: each header-bar item's own, told in its tooltip, and
// the mnemonics of the labels that name a field; no two alike.
void checkKeys(const QWidget& window) {
  std::map<QKeySequence, std::string> keys;
  const auto claim = [&keys](const QKeySequence& key, const std::string& what) {
    const auto [at, fresh] = keys.emplace(key, what);
    EXPECT_TRUE(fresh) << key.toString().toStdString() << " of " << what << " and of " << at->second;
  };
  for (const widgets::HeaderBar* bar : window.findChildren<const widgets::HeaderBar*>()) {
    for (int i = 0; i < bar->count(); ++i) {
      const std::string caption = bar->caption(i).toStdString();
      const QKeySequence key = bar->shortcut(i);
      const QString tip = bar->button(i)->toolTip();
      ASSERT_FALSE(key.isEmpty()) << caption;
      claim(key, caption);
      EXPECT_TRUE(tip.endsWith(key.toString(QKeySequence::NativeText))) << caption << ": " << tip.toStdString();
      EXPECT_EQ(tip.contains(QStringLiteral("Doble clic")), bar->trigger(i) == widgets::HeaderBar::Trigger::DoubleClick)
          << caption << ": " << tip.toStdString();
      EXPECT_TRUE(bar->button(i)->focusPolicy() & Qt::TabFocus) << caption;
    }
  }
  std::vector<const QLabel*> unmarked;
  for (const QLabel* label : window.findChildren<const QLabel*>()) {
    const QWidget* field = label->buddy();
    if (!field || field->focusPolicy() == Qt::NoFocus) continue;
    const QKeySequence mnemonic = QKeySequence::mnemonic(label->text());
    if (mnemonic.isEmpty())
      unmarked.push_back(label);
    else
      claim(mnemonic, "\"" + label->text().toStdString() + "\"");
  }
  // A label goes without one only when every letter of it is taken.
  for (const QLabel* label : unmarked) {
    for (const QChar c : reads(label->text())) {
      if (!c.isLetter() || c.unicode() >= 0x80) continue;
      EXPECT_TRUE(keys.count(QKeySequence(Qt::ALT | static_cast<Qt::Key>(c.toUpper().unicode()))))
          << "\"" << label->text().toStdString() << "\" could take " << QString(c).toStdString();
    }
  }
}

class WindowKeys : public RegisteredWindowsTest {
protected:
  void SetUp() override {
    RegisteredWindowsTest::SetUp();
    // And a schedule, so that no window opens an editor for a first one as
    // it does on an empty file.
    dbf::Table horario = dbf::Table::open(place_.path() / "horario", dbf::exclusive());
    schedules::Schedule day;
    day.code = "D1";
    day.general = {"08:00", "13:00", "14:00", "17:00"};
    day.week.fill(day.general);
    horario.append();
    schedules::writeSchedule(horario, day, true);
  }

  // Every window the menu opens by name, and those other windows open that
  // hold fields: the login, the schedule editor and the personnel editor.
  std::vector<std::pair<std::string, std::unique_ptr<QWidget>>> everyWindow() const {
    std::vector<std::pair<std::string, std::unique_ptr<QWidget>>> all;
    for (const std::string& name : shell::registeredWindows()) all.emplace_back(name, shell::opener(name)(nullptr));
    all.emplace_back("Tingreso", std::make_unique<shell::Tingreso>());
    all.emplace_back("Ehorarios", std::make_unique<schedules::Ehorarios>());
    auto editor = std::make_unique<organisation::Foredicionpersonal>();
    editor->lagregar = false;
    editor->cCodperson = QStringLiteral("00000001");
    all.emplace_back("Foredicionpersonal", std::move(editor));
    return all;
  }
};

TEST_F(WindowKeys, EveryFieldAndGridIsNamedAndEveryCommandHasAKeyOfItsOwn) {
  auto windows = everyWindow();
  ASSERT_GE(windows.size(), 36u);
  for (auto& [name, window] : windows) {
    SCOPED_TRACE(name);
    ASSERT_NE(window, nullptr);
    std::map<const QLabel*, QString> captions;
    for (const QLabel* label : window->findChildren<const QLabel*>())
      if (label->buddy()) captions[label] = label->text();
    window->show();
    // A mnemonic's mark shows as a line under its letter, nothing more.
    for (const auto& [label, caption] : captions) {
      QString shown = label->text();
      if (shown != caption) shown.remove(shown.indexOf(QLatin1Char('&')), 1);
      EXPECT_EQ(shown, caption);
    }
    checkNames(*window);
    checkKeys(*window);
    window->hide();
  }
}

} // namespace
