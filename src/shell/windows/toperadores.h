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
  Q_INVOKABLE void fagregar();
  Q_INVOKABLE void finiciar();
  Q_INVOKABLE void fmuestraop();
  Q_INVOKABLE void fnuevooperador();
  Q_INVOKABLE void feditar();
  Q_INVOKABLE void fgrabar();
  Q_INVOKABLE void fnuevo();
  Q_INVOKABLE void fedita();
  Q_INVOKABLE void fsaledicion();
  Q_INVOKABLE bool fvalcodigo();
  Q_INVOKABLE void fmodifica();
  Q_INVOKABLE void fadiciona();
  Q_INVOKABLE void felimina();
  Q_INVOKABLE void fsalida();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE bool fvalclave();
  Q_INVOKABLE void fvalitipo();
  Q_INVOKABLE void fanulare();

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
