#include "widgets/controlnames.h"

#include "widgets/headerbar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSet>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBox>

namespace widgets {

namespace {

// The letter "&" marks in a caption, lowered; none when it marks none.
QChar markedLetter(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    if (caption[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return caption[i + 1].toLower();
  }
  return {};
}

// A label's text as a name: without its marks, the blanks about it and the
// colon that leads into the field.
QString nameFrom(const QString& caption) {
  QString name = shownText(caption).trimmed();
  while (name.endsWith(QLatin1Char(':'))) name = name.chopped(1).trimmed();
  return name;
}

bool inside(const QWidget* w, const QWidget* outer) {
  for (const QWidget* up = w->parentWidget(); up; up = up->parentWidget())
    if (up == outer) return true;
  return false;
}

template <typename T> bool within(const QWidget* w, const QWidget* window) {
  for (const QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
    if (qobject_cast<const T*>(up)) return true;
  return false;
}

// The caption of a group box, tab page or tool-box page that `up` is.
QString holderCaption(const QWidget* up) {
  if (const auto* group = qobject_cast<const QGroupBox*>(up)) return nameFrom(group->title());
  if (const auto* pages = qobject_cast<const QStackedWidget*>(up->parentWidget()))
    if (const auto* tabs = qobject_cast<const QTabWidget*>(pages->parentWidget()))
      return nameFrom(tabs->tabText(tabs->indexOf(const_cast<QWidget*>(up))));
  for (const QWidget* box = up->parentWidget(); box; box = box->parentWidget())
    if (const auto* tools = qobject_cast<const QToolBox*>(box)) {
      const int page = tools->indexOf(const_cast<QWidget*>(up));
      return page >= 0 ? nameFrom(tools->itemText(page)) : QString();
    }
  return {};
}

// The caption of the nearest holder around `w` that holds no other control
// of its kind; empty when there is none.
QString soleHolderCaption(const QWidget* w, const QWidget* window, bool (*sameKind)(const QWidget*)) {
  for (const QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget()) {
    const QString caption = holderCaption(up);
    if (caption.isEmpty()) continue;
    int kind = 0;
    for (const QWidget* other : up->findChildren<const QWidget*>())
      if (sameKind(other)) ++kind;
    return kind == 1 ? caption : QString();
  }
  return {};
}

// A grid of one column is named by that column's heading.
QString onlyHeading(const QAbstractItemView* grid) {
  const QAbstractItemModel* model = grid->model();
  const auto* table = qobject_cast<const QTableView*>(grid);
  if (!model || !table) return {};
  QString only;
  int shown = 0;
  for (int c = 0; c < model->columnCount(); ++c) {
    if (table->isColumnHidden(c)) continue;
    ++shown;
    only = nameFrom(model->headerData(c, Qt::Horizontal).toString());
  }
  return shown == 1 ? only : QString();
}

// What the window says it is for: the heading of its header bar, else the
// first text of its status line.
QString windowHeading(const QWidget* window) {
  for (const HeaderBar* bar : window->findChildren<const HeaderBar*>())
    if (const QString title = nameFrom(bar->title()); !title.isEmpty()) return title;
  for (const QStatusBar* status : window->findChildren<const QStatusBar*>()) {
    if (const QString message = nameFrom(status->currentMessage()); !message.isEmpty()) return message;
    for (const QLabel* label : status->findChildren<const QLabel*>())
      if (const QString text = nameFrom(label->text()); !text.isEmpty()) return text;
  }
  return {};
}

} // namespace

QString shownText(const QString& caption) {
  QString shown;
  shown.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

bool isGrid(const QWidget* w) {
  // A header belongs to its grid, and a drop-down's list to its box.
  return qobject_cast<const QAbstractItemView*>(w) && !qobject_cast<const QHeaderView*>(w) &&
         !within<QComboBox>(w, nullptr);
}

bool isField(const QWidget* w) {
  if (qobject_cast<const QLineEdit*>(w)) return !within<QAbstractSpinBox>(w, nullptr) && !within<QComboBox>(w, nullptr);
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

void nameControls(QWidget* window) {
  for (const QLabel* label : window->findChildren<const QLabel*>()) {
    QWidget* buddy = label->buddy();
    if (buddy && buddy->accessibleName().isEmpty() && inside(buddy, window)) {
      const QString name = nameFrom(label->text());
      if (!name.isEmpty()) buddy->setAccessibleName(name);
    }
  }
  QList<QWidget*> unnamedGrids;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->accessibleName().isEmpty()) continue;
    if (isField(w)) {
      QString name;
      if (const auto* box = qobject_cast<const QAbstractButton*>(w)) name = nameFrom(box->text());
      if (name.isEmpty()) name = soleHolderCaption(w, window, isField);
      if (!name.isEmpty()) w->setAccessibleName(name);
    } else if (isGrid(w)) {
      QString name = soleHolderCaption(w, window, isGrid);
      if (name.isEmpty()) name = onlyHeading(static_cast<QAbstractItemView*>(w));
      if (name.isEmpty())
        unnamedGrids.append(w);
      else
        w->setAccessibleName(name);
    }
  }
  // The window's heading tells one grid from nothing; two it would not.
  if (unnamedGrids.size() == 1)
    if (const QString heading = windowHeading(window); !heading.isEmpty())
      unnamedGrids.front()->setAccessibleName(heading);
}

void giveMnemonics(QWidget* window) {
  QSet<QChar> taken;
  const auto take = [&taken](const QString& caption) {
    if (const QChar c = markedLetter(caption); !c.isNull()) taken.insert(c);
  };
  QList<QLabel*> naming;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
      take(label->text());
      if (label->buddy() && label->buddy()->focusPolicy() != Qt::NoFocus && inside(label->buddy(), window))
        naming.append(label);
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
      take(button->text());
    } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
      take(group->title());
    } else if (const auto* tabs = qobject_cast<const QTabWidget*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) take(tabs->tabText(i));
    }
  }
  for (QLabel* label : naming) {
    const QString text = label->text();
    // A label whose text shows an "&" would show it differently once marked;
    // one already marked keeps its letter.
    if (text.contains(QLatin1Char('&')) || label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
      continue;
    // The first free letter that starts a word, else any free letter.
    qsizetype chosen = -1;
    for (const bool wordStart : {true, false}) {
      for (qsizetype i = 0; i < text.size() && chosen < 0; ++i) {
        const QChar c = text[i];
        if (c.unicode() > 0x7f || !c.isLetter() || taken.contains(c.toLower())) continue;
        if (wordStart && i > 0 && text[i - 1].isLetterOrNumber()) continue;
        chosen = i;
      }
      if (chosen >= 0) break;
    }
    if (chosen < 0) continue;
    taken.insert(text[chosen].toLower());
    label->setText(text.left(chosen) + QLatin1Char('&') + text.mid(chosen));
  }
}

} // namespace widgets
