/*
 * Edits one person's record in a four-page dialog, for a new person when lagregar is set, else for
 * the one in cCodperson. The table from personnelFieldMap ties controls to stored values:
 * CreateForm takes the input pictures from it, setValues fills the controls by it and values()
 * reads them back, finding most of them by object name. Loading waits for the first showing, so
 * both inputs can be set after construction. Saving runs through fgrabar, which closes the dialog
 * only after a successful write. The photo steps work on files in the picture folder, apart from
 * the record.
 */
#include "organisation/windows/foredicionpersonal.h"

#include "dbf/table.h"
#include "organisation/codes.h"
#include "organisation/photos.h"
#include "organisation/windows/tpersonal.h"
#include "platform/services.h"
#include "platform/workfolder.h"
#include "shell/session.h"
#include "widgets/headerbar.h"
#include "widgets/maskededit.h"
#include "widgets/methodtrace.h"
#include "widgets/pickers.h"
#include "widgets/tablestep.h"
#include "widgets/tedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <initializer_list>

namespace organisation {

namespace {

// The single opener shared by all editors, made on first use. It is empty until setEnrolmentOpener
// is called, so users must test it.
EnrolmentOpener& enrolmentHook() {
  static EnrolmentOpener opener;
  return opener;
}

const QString kAviso = QStringLiteral("Aviso ");
const QString kRegistered = QStringLiteral("Ya se encuentra registrado ");

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string s(const QString& text) { return text.toStdString(); }

// Dates travel as eight digits, so 5 March 2024 becomes 20240305. An invalid date becomes an empty
// text, and fromDtos turns an empty or malformed text back into an invalid date.
QString dtos(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString(); }
QDate fromDtos(const std::string& text) { return QDate::fromString(q(text), QStringLiteral("yyyyMMdd")); }

// Option buttons of one group start, and may return to, none selected.
void clearButton(QRadioButton* b) {
  // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
  // lifted for the moment of the change.
  b->setAutoExclusive(false);
  b->setChecked(false);
  b->setAutoExclusive(true);
}

// The photo field takes a double click as the person's wish to change the
// picture.
class PhotoField : public QLabel {
public:
  PhotoField(std::function<void()> onDoubleClick, QWidget* parent)
      : QLabel(parent), onDoubleClick_(std::move(onDoubleClick)) {}

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    event->accept();
    if (onDoubleClick_) onDoubleClick_();
  }

private:
  std::function<void()> onDoubleClick_;
};

// A row whose caption stands before several fields: the caption leads into
// the first, and names the others by their place after it.
void leadsInto(QFormLayout* form, QLayout* row, std::initializer_list<QWidget*> fields) {
  // labelForField finds the caption by the row's layout, so the row must already have been added
  // to the form.
  auto* label = qobject_cast<QLabel*>(form->labelForField(row));
  if (!label || fields.size() == 0) return;
  label->setBuddy(*fields.begin());
  int place = 1;
  for (QWidget* field : fields) {
    // For the caption "Telefonos" and three fields, the first gets the label as its buddy and the
    // others are announced as "Telefonos 2" and "Telefonos 3".
    if (place > 1) field->setAccessibleName(label->text().trimmed() + QLatin1Char(' ') + QString::number(place));
    ++place;
  }
}

} // namespace

// The button "Enrolar Huella" is enabled or disabled while a dialog is built, so an opener set
// later takes effect only in dialogs made after it.
void setEnrolmentOpener(EnrolmentOpener opener) { enrolmentHook() = std::move(opener); }

Foredicionpersonal::Foredicionpersonal(QWidget* owner) : widgets::TForm(owner) { CreateForm(); }

// Builds the controls only; no table is read here. The object names matter as much as the layout,
// since values() and setValues() look controls up by them.
void Foredicionpersonal::CreateForm() {
  setWindowTitle(QStringLiteral("Edicion de Datos Personal"));
  auto* layout = new QVBoxLayout(this);

  oHeader1 = new widgets::HeaderBar(this);
  bind(oHeader1, oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Grabar")),
       "fgrabard");
  bind(oHeader1, oHeader1->addItem(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Salir")),
       "fsalida");
  layout->addWidget(oHeader1);

  auto* body = new QHBoxLayout;
  layout->addLayout(body);
  auto* side = new QVBoxLayout;
  ofotofija = new QLabel(this);
  ofotofija->setObjectName(QStringLiteral("ofotofija"));
  ofotofija->setFixedSize(150, 180);
  ofotofija->setFrameShape(QFrame::Box);
  ofotofija->setAlignment(Qt::AlignCenter);
  oResumen = new QLabel(this);
  oResumen->setObjectName(QStringLiteral("oResumen"));
  oResumen->setWordWrap(true);
  oResumen->setFixedWidth(150);
  oResumen->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  side->addWidget(ofotofija);
  side->addWidget(oResumen, 1);
  body->addLayout(side);

  oFolder = new QTabWidget(this);
  body->addWidget(oFolder, 1);

  // Each edit field takes its picture from the field table, so that no input
  // holds more than its field keeps.
  const auto edit = [this](widgets::MaskedEdit*& field, std::string_view control) {
    // The one-character picture is left only for a control that is not in the field table. If a
    // control is listed more than once, its last entry decides.
    std::string_view picture = "X";
    for (const auto& f : personnelFieldMap())
      if (f.control == control) picture = f.picture;
    field = new widgets::MaskedEdit(QString::fromLatin1(picture.data(), static_cast<qsizetype>(picture.size())), this);
    // Must equal the control name in the field table: values() and setValues() use the result of
    // findChild without testing it, so a misspelt name would be a null pointer there.
    field->setObjectName(QString::fromLatin1(control.data(), static_cast<qsizetype>(control.size())));
    return field;
  };
  // Qt makes buttons exclusive among those with the same parent. They are created on the dialog,
  // but adding them to a layout moves them to that layout's widget, so civil status, sex, worker
  // type and clock are separate choices.
  const auto radio = [this](QRadioButton*& button, const char* name, const QString& caption) {
    button = new QRadioButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    return button;
  };
  const auto group = [this](const QString& title, const char* name) {
    auto* g = new QGroupBox(title, this);
    if (name) g->setObjectName(QString::fromLatin1(name));
    return g;
  };

  // Page 1.
  {
    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    auto* g = group(QStringLiteral("Datos de Identificacion  del personal"), nullptr);
    auto* grid = new QGridLayout(g);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Codigo"), edit(oCodigo, "oCodigo"));
    form->addRow(QStringLiteral("Nombre"), edit(oNombre, "oNombre"));
    form->addRow(QStringLiteral("Direccion"), edit(oDireccion, "oDireccion"));
    form->addRow(QStringLiteral("DNI"), edit(oDNI, "oDNI"));
    form->addRow(QStringLiteral("Clave/reloj"), edit(oClavereloj, "oClavereloj"));
    // The clock password is a secret: never shown as typed.
    oClavereloj->setEchoMode(QLineEdit::Password);
    auto* cards = new QHBoxLayout;
    cards->addWidget(edit(ofotocheck, "ofotocheck"));
    cards->addWidget(edit(oRfid, "oRfid"));
    form->addRow(QStringLiteral("Fotocheck "), cards);
    leadsInto(form, cards, {ofotocheck, oRfid});
    grid->addLayout(form, 0, 0);
    // The double click runs fcargarimagen by its name, like the bound controls do.
    oImage2 = new PhotoField([this] { call("fcargarimagen"); }, this);
    oImage2->setObjectName(QStringLiteral("oImage2"));
    oImage2->setFixedSize(120, 150);
    oImage2->setFrameShape(QFrame::Box);
    oImage2->setAlignment(Qt::AlignCenter);
    grid->addWidget(oImage2, 0, 1, Qt::AlignTop);
    oMemo1 = new widgets::TMemo(this);
    oMemo1->setObjectName(QStringLiteral("oMemo1"));
    oMemo1->setAccessibleName(g->title());
    grid->addWidget(oMemo1, 1, 0, 1, 2);
    outer->addWidget(g);
    oFolder->addTab(page, QStringLiteral("Datos Generales"));
  }

  // Page 2.
  {
    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    auto* g = group(QStringLiteral("Datos Referenciales"), nullptr);
    auto* grid = new QGridLayout(g);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Ruc"), edit(oRuc, "oRuc"));
    form->addRow(QStringLiteral("Lm/"), edit(olibmilitar, "olibmilitar"));
    oFechanac = new widgets::DatePicker(this);
    oFechanac->setObjectName(QStringLiteral("oFechanac"));
    form->addRow(QStringLiteral("Fecha Nacimiento"), oFechanac);
    auto* phones = new QHBoxLayout;
    phones->addWidget(edit(oTele1, "oTele1"));
    phones->addWidget(edit(oTele2, "oTele2"));
    phones->addWidget(edit(oCelular, "oCelular"));
    form->addRow(QStringLiteral("Telefonos"), phones);
    leadsInto(form, phones, {oTele1, oTele2, oCelular});
    form->addRow(QStringLiteral("Referencias"), edit(oReferencias, "oReferencias"));
    form->addRow(QStringLiteral("Dir. Referencial"), edit(oDirReferencial, "oDirReferencial"));
    form->addRow(QStringLiteral("Familiar"), edit(oFamiliar, "oFamiliar"));
    form->addRow(QStringLiteral("E-Mail"), edit(oMail, "oMail"));
    form->addRow(QStringLiteral("Conyugue"), edit(oConyuque, "oConyuque"));
    grid->addLayout(form, 0, 0, 2, 1);
    auto* civil = group(QStringLiteral("Estado Civil"), "oEstadoCivil");
    auto* civilLayout = new QVBoxLayout(civil);
    civilLayout->addWidget(radio(oSoltero, "oSoltero", QStringLiteral("Soltero")));
    civilLayout->addWidget(radio(oCasado, "oCasado", QStringLiteral("Casado")));
    civilLayout->addWidget(radio(oViudo, "oViudo", QStringLiteral("Viudo")));
    civilLayout->addWidget(radio(oDivorciado, "oDivorciado", QStringLiteral("Divorciado")));
    civilLayout->addWidget(radio(oSeparado, "oSeparado", QStringLiteral("Separado")));
    civilLayout->addWidget(radio(oConviviente, "oConviviente", QStringLiteral("Conviviente")));
    grid->addWidget(civil, 0, 1);
    auto* sex = group(QStringLiteral("Sexo"), "oSexo");
    auto* sexLayout = new QVBoxLayout(sex);
    sexLayout->addWidget(radio(oMas, "oMas", QStringLiteral("Masculino")));
    sexLayout->addWidget(radio(oFem, "oFem", QStringLiteral("Femenino")));
    grid->addWidget(sex, 1, 1);
    outer->addWidget(g);
    oFolder->addTab(page, QStringLiteral("Datos Referenciales"));
  }

  // Page 3.
  {
    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    auto* g = group(QStringLiteral("Datos Laborales"), nullptr);
    auto* grid = new QGridLayout(g);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Sueldo"), edit(oSueldo, "oSueldo"));
    // Made without the edit helper, as it is read-only and has a picture of its own.
    oModalidad = new widgets::MaskedEdit(QStringLiteral("XXXXX"), this);
    oModalidad->setObjectName(QStringLiteral("oModalidad"));
    oModalidad->setReadOnly(true);
    form->addRow(QStringLiteral("Modalidad"), oModalidad);
    form->addRow(QStringLiteral("Cusspp"), edit(oCusspp, "oCusspp"));
    form->addRow(QStringLiteral("Autogenerado"), edit(oAutogen, "oAutogen"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Each combo starts with the "not defined" item alone; fcargainicial replaces the items when
    // the dialog is first shown. The fixed-width font keeps the columns inside the items in line
    // with the heading label above the schedules.
    const auto combo = [&](QComboBox*& box, const char* name) {
      box = new QComboBox(this);
      box->setObjectName(QString::fromLatin1(name));
      box->setFont(fixed);
      box->addItem(q(std::string(kNotDefined)));
      return box;
    };
    form->addRow(QStringLiteral("Empresa"), combo(oEmpresa, "oEmpresa"));
    // The column heads of the schedule items.
    auto* heads = new QLabel(QStringLiteral("Codigo  Ingreso Tipo       Descanso"), this);
    heads->setFont(fixed);
    form->addRow(QString(), heads);
    form->addRow(QStringLiteral("Horario"), combo(oHorario, "oHorario"));
    form->addRow(QStringLiteral("Grupo de Trabajo"), combo(oGrupo, "oGrupo"));
    form->addRow(QStringLiteral("Dato Opcional "), combo(oOpcion, "oOpcion"));
    form->addRow(QStringLiteral("Cargo"), edit(oPuesto, "oPuesto"));
    form->addRow(QStringLiteral("Jefe Inmediato "), edit(oSupervisor, "oSupervisor"));
    oFechaingreso = new widgets::DatePicker(this);
    oFechaingreso->setObjectName(QStringLiteral("oFechaingreso"));
    form->addRow(QStringLiteral("Fecha Ingreso"), oFechaingreso);
    oFecharetiro = new widgets::DatePicker(this);
    oFecharetiro->setObjectName(QStringLiteral("oFecharetiro"));
    oFretiro = new QCheckBox(QStringLiteral("Grabar Fecha Retiro"), this);
    oFretiro->setObjectName(QStringLiteral("oFretiro"));
    auto* retiro = new QHBoxLayout;
    retiro->addWidget(oFecharetiro);
    retiro->addWidget(oFretiro);
    form->addRow(QStringLiteral("Fecha Retiro"), retiro);
    // Only the date picker is passed, since the check box beside it has its own text.
    leadsInto(form, retiro, {oFecharetiro});
    grid->addLayout(form, 0, 0, 2, 1);
    auto* state = group(QStringLiteral("Estado Trabajador"), nullptr);
    auto* stateLayout = new QVBoxLayout(state);
    oActivo = new QCheckBox(QStringLiteral("Activo"), this);
    oActivo->setObjectName(QStringLiteral("oActivo"));
    stateLayout->addWidget(oActivo);
    grid->addWidget(state, 0, 1);
    auto* type = group(QStringLiteral("Tipo Trabajador"), "oTipoTrabajador");
    auto* typeLayout = new QVBoxLayout(type);
    typeLayout->addWidget(radio(oDes, "oDes", QStringLiteral("Designado")));
    typeLayout->addWidget(radio(oEmp, "oEmp", QStringLiteral("Empleado")));
    typeLayout->addWidget(radio(oObr, "oObr", QStringLiteral("Obrero")));
    grid->addWidget(type, 1, 1);
    outer->addWidget(g);
    oFolder->addTab(page, QStringLiteral("Datos Laborales"));
  }

  // Page 4.
  {
    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    outer->addWidget(radio(oReloj1, "oReloj1", QStringLiteral("Reloj1 ")));
    outer->addWidget(radio(oReloj2, "oReloj2", QStringLiteral("Reloj2")));
    outer->addWidget(radio(oReloj3, "oReloj3", QStringLiteral("Reloj3")));
    outer->addWidget(radio(oReloj4, "oReloj4", QStringLiteral("Reloj4")));
    outer->addWidget(radio(oReloj5, "oReloj5", QStringLiteral("Reloj5")));
    // One clock is chosen from the start, so fenrolar finds a checked button.
    oReloj1->setChecked(true);
    enrolar = new QPushButton(QStringLiteral("Enrolar Huella"), this);
    enrolar->setObjectName(QStringLiteral("enrolar"));
    enrolar->setEnabled(static_cast<bool>(enrolmentHook()));
    bind(enrolar, "fenrolar");
    outer->addWidget(enrolar, 0, Qt::AlignLeft);
    outer->addStretch(1);
    oFolder->addTab(page, QStringLiteral("Regitro y Enrolamiento de Huellas"));
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  oGrabar = new QPushButton(QStringLiteral("Grabar"), this);
  oSalir = new QPushButton(QStringLiteral("Salir"), this);
  bind(oGrabar, "fgrabar");
  bind(oSalir, "fsalir");
  buttons->addWidget(oGrabar);
  buttons->addWidget(oSalir);
  layout->addLayout(buttons);

  oStatusBar = new QStatusBar(this);
  oStatusBar->setSizeGripEnabled(false);
  oStatusBar->showMessage(QStringLiteral("Edicion de los Datos de  un a ficha personal "));
  layout->addWidget(oStatusBar);

  // The check is tied to leaving the code field, but fgrabar repeats it, because another station
  // may add the same code in the meantime.
  setLeaveCheck(oCodigo, "fvalidapersonal");

  // Fixed size: the size the pages need, neither more nor less.
  adjustSize();
  setFixedSize(sizeHint());
}

// Loads here and not in the constructor because openPersonnelEditor sets lagregar and cCodperson
// on the finished object. The flag is set before the load, so a dialog hidden and shown again
// keeps what the user typed.
void Foredicionpersonal::showEvent(QShowEvent* event) {
  widgets::TForm::showEvent(event);
  if (loaded_) return;
  loaded_ = true;
  call("fcargainicial");
}

// Any name other than the first three gives the option combo, so call it only with the control
// name of a combo. kindOf falls back to Option in the same way.
QComboBox* Foredicionpersonal::comboOf(std::string_view control) const {
  if (control == "oEmpresa") return oEmpresa;
  if (control == "oHorario") return oHorario;
  if (control == "oGrupo") return oGrupo;
  return oOpcion;
}

ComboKind Foredicionpersonal::kindOf(const QComboBox* combo) const {
  if (combo == oEmpresa) return ComboKind::Company;
  if (combo == oHorario) return ComboKind::Schedule;
  if (combo == oGrupo) return ComboKind::Group;
  return ComboKind::Option;
}

// Collects the form into texts keyed by control name. An entry is made for each field of the
// table, even when nothing is chosen, so a blank control arrives as an empty text and not as a
// missing key.
PersonnelValues Foredicionpersonal::values() const {
  PersonnelValues v;
  for (const auto& f : personnelFieldMap()) {
    const QString name = QString::fromLatin1(f.control.data(), static_cast<qsizetype>(f.control.size()));
    std::string& out = v[std::string(f.control)];
    switch (f.conversion) {
    case Conversion::Code:
    case Conversion::Text:
    case Conversion::Number:
    case Conversion::Fixed: out = s(findChild<widgets::MaskedEdit*>(name)->text()); break;
    case Conversion::Memo: {
      // The file keeps the line ends of the program's Windows readers.
      QString text = oMemo1->toPlainText();
      // The text box separates lines with a single line feed, so two lines a and b are stored as
      // a, carriage return, line feed, b. setValues makes the reverse change.
      text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
      out = s(text);
      break;
    }
    case Conversion::Date: {
      const auto* picker = findChild<widgets::DatePicker*>(name);
      // The retirement picker always displays some date, so the check box decides whether it
      // counts: unticked, the stored text is empty.
      out = picker == oFecharetiro && !oFretiro->isChecked() ? std::string() : s(dtos(picker->date()));
      break;
    }
    case Conversion::Flag: out = oActivo->isChecked() ? "S" : "N"; break;
    case Conversion::Choice:
    case Conversion::Male:
      // buttons and codes run in parallel: the code at the checked button's position is the value.
      // With none checked the value stays empty.
      for (std::size_t k = 0; k < f.buttons.size(); ++k) {
        const auto* b = findChild<QRadioButton*>(
            QString::fromLatin1(f.buttons[k].data(), static_cast<qsizetype>(f.buttons[k].size())));
        if (b && b->isChecked()) {
          out = std::string(f.codes[k]);
          break;
        }
      }
      break;
    case Conversion::CompanyCode:
    case Conversion::ScheduleCode: {
      const QComboBox* box = comboOf(f.control);
      // The combo's text is a whole line of columns; only the code part is kept, cut according to
      // the kind of combo.
      out = comboItemCode(s(box->currentText()), kindOf(box));
      break;
    }
    }
  }
  return v;
}

// The reverse of values(). A control without an entry in the map is treated as empty, so a partial
// set of values blanks the rest of the form and leaves nothing from an earlier person.
void Foredicionpersonal::setValues(const PersonnelValues& v) {
  const auto value = [&v](std::string_view control) {
    const auto at = v.find(control);
    return at == v.end() ? std::string() : at->second;
  };
  for (const auto& f : personnelFieldMap()) {
    const QString name = QString::fromLatin1(f.control.data(), static_cast<qsizetype>(f.control.size()));
    const std::string text = value(f.control);
    switch (f.conversion) {
    case Conversion::Code:
    case Conversion::Text:
    case Conversion::Number:
    case Conversion::Fixed: {
      auto* field = findChild<widgets::MaskedEdit*>(name);
      // A record written elsewhere (an import, an older version) may hold
      // more than the input takes; an unchanged save must not cut it.
      const QString shown = q(text);
      if (shown.size() > field->maxLength()) field->setMaxLength(static_cast<int>(shown.size()));
      field->setText(shown);
      break;
    }
    case Conversion::Memo: {
      QString memo = q(text);
      memo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      oMemo1->setPlainText(memo);
      break;
    }
    case Conversion::Date: {
      auto* picker = findChild<widgets::DatePicker*>(name);
      const QDate date = fromDtos(text);
      if (picker == oFecharetiro) {
        // A stored retirement date stays stored unless the box is cleared.
        oFretiro->setChecked(date.isValid());
        // Without a stored date the picker rests on today, while the unticked box keeps values()
        // from returning that day.
        picker->setDate(date.isValid() ? date : platform::clock().today());
      } else {
        picker->setDate(date.isValid() ? date : platform::clock().today());
      }
      break;
    }
    case Conversion::Flag: oActivo->setChecked(text == "S"); break;
    case Conversion::Choice:
    case Conversion::Male:
      // Each button is set or cleared by its own code, so a text that matches no code leaves the
      // group with none selected.
      for (std::size_t k = 0; k < f.buttons.size(); ++k) {
        auto* b = findChild<QRadioButton*>(
            QString::fromLatin1(f.buttons[k].data(), static_cast<qsizetype>(f.buttons[k].size())));
        if (f.codes[k] == text)
          b->setChecked(true);
        else
          clearButton(b);
      }
      break;
    // Combos must already hold their items at this point, because the code is looked up among
    // them. That is why fcargainicial fills them first.
    case Conversion::CompanyCode: FBUSCARC(q(text), comboOf(f.control), 5, true); break;
    case Conversion::ScheduleCode: FBUSCARC(q(text), comboOf(f.control), 2, false); break;
    }
  }
}

// Selects the item that carries the code. The search works on a copy of the item texts, which
// keepComboCode may lengthen; whatever it added is then appended to the combo.
void Foredicionpersonal::FBUSCARC(const QString& code, QComboBox* combo, int length, bool fromRight) {
  const widgets::MethodTrace trace;
  (void)length;
  (void)fromRight; // the combo's kind says which end carries the code
  std::vector<std::string> items;
  for (int k = 0; k < combo->count(); ++k) items.push_back(s(combo->itemText(k)));
  const ComboKind kind = kindOf(combo);
  const std::size_t before = items.size();
  const int at = keepComboCode(items, s(code), kind);
  // Comes before the selection, as the index may belong to an item that was only just added.
  // Appending at the end keeps the earlier indexes valid.
  for (std::size_t k = before; k < items.size(); ++k) combo->addItem(q(items[k]));
  combo->setCurrentIndex(at);
}

// Fills the form in a fixed order: combos, then the person's values, then the photo. The values
// need the combo items, and the photo is looked up by the code and DNI standing in the fields.
void Foredicionpersonal::fcargainicial() {
  const widgets::MethodTrace trace;
  dbf::setHideDeleted(true);
  const auto folder = platform::workingFolder();
  for (QComboBox* box : {oEmpresa, oHorario, oGrupo, oOpcion}) {
    std::vector<std::string> items;
    const QString table = box == oEmpresa   ? QStringLiteral("gpempres")
                          : box == oHorario ? QStringLiteral("horario")
                          : box == oGrupo   ? QStringLiteral("gpgrupo")
                                            : QStringLiteral("gpopcion");
    // A table that can't be read leaves its combo with the "not defined" item, so the dialog still
    // opens.
    if (!widgets::tableStep([&] { items = comboItems(folder, kindOf(box)); }, table))
      items = {std::string(kNotDefined)};
    box->clear();
    for (const auto& item : items) box->addItem(q(item));
    box->setCurrentIndex(0);
  }

  const QDate today = platform::clock().today();
  if (lagregar) {
    oCodigo->setReadOnly(false);
    // The second date lies 10800 days back, about 29.6 years before today. Both are passed as
    // eight-digit texts, the form in which setValues reads dates.
    setValues(newPersonValues(s(dtos(today)), s(dtos(today.addDays(-10800)))));
    oModalidad->clear();
    // Set after setValues, so a new person starts without a retirement date whatever the starting
    // values hold; the picker is merely put on today.
    oFretiro->setChecked(false);
    oFecharetiro->setDate(today);
    oResumen->clear();
  } else {
    std::optional<PersonnelValues> stored;
    if (widgets::tableStep([&] { stored = loadPersonValues(folder, s(cCodperson)); }, QStringLiteral("personal")) &&
        stored) {
      setValues(*stored);
      // Built from the fields just filled, so the summary shows the stored name, address and post.
      // It is not updated while the user types.
      oResumen->setText(oNombre->text().trimmed() + QStringLiteral("\r\n") + oDireccion->text().trimmed() +
                        QStringLiteral("\r\n") + oPuesto->text().trimmed());
    } else if (stored == std::nullopt) {
      // Reached when no record was found as well as when the table step failed, since stored is
      // empty in both cases. The code shows which person was meant.
      oCodigo->setText(cCodperson);
    }
    // An existing person's code can't be changed here, because fgrabar updates the record found
    // under cCodperson.
    oCodigo->setReadOnly(true);
  }
  // The photo field's own showing: a new person shows the picture of
  // nobody.
  fcargafoto();
  oFolder->setCurrentIndex(0);
  (lagregar ? static_cast<QWidget*>(oCodigo) : static_cast<QWidget*>(oDNI))->setFocus();
}

// Clears the panel first, so a missing or unreadable file leaves it blank and not with the
// previous person's picture. The image is scaled to fit without distortion: 300 by 300 becomes 120
// by 120 in a panel of 120 by 150.
void Foredicionpersonal::showPhoto(QLabel* panel, const QString& file) {
  panel->clear();
  QImageReader reader(file);
  // A picture keeps its own format whatever its name says (a PNG stored as
  // .jpg still shows).
  reader.setDecideFormatFromContent(true);
  // Applies the orientation stored in the picture, so photos taken with a turned camera stand
  // upright.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (!image.isNull())
    panel->setPixmap(QPixmap::fromImage(image.scaled(panel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void Foredicionpersonal::fcargafoto() {
  const widgets::MethodTrace trace;
  const auto folder = photoFolder(platform::workingFolder());
  // Tries one name more than the personnel list does: the bare code with .jpg, after the other
  // three.
  static const PhotoOrder order = {PhotoName::CodeBmp, PhotoName::CodeJpg, PhotoName::Dni, PhotoName::Code};
  // Uses the texts now in the fields, not the stored record, so a changed code or DNI can lead to
  // another picture.
  const auto file = personPhoto(folder, s(oCodigo->text()), s(oDNI->text()), order);
  photoShown_ = q(file.string());
  showPhoto(oImage2, photoShown_);
  showPhoto(ofotofija, photoShown_);
}

// Shows the picture on file, lets the user pick another and stores it on a "Yes". A new person
// can't pick one, as there is no saved record yet. Whatever the choice, the last step shows what
// is really in the folder, so a declined or failed picture does not stay on the panel.
void Foredicionpersonal::fcargarimagen() {
  const widgets::MethodTrace trace;
  const auto folder = photoFolder(platform::workingFolder());
  const std::string code = s(oCodigo->text());
  const std::string dni = s(oDNI->text());
  // Only the two names built on "IMF" and the code count here; a picture stored under the DNI is
  // not used for this first showing.
  const auto own = findPhoto(folder, code, dni, {PhotoName::CodeBmp, PhotoName::CodeJpg});
  showPhoto(oImage2, q((own ? *own : folder / std::string(kNoPhoto)).string()));
  if (!lagregar) {
    const QString chosen =
        platform::dialogs().openPicture(this, QStringLiteral("Abrir imagen"), q(platform::workingFolder().string()));
    // An empty name means the user cancelled the file dialog.
    if (!chosen.isEmpty()) {
      showPhoto(oImage2, chosen);
      if (platform::dialogs().question(this, QCoreApplication::applicationName(),
                                       QStringLiteral("Desea almacenar la imagen ") + QFileInfo(chosen).fileName() +
                                           QStringLiteral(" al Archivo personal de ") + oNombre->text())) {
        // A returned text means failure: its details go to the status bar, while the message box
        // tells the user in general terms.
        if (const auto failure = storePersonPhoto(folder, s(chosen), code, dni)) {
          oStatusBar->showMessage(q(*failure));
          platform::dialogs().message(this, platform::MessageKind::Warning, kAviso,
                                      QStringLiteral("No se pudo almacenar la imagen; se conserva la foto anterior "));
        }
      }
    }
  }
  fcargafoto();
}

// Has three results: true or false when the table was searched, none when it could not be. The
// code is normalised and written back to the field first, so the user sees the form that is
// compared and stored.
std::optional<bool> Foredicionpersonal::registered() {
  oCodigo->setText(q(normalisePersonCode(s(oCodigo->text()))));
  bool found = false;
  if (!widgets::tableStep([&] { found = personCodeRegistered(platform::workingFolder(), s(oCodigo->text())); },
                          QStringLiteral("personal")))
    return std::nullopt;
  return found;
}

bool Foredicionpersonal::fvalidapersonal() {
  const widgets::MethodTrace trace;
  // The code of a person being edited is the record's own.
  if (!lagregar) return true;
  const auto found = registered();
  // An unreadable table does not hold the focus: the result is none and the field may be left.
  // fgrabar makes the same check again and stops there.
  if (found && *found) {
    platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral(" Aviso "), kRegistered);
    return false;
  }
  return true;
}

void Foredicionpersonal::fgrabard() {
  const widgets::MethodTrace trace;
  fgrabar();
}

// Saves in stages: confirmation, salary check, code checks for a new person, then the write. Each
// failed stage returns with the dialog open and the typed values kept; accept() is reached only
// after a successful write.
void Foredicionpersonal::fgrabar() {
  const widgets::MethodTrace trace;
  if (!platform::dialogs().question(this, QStringLiteral("Confirmar "),
                                    QStringLiteral("Desea Registrar o Actualizar los Datos del Presente Trabajador ")))
    return;
  if (!salaryStorable(s(oSueldo->text()))) {
    platform::dialogs().message(
        this, platform::MessageKind::Warning, kAviso,
        QStringLiteral("El Sueldo no puede llevar céntimos: el archivo de personal guarda montos enteros "));
    // Pages are numbered from 1 in the field table and tabs from 0, so page 3 is tab 2. The tab is
    // opened before the focus is set, because the field must be visible to show the cursor.
    oFolder->setCurrentIndex(personnelField("SUELDO").page - 1);
    oSueldo->setFocus();
    return;
  }
  const auto folder = platform::workingFolder();
  if (lagregar) {
    // Normalised before the test, so a code that normalising reduces to nothing is refused as
    // empty.
    oCodigo->setText(q(normalisePersonCode(s(oCodigo->text()))));
    if (oCodigo->text().isEmpty()) {
      platform::dialogs().message(this, platform::MessageKind::Warning, kAviso,
                                  QStringLiteral("Debe ingresar el Codigo del Trabajador "));
      oCodigo->setFocus();
      return;
    }
    const auto found = registered();
    if (!found) return; // the file is held elsewhere: the person was told
    if (*found) {
      platform::dialogs().message(this, platform::MessageKind::Warning, QStringLiteral(" Aviso "), kRegistered);
      platform::dialogs().message(this, platform::MessageKind::Warning, kAviso, kRegistered);
      return;
    }
    // Read only after the code has been normalised in its field, so the record carries the form
    // that was checked.
    PersonnelValues v = values();
    PersonSave result = PersonSave::Saved;
    if (!widgets::tableStep([&] { result = addPerson(folder, v); }, QStringLiteral("personal"))) return;
    if (result == PersonSave::Registered) {
      // Another station added the code after it was checked.
      platform::dialogs().message(this, platform::MessageKind::Warning, kAviso, kRegistered);
      return;
    }
    // Set only once the new record is written; an update or a failed add leaves it alone.
    shell::session().LAGREGADO = true;
  } else {
    PersonSave result = PersonSave::Saved;
    const PersonnelValues v = values();
    // The record is found by the code the dialog was opened with, not by the text in the field.
    if (!widgets::tableStep([&] { result = updatePerson(folder, s(cCodperson), v); }, QStringLiteral("personal")))
      return;
    if (result == PersonSave::NotFound) {
      platform::dialogs().message(
          this, platform::MessageKind::Warning, kAviso,
          QStringLiteral("El trabajador ya no se encuentra en el archivo de personal; no se grabaron los datos "));
      return;
    }
  }
  accept();
}

void Foredicionpersonal::fsalida() {
  const widgets::MethodTrace trace;
  // Closes without saving and without asking, so unsaved changes are lost; fsalir does the same
  // for the lower button.
  reject();
}

void Foredicionpersonal::fsalir() {
  const widgets::MethodTrace trace;
  reject();
}

void Foredicionpersonal::fenrolar() {
  const widgets::MethodTrace trace;
  const std::array<QRadioButton*, 5> buttons = {oReloj1, oReloj2, oReloj3, oReloj4, oReloj5};
  // The clock number is the button's position plus one: with the third button checked, k is 2 and
  // nreloj becomes 3. With none checked nreloj keeps its value.
  for (std::size_t k = 0; k < buttons.size(); ++k)
    if (buttons[k]->isChecked()) nreloj = static_cast<int>(k) + 1;
  // A copy is taken, so the call below is not disturbed if the opener is replaced while it runs.
  const auto opener = enrolmentHook();
  if (!opener) return;
  // The window handed over is the owner's parent if there is one, else the owner, else this
  // dialog, so it is never null.
  QWidget* mainWindow = parentWidget() && parentWidget()->parentWidget() ? parentWidget()->parentWidget()
                        : parentWidget()                                 ? parentWidget()
                                                                         : this;
  const QString code = oCodigo->text();
  // The code is passed both as a number and as text, since the number alone would lose leading
  // zeros.
  opener(mainWindow, nreloj, static_cast<std::int64_t>(codeValue(s(code))), code, oDNI->text());
}

void openPersonnelEditor(QWidget* owner, const PersonnelEditorRequest& request) {
  Foredicionpersonal editor(owner);
  // These two must be set before openModal, because showing the dialog starts the load that reads
  // them.
  editor.lagregar = request.lagregar;
  editor.cCodperson = q(request.cCodperson);
  editor.setWindowTitle(request.caption);
  editor.openModal();
}

} // namespace organisation
