/*
 * Builds the box of five interval buttons and turns the checked one into seconds; the pointers
 * handed back by the first function are what the second one reads.
 */
#include "capture/windows/intervalchoice.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

namespace capture {

QGroupBox* makeIntervalChoice(QWidget* owner, QRadioButton*& o5m, QRadioButton*& o4m, QRadioButton*& o3m,
                              QRadioButton*& o2m, QRadioButton*& o1m) {
  auto* box = new QGroupBox(QStringLiteral("Intervalo Minimo en Minutos"), owner);
  auto* layout = new QHBoxLayout(box);
  o5m = new QRadioButton(QStringLiteral("5 Min."), box);
  o4m = new QRadioButton(QStringLiteral("4 Min"), box);
  o3m = new QRadioButton(QStringLiteral("3 Min"), box);
  o2m = new QRadioButton(QStringLiteral("2 Min"), box);
  o1m = new QRadioButton(QStringLiteral("1 Min"), box);
  for (QRadioButton* b : {o5m, o4m, o3m, o2m, o1m}) layout->addWidget(b);
  // The buttons share one parent, so Qt keeps them exclusive: checking another one clears this.
  o5m->setChecked(true);
  return box;
}

// The 5 minute button is not asked for: with none of the others checked the answer is 300, while
// "3 Min" gives 3 * 60 = 180.
int chosenInterval(const QRadioButton* o4m, const QRadioButton* o3m, const QRadioButton* o2m, const QRadioButton* o1m) {
  if (o4m->isChecked()) return 240;
  if (o3m->isChecked()) return 180;
  if (o2m->isChecked()) return 120;
  if (o1m->isChecked()) return 60;
  return 300;
}

} // namespace capture
