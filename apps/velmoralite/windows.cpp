#include "velmoralite/windows.h"

#include "datastore/windows/factualizardatos.h"
#include "datastore/windows/tindexarchivos.h"
#include "schedules/windows/tajhorario.h"
#include "schedules/windows/thorario.h"
#include "schedules/windows/ttareos.h"
#include "shell/windows/menuvelmora.h"
#include "shell/windows/toperadores.h"

namespace program {

void registerProgramWindows() {
  shell::registerWindow("TOperadores", shell::makeTOperadores);
  shell::registerWindow("factualizardatos", datastore::makeFactualizardatos);
  shell::registerWindow("TIndexArchivos", datastore::makeTIndexArchivos);
  shell::registerWindow("THorario", schedules::makeTHorario);
  shell::registerWindow("tAjhorario", schedules::makeTAjhorario);
  shell::registerWindow("Ttareos", schedules::makeTtareos);
}

} // namespace program
