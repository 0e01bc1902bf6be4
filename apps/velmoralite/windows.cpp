#include "velmoralite/windows.h"

#include "shell/windows/menuvelmora.h"
#include "shell/windows/toperadores.h"

namespace program {

void registerProgramWindows() {
  shell::registerWindow("TOperadores", shell::makeTOperadores);
}

} // namespace program
