#pragma once

#include <array>
#include <string_view>

// How many marks a day holds: the control-punch review's daily view and the
// control-mark listing count a shift-day's marks the same way.
namespace capture {

// The number of the eight marks that are not empty, 0 to 8. A mark of
// blanks alone (as a stored text field of no time is) is empty.
int FNUMERA(std::string_view m1, std::string_view m2, std::string_view m3, std::string_view m4,
            std::string_view m5, std::string_view m6, std::string_view m7, std::string_view m8);

// The same over a row's eight marks at hand.
int FNUMERA(const std::array<std::string_view, 8>& marks);

} // namespace capture
