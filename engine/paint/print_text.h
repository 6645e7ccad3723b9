#pragma once
// Placeholders of printed texts (%TITLE%, %SCALE%, %DATE%...) for the map
// notice, which fills them in as a page's frame texts would be.

#include <QtCore/QDateTime>
#include <QtCore/QString>

class QemMgr;

// The number with commas between groups of three digits (1234567890 gives
// "1,234,567,890"); 0 and below give "".
QString FormatThousands(int64_t n);

// The value of one name of the list below (any other name: itself).
QString EvalPrintKeyword(const QString& name, QemMgr* project, double scale, const QString& layoutTitle,
                         const QDateTime& now = QDateTime::currentDateTime());

// The text with every name between two "%" signs replaced, names compared
// ignoring case:
//   TITLE                 the project's title
//   PRINTINFOTITLE        the print layout's title (none: empty)
//   SCALE, SCALEDENOMI    the scale of the project's current layer's frame
//   CURRENT_SCALE, CURRENT_SCALEDENOMI   `scale`
//   DATE, TIME, DATETIME  `now` in the settings' long date and time forms
// The scales are rounded and grouped, "1:" in front of the forms without
// DENOMI; a scale that rounds to 0 or less gives "". Any other name stands
// for itself (its percent signs dropped); a "%" without a partner is kept.
// The result is cut to `limit` characters: 8,000 for the map notice, the
// frame texts of a printed page take up to 19,999.
QString ExpandPrintText(const QString& text, QemMgr* project, double scale,
                        const QString& layoutTitle = QString(),
                        const QDateTime& now = QDateTime::currentDateTime(), qsizetype limit = 8000);
