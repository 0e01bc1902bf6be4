#pragma once

#include "widgets/form.h"

#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace dbf {
class Error;
}

namespace widgets {
class MaskedEdit;
class TEdit;
} // namespace widgets

namespace shell {

// The login window. The code and the password are each checked as the
// person leaves their field; four departures from the code field (an
// unregistered code counts twice) or four wrong passwords close it. Enter in
// the password field logs in once that check passes, as "Ingresar" does. The
// result is left in the session: LINGRESO, COPERADOR and CDIRL.
class Tingreso : public widgets::TForm {
  Q_OBJECT

public:
  explicit Tingreso(QWidget* owner = nullptr);

  void CreateForm();
  Q_INVOKABLE bool fvalidaop();
  void fleedatos();
  Q_INVOKABLE bool fvalclave();
  Q_INVOKABLE void fingresar();
  void FAPROBAR();

  bool lok = false;     // the last field check passed
  bool lokuser = false; // the code in the code field was accepted
  bool lokclav = false; // a password was accepted for that code
  int nveceso = 0;
  int nvecesc = 0;

  QGroupBox* oSistema = nullptr;
  QLabel* oSistemaOperativo = nullptr;
  QLabel* oEstacion = nullptr;
  QLabel* oEspacio = nullptr;
  QLabel* oMemoria = nullptr;
  QGroupBox* oUsuario = nullptr;
  QLabel* oNombre = nullptr;
  widgets::MaskedEdit* oLogin = nullptr;
  widgets::TEdit* oClave = nullptr;
  QGroupBox* oVersion = nullptr;
  QListWidget* oLista = nullptr;
  QPushButton* oIngresar = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void fillSystem();
  void showVersion(const QString& text);
  bool sameCode(const std::string& a, const std::string& b) const;

  std::string key_;
  std::string accepted_; // the code text whose check passed
  std::string checked_;  // the code text whose password was accepted
};

// Password fields show a "*" for each character typed, whatever the style's
// own echo character.
void starEcho(QLineEdit* field);

// Tells the person, in an "Aviso ", why the operators table could not be
// used: held by another station, missing or unreadable.
void showTableProblem(QWidget* parent, const dbf::Error& error);

} // namespace shell
