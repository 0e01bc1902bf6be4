#pragma once

class QGroupBox;
class QRadioButton;
class QWidget;

namespace capture {

// The "Intervalo Minimo en Minutos" choice that the clock download and the
// log imports share: five buttons from 5 to 1 minute, 5 chosen.
QGroupBox* makeIntervalChoice(QWidget* owner, QRadioButton*& o5m, QRadioButton*& o4m, QRadioButton*& o3m,
                              QRadioButton*& o2m, QRadioButton*& o1m);

// The chosen interval in seconds; 5 minutes unless a shorter one is chosen.
int chosenInterval(const QRadioButton* o4m, const QRadioButton* o3m, const QRadioButton* o2m, const QRadioButton* o1m);

} // namespace capture
