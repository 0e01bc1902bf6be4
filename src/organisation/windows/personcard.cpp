/*
 * Builds the page model of a person's card as pages of placed text and picture items; nothing is
 * painted here. personCardPages first fills one sheet at fixed positions with the heading lines,
 * the photo and the label and value pairs. It then lets the notes run down from a fixed top,
 * opening further sheets as they are needed. The notes come from notesLines already broken to the
 * width, so the page loop only has to watch the height. Text goes through placed, which takes the
 * item's height from the font, and the page loop uses the same measure for its bottom check.
 */
#include "organisation/windows/personcard.h"

#include <QFontMetricsF>

namespace organisation {

namespace {

using widgets::Page;
using widgets::PageItem;
using widgets::ReportFont;

const ReportFont kHeaderFont{QStringLiteral("Arial"), 12, true};
const ReportFont kTitleFont{QStringLiteral("Arial"), 14, true};
const ReportFont kLabelFont{QStringLiteral("Arial"), 12, false};
const ReportFont kValueFont{QStringLiteral("Arial"), 12, true};
const ReportFont kNotesFont{QStringLiteral("Arial"), 10, false};

constexpr double kCentredLeft = 35;
constexpr double kCentredWidth = 2100;
constexpr double kNotesLeft = 150;
constexpr double kNotesWidth = 2000;
constexpr double kNotesTop = 2000;
constexpr double kNotesStep = 45;
constexpr double kMargin = 100; // kept clear at the bottom of a sheet and at the top of the next
constexpr int kMemoWidth = 255;

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The result is used as a height on the sheet and compared with positions on it, so reportQFont
// has to give a font sized in the sheet's own units.
double lineHeight(const ReportFont& font) { return QFontMetricsF(widgets::reportQFont(font)).height(); }

PageItem placed(double x, double y, double width, const QString& text, const ReportFont& font,
                Qt::Alignment alignment = Qt::AlignLeft) {
  PageItem item;
  item.kind = PageItem::Kind::Text;
  item.role = PageItem::Role::Placed;
  item.rect = QRectF(x, y, width, lineHeight(font));
  item.text = text;
  item.alignment = alignment;
  item.font = font;
  return item;
}

Page blankPage(int number) {
  Page page;
  page.number = number;
  page.size = widgets::a4Sheet();
  return page;
}

// The notes as lines that fit their width in their font: the card's lines of
// 255 characters, each broken again after the last blank that fits.
QStringList notesLines(const std::string& notes) {
  const QFontMetricsF fm(widgets::reportQFont(kNotesFont));
  QStringList out;
  for (const std::string& memoLine : memoLines(notes, kMemoWidth)) {
    QString rest = q(memoLine);
    while (fm.horizontalAdvance(rest) > kNotesWidth) {
      // Starting at one character guarantees progress: even a character wider than the whole
      // column is taken, and the outer loop ends.
      qsizetype fits = 1;
      while (fits < rest.size() && fm.horizontalAdvance(rest.left(fits + 1)) <= kNotesWidth) ++fits;
      // The search runs backwards from the last character that fits. For "ab cd" with four
      // characters fitting, the blank is at 2 and the cut at 3, which gives "ab " and leaves "cd".
      const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '), fits - 1);
      // A blank at position 0 does not count, since cutting there would put out a line of one
      // blank; the text is then cut in mid-word at the width.
      const qsizetype cut = blank > 0 ? blank + 1 : fits;
      out << rest.left(cut);
      rest = rest.mid(cut);
    }
    // This also puts out an empty memo line, so blank lines in the notes keep their place on the
    // paper.
    out << rest;
  }
  return out;
}

} // namespace

std::vector<Page> personCardPages(const PersonRecord& person, const CardCompany& company, const QImage& photo) {
  std::vector<Page> pages;
  pages.push_back(blankPage(1));
  // This reference is good only while `pages` does not grow. Adding a page may move the vector's
  // elements, which is why the notes loop goes through pages.back() instead.
  auto& items = pages.back().items;

  if (!photo.isNull()) {
    PageItem picture;
    picture.kind = PageItem::Kind::Picture;
    picture.role = PageItem::Role::Placed;
    // The two points are opposite corners, so the picture is 550 wide and 600 high. It ends at x
    // 700, left of the first four pairs at 750, and above the telephones at 900.
    picture.rect = QRectF(QPointF(150, 250), QPointF(700, 850));
    picture.image = photo;
    items.push_back(picture);
  }

  items.push_back(placed(kCentredLeft, 100, kCentredWidth,
                         q(company.name) + QString(15, QLatin1Char(' ')) + q(company.taxNumber), kHeaderFont,
                         Qt::AlignHCenter));
  items.push_back(placed(kCentredLeft, 150, kCentredWidth, q(company.address), kHeaderFont, Qt::AlignHCenter));
  items.push_back(
      placed(kCentredLeft, 200, kCentredWidth, QStringLiteral("   FICHA DE PERSONAL  "), kTitleFont, Qt::AlignHCenter));

  // Each value stands 50 below its label and each pair 150 below the one before. The first four
  // pairs start at 750 to leave room for the picture, even when there is none.
  const struct {
    double labelX, labelY, valueX, valueY, width;
    QString label;
    QString value;
  } pairs[] = {
      {750, 300, 750, 350, 1000, QStringLiteral("Nombres  : "), q(person.row.name)},
      {750, 450, 750, 500, 1000, QStringLiteral("DNI  : "), q(person.row.dni)},
      {750, 600, 750, 650, 1000, QStringLiteral("Fecha de Nacimiento  : "), q(captionDate(person.birth))},
      {750, 750, 750, 800, 1000, QStringLiteral("Fecha de Ingreso  : "), q(captionDate(person.entry))},
      {150, 900, 180, 950, 2000, QStringLiteral("Telefonos : "),
       q(person.phone1) + QString(10, QLatin1Char(' ')) + q(person.phone2) + QString(10, QLatin1Char(' ')) +
           q(person.fax)},
      {150, 1050, 180, 1100, 2000, QStringLiteral("Direccion  : "), q(person.address)},
      {150, 1200, 180, 1250, 2000, QStringLiteral("Email : "), q(person.mail)},
      {150, 1350, 180, 1400, 2000, QStringLiteral("Referencia Familiar  : "), q(person.familyRef)},
      {150, 1500, 180, 1550, 2000, QStringLiteral("Direccion Referencial : "), q(person.addressRef)},
      {150, 1650, 180, 1700, 2000, QStringLiteral("Nros .  CCUSSP  y Autogenerado   : "),
       q(person.cusspp) + QString(20, QLatin1Char(' ')) + q(person.autogen)},
      {150, 1800, 180, 1850, 2000, QStringLiteral("Cargo    : "), q(person.post)},
  };
  for (const auto& p : pairs) {
    items.push_back(placed(p.labelX, p.labelY, p.width, p.label, kLabelFont));
    items.push_back(placed(p.valueX, p.valueY, p.width, p.value, kValueFont));
  }
  items.push_back(placed(kNotesLeft, kNotesTop, kNotesWidth, QStringLiteral("Datos Complementarios : "), kHeaderFont));

  // Line n of the notes stands at 2000 + 45 n; a line that would run past
  // the bottom margin starts the next sheet, whose lines keep that spacing
  // from its top margin.
  const double bottom = widgets::a4Sheet().height() - kMargin;
  const double height = lineHeight(kNotesFont);
  double y = kNotesTop + kNotesStep;
  for (const QString& line : notesLines(person.notes)) {
    // The test uses the height of the line, not the step of 45, so the last line on a sheet has to
    // fit whole.
    if (y + height > bottom) {
      pages.push_back(blankPage(static_cast<int>(pages.size()) + 1));
      y = kMargin;
    }
    pages.back().items.push_back(placed(kNotesLeft, y, kNotesWidth, line, kNotesFont));
    y += kNotesStep;
  }
  return pages;
}

} // namespace organisation
