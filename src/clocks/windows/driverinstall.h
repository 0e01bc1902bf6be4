#pragma once

namespace shell {
class Menuvelmora;
}

namespace clocks {

// The driver installation, run by the main window on its panel `oPanta`
// ("Carga de drivers Dispositivos "): after a yes, the clock component's
// nine files go from the working folder's "driver" folder into the system
// folder, with the panel's progress bar, and the registration tool is
// started for the component without waiting for it. A file that cannot be
// copied stops the installation before the registration, and an "Aviso "
// names it.
void fregistrardriver(shell::Menuvelmora& window);

} // namespace clocks
