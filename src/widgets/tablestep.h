#pragma once

#include <QString>

#include <functional>

namespace widgets {

// Runs one step of a window's action that opens or locks a table. When
// another station holds a table the step needs, the action stops there:
// the operator gets the "Aviso " naming the table, nothing goes to the error
// log or the error dialog (that is how a busy table is met, not a failure of
// the program), and the answer is false. Any other failure goes on to the
// caller. The table is named as given, or, with no name, after the file the
// refusal came from.
bool tableStep(const std::function<void()>& step, const QString& table = {});

} // namespace widgets
