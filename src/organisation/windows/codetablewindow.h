#pragma once

#include "organisation/codes.h"
#include "widgets/arraygrid.h"
#include "widgets/form.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>
#include <vector>

class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace widgets {
class HeaderBar;
class MaskedEdit;
} // namespace widgets

namespace organisation {

// How one of the code-table windows (companies, groups, options, and the
// clock list over its two-character code) differs from the others: its
// texts, its controls and the few steps it takes its own way. The code's
// width is the table's.
struct CodeWindowDesign {
  const CodeTable* table = nullptr;
  // The list is loaded through this one when the window keeps an index of
  // its own for it; look-ups and writes always go through `table`.
  const CodeTable* listTable = nullptr;
  QString ownCaption;
  QString statusText;
  // The header items left to right: add, edit, delete, listing, exit.
  std::array<QString, 5> headerCaptions;
  QString panelTitle; // the frame around the detail fields; none when empty
  // The detail fields, the code first: label and picture.
  std::vector<std::pair<QString, QString>> fields;
  QString saveCaption;
  bool saveShownAtCreation = false;
  QStringList gridHeadings;
  // Texts a list row holds a second time, after all the texts and before
  // the record number (by their position among the texts).
  std::vector<std::size_t> repeatedTexts;
  QString registeredText; // the code is already in the table
  QString addQuestion;    // follows "Esta seguro de "
  QString deleteQuestion;
  QString listingTitle;
  QStringList listingColumns; // printing row positions 1, 2, ...

  // The names of the window's own invokable methods that the family binds
  // its controls to; each window declares them (widgets::TForm), each one
  // calling the family's step of the same role.
  struct Names {
    const char* load;
    const char* show;
    const char* add;
    const char* edit;
    const char* remove;
    const char* listing;
    const char* exit;
    const char* checkTyping;
    const char* checkLeaving;
    const char* save;
  } names{};

  bool hideDeletedOnLoad = false;    // the load switches the program-wide switch on
  bool codeLockedAtCreation = false;
  bool zeroFillCode = false;         // a typed code is zero-filled to the code's width
  bool emptyCodeMayLeave = false;    // otherwise an empty code keeps the focus
  bool reloadAfterAdd = false;       // otherwise the new row goes at the end of the list
  bool packOnDelete = false;         // and the list is loaded again afterwards
  bool showingDisablesSave = true;   // otherwise showing a row only hides the button
  bool recnoAsNumber = false;        // the row's last position: the record number, else as text
  // The message and title when an add finds its code taken at save.
  QString takenText;
  QString takenTitle;
};

// The family of code-table windows: the list of all codes, a detail panel
// with the code and its texts, the header bar with add, edit, delete,
// listing and exit, the suggested next code, the code checks while typing
// and on leaving the code field, and the printed listing. The detail panel
// shows the selected row (all fields locked, the save button hidden), adds
// (`lnuevo` true, all fields open) or edits (all fields but the code open).
class CodeTableWindow : public widgets::TForm {
  Q_OBJECT

public:
  enum class Panel { Showing, Adding, Editing };

  bool lnuevo = false; // a new entry is being made

  Panel panel() const { return panel_; }
  const CodeWindowDesign& design() const { return design_; }

  widgets::HeaderBar* oHeader = nullptr;
  QStatusBar* oStatusBar = nullptr;
  QPushButton* oGrabar = nullptr;

  widgets::ArrayGrid* list() const { return grid_; }
  widgets::MaskedEdit* codeField() const { return fields_.front(); }
  // Detail field `n`, the code being 0.
  widgets::MaskedEdit* detailField(std::size_t n) const { return fields_.at(n); }
  QLabel* label(std::size_t n) const { return labels_.at(n); }
  // The frame around the detail fields; none when the design has no title.
  QGroupBox* panelFrame() const { return frame_; }

  // The loaded row at the list's current position; none when no row is.
  std::optional<int> selectedRow() const;
  // The record a loaded row stands for.
  CodeRecord recordOf(const widgets::GridRow& row) const;

protected:
  CodeTableWindow(CodeWindowDesign design, QWidget* owner);

  // Places the controls and binds them to the design's method names, which
  // the window must have (std::invalid_argument otherwise).
  void buildForm();
  // A window with controls of its own below the detail fields (the clock
  // list's "USB" box) adds them here, while buildForm lays the panel out.
  virtual void addPanelControls(QWidget* panel, QFormLayout* entries);

  // The family's steps, each run by the window's method of that role.
  void load();
  void showSelected();
  void startAdd();
  void startEdit();
  void save();
  std::string suggest();
  void checkTyping();
  bool checkLeaving();
  void remove();
  void printListing();

  // Puts the row of that grid position current and shows it.
  void selectGridRow(int gridRow);

private:
  widgets::GridRow rowOf(const CodeRecord& record) const;
  CodeRecord recordFromFields() const;
  void fillFields(const widgets::GridRow& row);
  void blankFields();
  void lockFields(bool locked, bool keepCode = false);
  void setSaveButton(bool shown, bool enabled);
  void replaceRows(std::vector<widgets::GridRow> rows);
  // widgets::tableStep for the window's table.
  bool tableStep(const std::function<void()>& step);

  CodeWindowDesign design_;
  widgets::ArrayGrid* grid_ = nullptr;
  QGroupBox* frame_ = nullptr;
  std::vector<widgets::MaskedEdit*> fields_;
  std::vector<QLabel*> labels_;
  Panel panel_ = Panel::Showing;
  bool quiet_ = false; // the program moves the selection: no show
};

} // namespace organisation
