/*
 * Turns a printer set-up into lines of key=value text and back. Writing escapes the free-text
 * values, so that one value stays on one line, and gives lengths in millimetres. Reading collects
 * everything in local values, checks the margins against the finished page once all lines are in,
 * and assigns the result last. Lines may therefore come in any order, a repeated key takes its
 * last value, and a missing page, orientation or margin line leaves A4, portrait or zero.
 */
#include "util/gfx/zu_printer_setup.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QStringList>
#include <QtGui/QPageSize>

#include "platform/core/crt_format.h"
#include "platform/core/crt_parse.h"

namespace {

constexpr double kMaxMillimetres = 100000.0;  // 100 m: no page is larger

// The backslash is doubled so that a real backslash followed by n does not read back as a line
// end. The carriage return is escaped too, because FromText drops one at the end of a line.
QString Escape(const QString& s)
{
    QString out;
    for (QChar c : s) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

// On failure out holds the part decoded so far, so callers pass a scratch value.
bool Unescape(const QString& s, QString& out)
{
    out.clear();
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'\\') {
            out += s[i];
            continue;
        }
        // Steps on to the escaped character; a lone backslash at the end has none and is refused.
        if (++i >= s.size()) return false;
        if (s[i] == u'\\')
            out += u'\\';
        else if (s[i] == u'n')
            out += u'\n';
        else if (s[i] == u'r')
            out += u'\r';
        else
            return false;
    }
    return true;
}

QString Number(double v) { return TextFormat(u"%.10g", v); }

// The number must fill the whole trimmed text and lie between 0 and the limit. A NaN fails both
// range comparisons. As out is written before the checks, it counts only when true is returned.
bool ReadNumber(QStringView text, double& out)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty()) return false;
    qsizetype end = 0;
    bool overflow = false;
    out = CrtParse::ToDouble(t, &end, &overflow);
    return end == t.size() && !overflow && out >= 0 && out <= kMaxMillimetres;
}

}  // namespace

QString ZuPrinterSetup::ToText() const
{
    QString text = QStringLiteral("Printer=") + Escape(printerName) + u'\n';
    if (!outputFile.isEmpty()) text += QStringLiteral("Output=") + Escape(outputFile) + u'\n';
    const QPageSize size = layout.pageSize();
    if (size.isValid() && size.id() != QPageSize::Custom) {
        text += QStringLiteral("Page=") + size.key() + u'\n';
    } else {
        // An invalid page size is written as 210 x 297, so the text still has a page that FromText
        // accepts.
        const QSizeF mm = size.isValid() ? size.size(QPageSize::Millimeter) : QSizeF(210, 297);
        text += QStringLiteral("Page=Custom:") + Number(mm.width()) + u'x' + Number(mm.height()) + u'\n';
    }
    text += QStringLiteral("Orientation=") +
            (layout.orientation() == QPageLayout::Landscape ? QStringLiteral("Landscape")
                                                            : QStringLiteral("Portrait")) +
            u'\n';
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    text += QStringLiteral("Margins=") + Number(m.left()) + u',' + Number(m.top()) + u',' +
            Number(m.right()) + u',' + Number(m.bottom()) + u'\n';
    return text;
}

bool ZuPrinterSetup::FromText(const QString& text, ZuPrinterSetup& out)
{
    ZuPrinterSetup v;
    QPageSize size(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins;
    for (const QString& rawLine : text.split(u'\n')) {
        QString line = rawLine;
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty()) continue;
        // Splits at the first equals sign, so a value may contain more of them. A line without
        // one, or with nothing before it, fails the whole text.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) return false;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (key == u"Printer") {
            if (!Unescape(value, v.printerName)) return false;
        } else if (key == u"Output") {
            if (!Unescape(value, v.outputFile)) return false;
        } else if (key == u"Page") {
            if (value.startsWith(QStringLiteral("Custom:"))) {
                const QStringList wh = value.mid(7).split(u'x');
                double w = 0, h = 0;
                if (wh.size() != 2 || !ReadNumber(wh[0], w) || !ReadNumber(wh[1], h) || w <= 0 || h <= 0)
                    return false;
                size = QPageSize(QSizeF(w, h), QPageSize::Millimeter);
            } else {
                // Custom doubles as the mark for "not found", so a bare "Custom" without
                // measurements is refused as well.
                QPageSize::PageSizeId found = QPageSize::Custom;
                for (int id = 0; id < int(QPageSize::LastPageSize); ++id) {
                    if (QPageSize::key(QPageSize::PageSizeId(id)) == value) {
                        found = QPageSize::PageSizeId(id);
                        break;
                    }
                }
                if (found == QPageSize::Custom) return false;
                size = QPageSize(found);
            }
        } else if (key == u"Orientation") {
            if (value == u"Portrait")
                orientation = QPageLayout::Portrait;
            else if (value == u"Landscape")
                orientation = QPageLayout::Landscape;
            else
                return false;
        } else if (key == u"Margins") {
            const QStringList parts = value.split(u',');
            double n[4] = {};
            if (parts.size() != 4) return false;
            for (int i = 0; i < 4; ++i)
                if (!ReadNumber(parts[i], n[i])) return false;
            margins = QMarginsF(n[0], n[1], n[2], n[3]);
        }
    }
    if (v.printerName.isEmpty()) return false;
    // Starts with zero margins, as the real ones can be judged only against the final size and
    // orientation. On A4, left and right together must stay below 210 in portrait but below 297 in
    // landscape.
    v.layout = QPageLayout(size, orientation, QMarginsF(), QPageLayout::Millimeter);
    // Margins that leave no printable area are refused rather than clipped.
    const QSizeF page = v.layout.fullRect(QPageLayout::Millimeter).size();
    if (margins.left() + margins.right() >= page.width() || margins.top() + margins.bottom() >= page.height())
        return false;
    if (!v.layout.setMargins(margins)) return false;
    out = v;
    return true;
}

bool ZuPrinterSetup::operator==(const ZuPrinterSetup& other) const
{
    return printerName == other.printerName && outputFile == other.outputFile &&
           layout.isEquivalentTo(other.layout);
}
