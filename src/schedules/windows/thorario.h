#pragma once

#include "schedules/schedule.h"
#include "widgets/form.h"

#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QStandardItemModel;
class QStatusBar;
class QTableView;
class QToolBox;

namespace widgets {
class HeaderBar;
}

namespace schedules {

class Ehorarios;

// The schedules list: every schedule with the details of the selected one;
// adds, edits and deletes through the editor.
class THorario : public widgets::TForm {
  Q_OBJECT

public:
  // How the editor is shown; tests drive it without a modal loop.
  using EditorRunner = std::function<int(Ehorarios& editor)>;

  explicit THorario(QWidget* owner = nullptr, EditorRunner runEditor = {});
  ~THorario() override;

  void CreateForm();
  Q_INVOKABLE void finicio();
  Q_INVOKABLE void fmostrarh();
  Q_INVOKABLE void fagregar();
  Q_INVOKABLE void feditar();
  Q_INVOKABLE void feditarh();
  Q_INVOKABLE void fanular();
  Q_INVOKABLE void fsalir();
  Q_INVOKABLE void fsale();
  Q_INVOKABLE void fagrega();
  Q_INVOKABLE void fagregah();
  Q_INVOKABLE void fedita();
  Q_INVOKABLE void feditah();
  Q_INVOKABLE void fanula();

  QMenuBar* oMenu = nullptr;
  QMenu* oArchivo = nullptr;
  QAction* oAgregar = nullptr;
  QAction* oEditar = nullptr;
  QAction* oAnular = nullptr;
  QAction* oReorganizar = nullptr;
  QAction* oSalirMenu = nullptr;
  widgets::HeaderBar* oHeader = nullptr;
  QToolBox* oExplorer = nullptr;
  QGroupBox* oDescansos = nullptr;
  std::array<QCheckBox*, 7> oDias{}; // "Lunes" .. "Domingo"
  QGroupBox* oJornada = nullptr;
  QLabel* oTotal = nullptr;
  QGroupBox* oCorteHorario = nullptr;
  QLabel* oTelerancia2 = nullptr;
  QGroupBox* oPanel = nullptr; // "Horarios a la Semana"
  QTableView* ahordias = nullptr;
  QTableView* ahorario = nullptr;
  QStatusBar* oStatusBar = nullptr;

  // The code of the selected row; empty when none is.
  std::string selectedCode() const;
  int selectedRow() const;

private:
  void load();
  void openEditor(bool adding);
  void selectRow(int row);

  EditorRunner runEditor_;
  QStandardItemModel* rows_ = nullptr;
  QStandardItemModel* days_ = nullptr;
  std::vector<Schedule> schedules_;
};

std::unique_ptr<widgets::TForm> makeTHorario(QWidget* owner);

} // namespace schedules
