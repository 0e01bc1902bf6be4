/*
 * Builds a fixed-size error dialog: a read-only notice on top, a row of option buttons under it
 * and a hidden memo with the error log. The constructor does it all, so the log must be written
 * before the dialog is made. A button closes the dialog with its number counted from 1, which the
 * caller reads from `exec`. The message passed in is only held in `cMessage`, not displayed.
 */
#include "platform/errorform.h"

#include "dbf/codepage.h"

#include <QFile>
#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace platform {
namespace {

// The one source of the notice: `notice()` joins the lines with CR LF, the memo with LF, so the
// two texts cannot drift apart.
const QStringList& noticeLines() {
  static const QStringList lines{
      QStringLiteral("El Programa ha encontrado un Error en el proceso. Se recomienda salir del Sistema. "),
      QStringLiteral("Intente Nuevamente. En Caso Persistiera el Problema. Consulte a Nuestro Departamento "
                     "Tecnico  "),
      QStringLiteral("Indicando Claramente los Detalles del Problema y Sistema Operativo que Utilize."),
      QStringLiteral("La Presente Version. Solo tiene Comprobado su Uso en Windows XP/WINDOWS VISTA/WINDOWS7 DE "
                     "32BITS "),
      QStringLiteral("Para Versiones de 34 Bits - Sirvase Consultar -   Disculpe Los Inconvenientes .   "),
  };
  return lines;
}

constexpr int kWidth = 600;
constexpr int kNoticeHeight = 110;
constexpr int kButtonTop = kNoticeHeight + 5;
// 110 + 5 puts the buttons at 115; with 25 for them and 5 below, the dialog is 145 high.
constexpr int kHeight = kButtonTop + 25 + 5;

} // namespace

QString TErrorForm::notice() { return noticeLines().join(QStringLiteral("\r\n")); }

TErrorForm::TErrorForm(QString message, QStringList options, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      cMessage(std::move(message)), aOptions(std::move(options)) {
  // Runs after the members are set, since it makes the buttons from `aOptions`.
  CreateForm();
}

void TErrorForm::CreateForm() {
  setWindowTitle(QStringLiteral("Velmora..... Mensaje de Error "));
  setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxCritical));
  setFixedSize(kWidth, kHeight);

  oMemo1 = new QPlainTextEdit(this);
  oMemo1->setObjectName(QStringLiteral("oMemo1"));
  oMemo1->setReadOnly(true);
  oMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  oMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  oMemo1->setPlainText(noticeLines().join(QLatin1Char('\n')));
  oMemo1->setGeometry(0, 0, kWidth, kNoticeHeight);

  for (qsizetype i = 0; i < aOptions.size(); ++i) {
    auto* b = new QPushButton(aOptions[i], this);
    const int n = static_cast<int>(i);
    // Buttons of 75 stand 80 apart: 5, 85, 165 and so on. Seven end at 560; an eighth would pass
    // the width of 600.
    b->setGeometry(5 + 80 * n, kButtonTop, 75, 25);
    // Counted from 1 because 0 is QDialog::Rejected, the result of closing the dialog without a
    // button.
    connect(b, &QPushButton::clicked, this, [this, n] { done(n + 1); });
    buttons_.push_back(b);
  }
  if (!buttons_.empty()) {
    buttons_.front()->setDefault(true);
    buttons_.front()->setFocus();
  }

  // The log as it stands when the dialog opens; it was written just before.
  oMemo2 = new QPlainTextEdit(this);
  oMemo2->setObjectName(QStringLiteral("oMemo2"));
  oMemo2->setReadOnly(true);
  QFont fixed(QStringLiteral("Courier New"));
  fixed.setStyleHint(QFont::TypeWriter);
  oMemo2->setFont(fixed);
  // A relative name, found in the current folder, where `LOGERROR` writes it. If it cannot be
  // opened the memo stays empty.
  QFile log(QStringLiteral("Error.log"));
  if (log.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = log.readAll();
    oMemo2->setPlainText(QString::fromStdString(dbf::cp1252::toUtf8(std::string_view(bytes.constData(),
                                                                              static_cast<std::size_t>(bytes.size())))));
  }
  oMemo2->setGeometry(0, kHeight, kWidth, 0);
  oMemo2->hide();
}

} // namespace platform
