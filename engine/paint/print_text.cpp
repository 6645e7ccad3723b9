/*
 * Fills names written between percent signs into a text. ExpandPrintText scans once from left to
 * right and hands each name to EvalPrintKeyword, so percent signs inside a substituted value are
 * not expanded again. Both scale sources pass through ScaleText, which rounds and then groups the
 * digits with FormatThousands.
 */
#include "engine/paint/print_text.h"

#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_sys.h"
#include "util/core/zu_types.h"

namespace {

constexpr qsizetype kMaxName = 3999;
constexpr qsizetype kMaxValue = 3999;

QString ScaleText(double denominator, bool withPrefix)
{
    const int64_t n = RoundToInt(denominator);
    // Tested after rounding, so 0.4 gives an empty text and not a bare "1:".
    if (n <= 0) return QString();
    return withPrefix ? QStringLiteral("1:") + FormatThousands(n) : FormatThousands(n);
}

// 0 stands for no project or no current layer; ScaleText turns it into an empty text.
double ProjectScale(QemMgr* project)
{
    if (!project) return 0;
    QemLayer* layer = project->GetCurLayer();
    return layer ? layer->GetScaleDenomi() : 0;
}

}  // namespace

QString EvalPrintKeyword(const QString& name, QemMgr* project, double scale, const QString& layoutTitle,
                         const QDateTime& now)
{
    const auto is = [&name](const char* word) {
        return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    if (is("TITLE")) return project ? project->GetTitle() : QString();
    if (is("PRINTINFOTITLE")) return layoutTitle;
    if (is("SCALE")) return ScaleText(ProjectScale(project), true);
    if (is("CURRENT_SCALE")) return ScaleText(scale, true);
    if (is("SCALEDENOMI")) return ScaleText(ProjectScale(project), false);
    if (is("CURRENT_SCALEDENOMI")) return ScaleText(scale, false);
    if (is("DATE")) return ZuSys::FormatLongDate(now);
    if (is("TIME")) return ZuSys::FormatTime(now);
    if (is("DATETIME")) return ZuSys::FormatLongDate(now) + u' ' + ZuSys::FormatTime(now);
    return name;
}

QString FormatThousands(int64_t n)
{
    if (n < 1) return QString();
    // Every group of three digits, however large the number.
    QString digits = QString::number(n);
    // Working from the right keeps the positions still to visit valid: 1234567 gets a comma at 4,
    // then at 1. Stopping at 0 avoids a leading comma for 999.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, u',');
    return digits;
}

QString ExpandPrintText(const QString& text, QemMgr* project, double scale, const QString& layoutTitle,
                        const QDateTime& now, qsizetype limit)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size() && out.size() < limit) {
        const QChar c = text[i];
        const qsizetype close = c == u'%' ? text.indexOf(u'%', i + 1) : -1;
        if (close < 0) {
            out += c;
            ++i;
            continue;
        }
        const QString name = text.mid(i + 1, std::min(close - i - 1, kMaxName));
        // An empty name, as in "a%%b", adds nothing, so both signs vanish.
        if (!name.isEmpty()) out += EvalPrintKeyword(name, project, scale, layoutTitle, now).left(kMaxValue);
        i = close + 1;
    }
    // The loop checks the length only before appending, so the last value can overshoot the limit.
    out.truncate(limit);
    return out;
}
