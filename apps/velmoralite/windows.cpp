/*
 * Ties the window catalogue of the shell to the modules that build the windows. Each window is
 * registered as a name paired with a maker function, and code elsewhere asks for it by that name
 * and calls the maker with a parent. A second group of calls hands functions to the shell and to
 * the organisation module, through which they reach windows and actions of the clocks, capture and
 * schedules modules.
 */
#include "velmoralite/windows.h"

#include "clocks/windows/driverinstall.h"
#include "clocks/windows/fmonitorfotos.h"
#include "clocks/windows/talarma.h"
#include "clocks/windows/tchequeousuarios.h"
#include "clocks/windows/tcongeneral.h"
#include "clocks/windows/tmonitoreo.h"
#include "clocks/windows/tregistrousuarios.h"
#include "clocks/windows/trelojes.h"
#include "clocks/windows/tuserhuella.h"
#include "clocks/windows/tregistrarhuella.h"
#include "clocks/windows/tsincrelojpc.h"
#include "capture/windows/timportarreloji.h"
#include "capture/windows/timportarusb.h"
#include "capture/windows/tingresysali.h"
#include "capture/windows/tmarcaciones.h"
#include "capture/windows/tprocesoespecial.h"
#include "capture/windows/tprocesotareos.h"
#include "organisation/personnelfile.h"
#include "datastore/windows/factualizardatos.h"
#include "datastore/windows/tindexarchivos.h"
#include "organisation/windows/foredicionpersonal.h"
#include "organisation/windows/tempresa.h"
#include "organisation/windows/tferiados.h"
#include "organisation/windows/tgrupos.h"
#include "organisation/windows/topciones.h"
#include "organisation/windows/tpersonal.h"
#include "processing/windows/tprocperiodo.h"
#include "reports/windows/absencewindow.h"
#include "reports/windows/controlmarkwindow.h"
#include "reports/windows/entrywindow.h"
#include "reports/windows/periodlistingwindows.h"
#include "reports/windows/summarywindows.h"
#include "schedules/windows/rosterpreview.h"
#include "schedules/windows/tajhorario.h"
#include "schedules/windows/thorario.h"
#include "schedules/windows/ttareos.h"
#include "shell/windows/menuvelmora.h"
#include "shell/windows/toperadores.h"

namespace program {

// Runs once at start, before the main window is built and before anything asks for a window by
// name. Nothing is opened here: the makers are passed as functions, so a form exists only after a
// call such as shell::opener("Tempresa")(&window).
void registerProgramWindows() {
  shell::registerWindow("TOperadores", shell::makeTOperadores);
  shell::registerWindow("TConGeneral", clocks::makeTConGeneral);
  shell::registerWindow("Trelojes", clocks::makeTrelojes);
  shell::registerWindow("Tuserhuella", clocks::makeTuserhuella);
  shell::registerWindow("tRegistrousuarios", clocks::maketRegistrousuarios);
  shell::registerWindow("TChequeousuarios", clocks::makeTChequeousuarios);
  shell::registerWindow("TSincRelojPc", clocks::makeTSincRelojPc);
  shell::registerWindow("TMonitoreo", clocks::makeTMonitoreo);
  shell::registerWindow("TAlarma", clocks::makeTAlarma);
  shell::registerWindow("fmonitorfotos", clocks::makeFmonitorfotos);
  // Goes through its own setter, so it adds no name to the registered windows.
  shell::setDriverInstallation(clocks::fregistrardriver);
  shell::registerWindow("factualizardatos", datastore::makeFactualizardatos);
  shell::registerWindow("TIndexArchivos", datastore::makeTIndexArchivos);
  shell::registerWindow("THorario", schedules::makeTHorario);
  shell::registerWindow("tAjhorario", schedules::makeTAjhorario);
  // This name and "TPERSONAL" are also written out in the screenshot program, so a change of
  // spelling must be made there too.
  shell::registerWindow("Tempresa", organisation::makeTempresa);
  shell::registerWindow("TGrupos", organisation::makeTGrupos);
  shell::registerWindow("TOpciones", organisation::makeTOpciones);
  shell::registerWindow("TFeriados", organisation::makeTFeriados);
  shell::registerWindow("TPERSONAL", organisation::makeTPERSONAL);
  organisation::setPersonnelEditor(organisation::openPersonnelEditor);
  // One setter serves both kinds of adjustment; the kind given first decides which opener is being
  // set.
  organisation::setAdjustmentWindow(organisation::AdjustmentKind::Attendance, capture::openAdjustmentWindow);
  organisation::setAdjustmentWindow(organisation::AdjustmentKind::ControlPunches, capture::openControlPunchWindow);
  organisation::setEnrolmentOpener(clocks::openEnrolment);
  // The preview needs a person, company, period and schedule, which a maker taking just a parent
  // cannot receive, so it is not registered by name. The two dates sit side by side, first day
  // then last, as in 02/02/2026 to 08/02/2026; swapping them would still compile.
  organisation::setRosterPreview([](QWidget* owner, const organisation::RosterPreviewRequest& r) {
    schedules::makeTareos(owner, r.cCodperson, r.cEmpresa, r.dfechai, r.dfechaf, r.cHorario, r.caption)->openModal();
  });
  // A different window from the one makeTareos builds, despite the near-identical name.
  shell::registerWindow("Ttareos", schedules::makeTtareos);
  shell::registerWindow("TProcPeriodo", processing::makeTProcPeriodo);
  shell::registerWindow("TListTardanza", reports::makeTListTardanza);
  shell::registerWindow("TListMarcErroneas", reports::makeTListMarcErroneas);
  shell::registerWindow("TListIncidencias", reports::makeTListIncidencias);
  shell::registerWindow("TListHorasEx", reports::makeTListHorasEx);
  shell::registerWindow("TListSemanal", reports::makeTListSemanal);
  shell::registerWindow("TListIngreso", reports::makeTListIngreso);
  shell::registerWindow("TListmarcas", reports::makeTListmarcas);
  shell::registerWindow("Tfaltas", reports::makeTfaltas);
  // The screenshot program shows each registered window with nothing but a parent and saves it as
  // the name plus ".png", so a new entry must open without further input and have a name of its
  // own.
  shell::registerWindow("Timportarreloji", capture::makeTimportarreloji);
  shell::registerWindow("Timportarusb", capture::makeTimportarusb);
  shell::registerWindow("Tprocesoespecial", capture::makeTprocesoespecial);
  shell::registerWindow("Tprocesotareos", capture::makeTprocesotareos);
}

} // namespace program
