#pragma once

#include "widgets/form.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTableView;

namespace widgets {
class HeaderBar;
class MaskedEdit;
class TEdit;
} // namespace widgets

namespace shell {

class OperatorRows;

// The operators' maintenance window: the list of operators, and an edit
// group where one is added, changed or deleted. Passwords are never shown;
// while editing, blank password fields leave the stored one as it is.
class TOperadores : public widgets::TForm {
  Q_OBJECT

public:
  explicit TOperadores(QWidget* owner = nullptr);
  ~TOperadores() override;

  void CreateForm();
  void fagregar();
  void finiciar();
  void fmuestraop();
  void fnuevooperador();
  void feditar();
  void fgrabar();
  void fnuevo();
  void fedita();
  void fsaledicion();
  bool fvalcodigo();
  void fmodifica();
  void fadiciona();
  void felimina();
  void fsalida();
  void fsalir();
  bool fvalclave();
  void fvalitipo();
  void fanulare();

  bool lagregar = false; // the edit group is adding an operator

  QMenuBar* oMenu = nullptr;
  QMenu* oArchivo = nullptr;
  QAction* oAgregar = nullptr;
  QAction* oModificar = nullptr;
  QAction* oEliminar = nullptr;
  QAction* oReorganizar = nullptr;
  QAction* oFinalizar = nullptr;
  widgets::HeaderBar* oHeader = nullptr;
  QTableView* oBrowse = nullptr;
  QGroupBox* oDatos = nullptr;
  widgets::MaskedEdit* oCodigo = nullptr;
  QComboBox* oTipo = nullptr;
  widgets::MaskedEdit* oNombre = nullptr;
  widgets::TEdit* oClave = nullptr;
  widgets::TEdit* oReclave = nullptr;
  QPushButton* oGrabar = nullptr;
  QPushButton* oSalir = nullptr;
  QGroupBox* oOpciones = nullptr;
  std::array<QCheckBox*, 9> oPermisos{};
  QStatusBar* oStatusBar = nullptr;
  QLabel* oStatusText = nullptr;

  // The record number of the grid's current row; 0 when there is none.
  std::uint32_t currentRecno() const;

private:
  void setEditing(bool on);
  // Fills the fields from the selected row; false when none is selected.
  bool showCurrentRow();
  void showPermissions(const std::array<bool, 9>& permissions);
  bool passwordsMatch() const;

  std::string key_;
  // The grid's rows: code, name, type as shown, and the record number
  // (Qt::UserRole of every column).
  OperatorRows* rows_ = nullptr;
};

// The maintenance window, for the main window to caption and open.
std::unique_ptr<widgets::TForm> makeTOperadores(QWidget* owner);

} // namespace shell
