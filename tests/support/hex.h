#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// Bytes as lower-case hex digits and back: how the peer scripts pass field
// values and keys, so that no encoding stands between them and the test.
std::string hex(std::string_view bytes);
std::string unhex(std::string_view text); // throws std::runtime_error on bad input

} // namespace testsupport
