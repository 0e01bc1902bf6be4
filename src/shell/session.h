#pragma once

#include <string>

// The program-wide variables, created once at start with these values and
// read or set by the windows by these names.
namespace shell {

struct Session {
  bool LAGREGAR = true;
  std::string COPERADOR;      // code of the operator whose password was checked
  std::string CCODIGO;
  std::string CDIRL = " ";    // the working folder taken at login
  std::string CVERSION;       // "Velmora 2.0.0.19 " once the main window is created
  bool LINGRESO = false;      // the login was accepted
  bool LAGREGADO = false;
  std::string CEXPORT = "C:\\velmora\\export";
  std::string CIP = " ";      // address of the clock slot read last
  bool LET = true;            // that slot is reached over the network
};

Session& session();

inline constexpr const char* kVersionCaption = "Velmora 2.0.0.19 ";

} // namespace shell
