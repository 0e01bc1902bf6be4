/*
 * Copies a window's layout into a report definition and hands the finished report to the preview.
 * The column and group callbacks index the caller's vector by reference when called, so the vector
 * itself, not only its rows, must stay alive.
 */
#include "widgets/gridprint.h"

#include "platform/services.h"

namespace widgets {

QString element(const GridRow& row, int n) { return gridText(row.value(n - 1)); }

PrintColumn elementColumn(const QString& heading, int n, int maxChars) {
  return {heading, [n, maxChars](const GridRow& row, int) {
            const QString text = element(row, n);
            // A limit of 0 or less keeps the whole text; 3 turns ABCDE into ABC.
            return maxChars > 0 ? text.left(maxChars) : text;
          }};
}

Report makeReport(const PrintLayout& layout, const ListingRows& rows) {
  ReportDefinition definition;
  definition.title = layout.title;
  definition.font = layout.font;
  definition.rules = layout.rules;
  definition.pageWord = layout.pageWord;
  definition.jobName = layout.jobName;
  definition.columnGap = layout.columnGap;
  definition.ruleAboveHeadings = layout.ruleAboveHeadings;
  if (layout.picture) definition.picture = reportPicture();
  for (const auto& column : layout.columns) {
    definition.columns.push_back({column.heading,
                                  [&rows, value = column.value](int r) {
                                    // r counts from 0, the printed number from 1; a column without
                                    // a function prints blank.
                                    return value ? value(*rows[static_cast<std::size_t>(r)], r + 1) : QString();
                                  },
                                  column.alignment});
  }
  // Grouping needs both functions; with only one, neither is passed on.
  if (layout.groupKey && layout.groupFooter) {
    definition.groupKey = [&rows, key = layout.groupKey](int r) { return key(*rows[static_cast<std::size_t>(r)]); };
    definition.groupFooter = [&rows, footer = layout.groupFooter](int r) {
      return footer(*rows[static_cast<std::size_t>(r)]);
    };
  }
  // The row count is taken once, so the vector must not shrink while the report is in use.
  return Report(std::move(definition), static_cast<int>(rows.size()), platform::clock().now());
}

void printRows(QWidget* parent, const PrintLayout& layout, const ListingRows& rows) {
  const Report report = makeReport(layout, rows);
  platform::dialogs().preview(parent, layout.jobName.isEmpty() ? layout.title : layout.jobName, report);
}

} // namespace widgets
