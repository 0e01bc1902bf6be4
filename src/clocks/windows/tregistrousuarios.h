#pragma once

#include "clocks/windows/clocksession.h"
#include "widgets/arraygrid.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace widgets {
class HeaderBar;
class MaskedEdit;
class TEdit;
} // namespace widgets

namespace clocks {

class CardStore;
struct CardPerson;

// The card window: the staff with their badge and proximity card, the card
// a clock's reader hands in for the person shown, each card stored with the
// person and written to the connected clock, the whole list sent to it, and
// what the clock holds for each person read back.
class tRegistrousuarios : public ClockSessionForm {
  Q_OBJECT

public:
  // Loads the person list at once; a window that found nobody to list (or
  // could not read the personnel file) has said so and is never shown.
  explicit tRegistrousuarios(QWidget* owner = nullptr);
  ~tRegistrousuarios() override;

  void CreateForm();
  void fcargardatos();
  Q_INVOKABLE void fmostrar();
  // Connects the window to a slot whose settings are given.
  void FiCONECTAR(int slot, const QString& address, bool network);
  Q_INVOKABLE void fparar();
  Q_INVOKABLE void fsalir();
  // The clock's reader saw a card: it goes to the card field of the person
  // shown, and nowhere else until "Grabar".
  Q_INVOKABLE void fltarjeta(clocks::TCCLOCK* sender, qint64 nCardNumber);
  Q_INVOKABLE void fgrabar();
  Q_INVOKABLE void facpturatarjeta();
  void fleeusuariorfi();
  // The person of another row who already holds the card; none for an
  // empty card.
  std::optional<std::size_t> fchecktarjeta(const std::string& card) const;
  // Stores the card in the person's record, found in `store`, and in the
  // list; the record's other fields stay as the file has them.
  void grabardatos(CardStore& store, std::size_t entry, const std::string& card);
  Q_INVOKABLE void ftransfiere();
  Q_INVOKABLE void ffiltro();
  Q_INVOKABLE void ffiltros();
  Q_INVOKABLE void fckdni();
  Q_INVOKABLE void fcknumero();
  Q_INVOKABLE void frficard();
  Q_INVOKABLE void fckgrabare();
  Q_INVOKABLE void fnombre();
  Q_INVOKABLE void fchedni();
  Q_INVOKABLE void fcknumeros();
  Q_INVOKABLE void ffrfi();
  Q_INVOKABLE void fconectare();
  Q_INVOKABLE void fcerrar();

  // Whether the load gave persons to work with.
  bool loaded() const { return loaded_; }
  int exec() override;
  void done(int result) override;

  // The persons as the list holds them, in load order.
  const std::vector<CardPerson>& persons() const { return persons_; }

  int nreloj = 0;
  bool lconectado = false;

  widgets::HeaderBar* oHeader1 = nullptr;
  QGroupBox* oEquipo = nullptr;          // "Equipo a Utilizar"
  std::array<QRadioButton*, 5> oReloj{}; // "Reloj 1" .. "Reloj 5", by slot
  QLabel* oLabel1 = nullptr;             // the connection
  QLabel* oAvance = nullptr;             // "Avance del Proceso "
  QProgressBar* oMedidor = nullptr;
  widgets::ArrayGrid* aPersonal = nullptr;
  QGroupBox* oDetalle = nullptr;
  QLineEdit* oCodigo = nullptr;
  widgets::MaskedEdit* oDni = nullptr;
  widgets::MaskedEdit* oNombre = nullptr;
  widgets::TEdit* oNumero = nullptr;
  widgets::MaskedEdit* oRficard = nullptr;
  QCheckBox* oActivo = nullptr;
  QPushButton* oButton1 = nullptr; // "Grabar"
  QGroupBox* oEdicion = nullptr;   // "Edicion"
  QCheckBox* oEdNombres = nullptr;
  QCheckBox* oEdDni = nullptr;
  QCheckBox* oEdNumero = nullptr;
  QCheckBox* oEdRficard = nullptr;
  QCheckBox* oEdGrabar = nullptr;
  QCheckBox* oFiltrado = nullptr; // "Filtrado Especial"
  QStatusBar* oStatusBar1 = nullptr;
  QLabel* oMensaje = nullptr; // counts and reasons beside the status text

private:
  // What the window last learnt of a person on the clock: the user number
  // and the card it holds; empty while unknown.
  struct OnClock {
    QString number, card;
  };

  int checkedSlot() const;
  std::vector<QWidget*> commands() const;
  widgets::GridRow gridRow(std::size_t entry) const;
  void showRow(std::size_t entry);
  // Every row loaded again in one go (a row at a time, the grid measured
  // its columns for each), on the person shown before.
  void reloadRows();
  // The list entry of the current row; none when no row is current.
  std::optional<std::size_t> currentEntry() const;
  void selectGridRow(int gridRow);
  // Makes the person's row current, where the grid holds it.
  void selectEntry(std::size_t entry);
  // The link went while the window worked: the window is no longer
  // connected.
  bool linkLost();

  std::vector<CardPerson> persons_;
  std::vector<OnClock> onClock_;
  bool loaded_ = false;
};

std::unique_ptr<widgets::TForm> maketRegistrousuarios(QWidget* owner);

} // namespace clocks
