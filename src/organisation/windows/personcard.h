#pragma once

#include "organisation/personnelfile.h"
#include "widgets/report.h"

#include <QImage>
#include <QString>

#include <vector>

// The person's card: one sheet with the company's lines, the photo, the
// person's data and the notes, laid out in dots of the sheet (1/300 inch)
// where the card has always put them.
namespace organisation {

inline const QString kCardTitle = QStringLiteral("FICHA DE PERSONAL ");

// The pages of the card. Notes that do not fit the first sheet go on to as
// many more as they need; a line too long for the width of the notes is
// broken, never cut. A null photo draws no picture.
std::vector<widgets::Page> personCardPages(const PersonRecord& person, const CardCompany& company, const QImage& photo);

} // namespace organisation
