#pragma once

#include <QString>

class QWidget;

namespace widgets {

// What a caption shows: its text without the marks of a mnemonic ("&C" shows
// "C", "&&" shows "&").
QString shownText(const QString& caption);

// Whether the widget is one of the fields a person fills in or ticks (the
// outer widget of a picker, never the text box inside it), or a grid.
bool isField(const QWidget* w);
bool isGrid(const QWidget* w);

// Gives the window's fields and grids the names a screen reader announces,
// where the window has not named them itself: a field is named by the label
// whose buddy it is, a check box by its own text, and a field or grid with
// neither by the group box or page that holds it alone; a grid of one column
// by its heading; and the one grid left, if only one is, by the window's
// heading (its header bar's, else its status line's first text). The
// window's own texts are kept as they are.
void nameControls(QWidget* window);

// Underlines a letter of each label that names a field (Alt and that letter
// then put the focus in the field), choosing for each label a letter no
// other caption of the window uses; a label whose text could not take the
// mark without showing otherwise, or whose letters are all taken, is left
// without one. What the labels show does not change.
void giveMnemonics(QWidget* window);

} // namespace widgets
