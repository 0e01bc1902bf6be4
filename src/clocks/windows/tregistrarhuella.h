#pragma once

#include "clocks/windows/clocksession.h"

#include <QString>

#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QStatusBar;

namespace widgets {
class HeaderBar;
} // namespace widgets

namespace clocks {

class TCCLOCK;

// The enrolment window: the ten fingers of one person on two hands, each
// spot telling whether the template table holds that finger, and the
// enrolment of a chosen finger on the person's clock while the person
// presents it there, storing the template the clock makes.
class TRegistrarHuella : public ClockSessionForm {
  Q_OBJECT

public:
  // The spot pictures a finger shows.
  enum class Spot { Azul, Blanco, Naranja };

  // For the person of code `cUsuario` (its numeric value `nusuario`) and
  // DNI `cDni`, on the clock of slot `nReloj`. Nothing is read or connected
  // until "Enrolar" or a click on a hand.
  TRegistrarHuella(int nReloj, std::int64_t nusuario, const QString& cUsuario, const QString& cDni,
                   QWidget* parent = nullptr);
  ~TRegistrarHuella() override;

  void CreateForm();
  // The clock's enrolment event: the template length it reports for the
  // finger being enrolled.
  Q_INVOKABLE void fenrolare(clocks::TCCLOCK* sender, qint64 nEnrollNumber, int nFingerIndex, int nActionResult,
                             int nTemplateLength);
  // Enrols finger f on the connected clock; whether a template was stored.
  bool fenrolar(int f);
  // Shows the fingers the template table holds for the person.
  void FCHECKESTADO();
  void mcargadatos();
  Q_INVOKABLE void fcargar();
  void fsalida();
  Q_INVOKABLE void fenrola0();
  Q_INVOKABLE void fenrola2();
  Q_INVOKABLE void fenrola4();
  Q_INVOKABLE void fenrola3();
  Q_INVOKABLE void fenrola9();
  Q_INVOKABLE void fenrola8();
  Q_INVOKABLE void fenrola7();
  Q_INVOKABLE void fenrola6();
  Q_INVOKABLE void fenrola5();
  Q_INVOKABLE void fenrola1();
  Q_INVOKABLE void fsalidas();
  Q_INVOKABLE void fdenrola3();
  Q_INVOKABLE void fdenrola1();
  Q_INVOKABLE void fdenrola0();
  Q_INVOKABLE void fdenrola2();
  Q_INVOKABLE void fdenrola4();
  Q_INVOKABLE void fdenrola5();
  Q_INVOKABLE void fdenrola6();
  Q_INVOKABLE void fdenrola7();
  Q_INVOKABLE void fdenrola8();
  Q_INVOKABLE void fdenrola9();
  // The clock's finger event: one more sample of the finger.
  Q_INVOKABLE void fmuestralectura();

  // The picture a finger's spot shows now.
  Spot spot(int finger) const { return spots_[static_cast<std::size_t>(finger)]; }
  void setSpot(int finger, Spot picture);
  // Shows or hides the ten spots together.
  void showSpots(bool shown);

  int nReloj = 0;
  std::int64_t nusuario = 0;
  QString cUsuario;
  QString cDni;
  bool lconectado = false;
  int nlenhuella = 0;
  // Finger n holds a stored template; once true, true while the window is
  // open.
  bool ldedo0 = false, ldedo1 = false, ldedo2 = false, ldedo3 = false, ldedo4 = false;
  bool ldedo5 = false, ldedo6 = false, ldedo7 = false, ldedo8 = false, ldedo9 = false;
  bool& ldedo(int finger);

  widgets::HeaderBar* oHeader1 = nullptr;
  QGroupBox* oManoIzquierda = nullptr; // "Mano Izquierda"
  QGroupBox* oManoDerecha = nullptr;   // "Mano Derecha"
  QLabel* omanoizquierda = nullptr;    // the hand pictures
  QLabel* omanoderecha = nullptr;
  std::array<QLabel*, 10> oDedo{}; // the finger spots, oDedo0 to oDedo9
  QLabel* oLabel1 = nullptr;       // the connection
  QLabel* oNmuestras = nullptr;    // samples of the finger being enrolled
  QLabel* oHuellita = nullptr;
  QStatusBar* oStatusBar1 = nullptr;
  QLabel* oMensaje = nullptr; // reasons beside the status text

protected:
  void done(int result) override;

private:
  // A left click on finger n: asked first when it holds a template.
  void leftClick(int finger);
  // Stores the template the clock made for finger f of the user `id` in the
  // person's row; false, with a notice, when the table could not take it.
  bool storeTemplate(int f, const QString& id, const QString& tmpl);
  // Whether the link went while the window worked: the window is then no
  // longer connected.
  bool linkLost();
  // Reads the person's row of the template table and shows which fingers
  // it holds; nothing is shown for a row that is missing or a table
  // another station holds (whose notice has been given).
  enum class Row { Shown, Missing, Held };
  Row showFingers();
  // Why the enrolment of finger f ended as it did, in the status bar (a
  // notice has already told of a template the table could not take), and
  // whether the clock got back the earlier template it had (`hadPrevious`):
  // a finger the clock lost is told in a notice too, since the person can
  // no longer punch with it.
  void tellOutcome(int f, bool started, bool made, bool stored, bool hadPrevious, bool restored, bool lost);
  // The finger being enrolled: no other user's or finger's event counts.
  int enrolling_ = -1;
  int samples_ = 0;
  std::array<Spot, 10> spots_{};
};

// The opener of both windows that enrol: asks "Desea Enrolar el Usuario "
// ... titled "Confirme para Enrolar" and, on Yes, shows the enrolment window
// for the person modally over `mainWindow`, captioned with the program's
// version. Whether it was opened. The personnel editor opens it too.
bool openEnrolment(QWidget* mainWindow, int nReloj, std::int64_t nusuario, const QString& cUsuario,
                   const QString& cDni);

} // namespace clocks
