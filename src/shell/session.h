#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

// The program-wide variables, created once at start with these values and
// read or set by the windows by these names.
namespace shell {

struct Session {
  bool LAGREGAR = true;
  std::string COPERADOR;      // code of the operator whose password was checked
  std::string CCODIGO;
  std::string CDIRL = " ";    // the working folder taken at login
  std::string CVERSION;       // kVersionCaption once the main window is created
  bool LINGRESO = false;      // the login was accepted
  bool LAGREGADO = false;
  std::string CEXPORT = "C:\\velmora\\export";
  std::string CIP = " ";      // address of the clock slot read last
  bool LET = true;            // that slot is reached over the network
};

Session& session();

// The program's version: its file version, and what every caption shows
// after the program's name.
inline constexpr std::string_view kProgramVersion = "2.0.0.19";

namespace detail {
inline constexpr std::string_view kCaptionName = "Velmora ";
inline constexpr auto kCaptionText = [] {
  std::array<char, kCaptionName.size() + kProgramVersion.size() + 2> text{};
  auto out = std::copy(kCaptionName.begin(), kCaptionName.end(), text.begin());
  out = std::copy(kProgramVersion.begin(), kProgramVersion.end(), out);
  *out = ' '; // the captions have always carried a blank after the number
  return text;
}();
} // namespace detail

inline constexpr const char* kVersionCaption = detail::kCaptionText.data();

} // namespace shell
