#pragma once

#include <QString>
#include <QStringView>

// Numbers shown through the display pictures of the windows
// ("9,999,999,999.999", "999999.99", "99999").
namespace platform {

// `value` laid out in `picture`: each '9' holds a digit, right-aligned and
// blank where the number has none; a ',' shows only between digits (a blank
// elsewhere); the first '.' is the decimal point, the value being rounded to
// the picture's decimals, halves away from zero; a '-' stands right before
// the first digit of a negative value. A value that does not fit (or is not
// a number) fills the picture's width with '*'. Other characters of the
// picture are shown as they are.
QString formatPicture(double value, QStringView picture);

} // namespace platform
