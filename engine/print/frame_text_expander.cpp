/*
 * Fills a print template's text with the values known at print time. Expand walks the text, cuts
 * out the names between matching percent signs and hands them to EvalKeyword, whose rules run in a
 * fixed order: titles, scales, grid codes, times, corners, then the "#" and "@" forms and plain
 * key pairs. The first rule that claims a name decides, so a built-in word hides a key pair of the
 * same name. A miss travels back as a return value, and Expand then writes the placeholder out
 * again. Fields of the record database are handled in Expand itself, which calls itself once on
 * their text.
 */
#include "engine/print/frame_text_expander.h"

#include <array>
#include <cmath>
#include <cstring>

#include "engine/db/qem_db.h"
#include "engine/layer/layer_elements.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/print_text.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_str_width.h"
#include "util/core/zu_sys.h"
#include "util/gfx/zu_sheet_code.h"

namespace {

constexpr char16_t kWidePercent = 0xFF05;

bool Is(const QString& a, const char* word)
{
    return a.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool StartsWith(const QString& a, const char* word)
{
    return a.startsWith(QLatin1String(word), Qt::CaseInsensitive);
}

// Leading digits from `at` as a number; 0 without any.
int DigitsAt(const QString& s, qsizetype at)
{
    int n = 0;
    // isDigit also accepts digits of other scripts; the test below 128 keeps the sum to ASCII.
    for (qsizetype i = at; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i)
        n = n * 10 + (s[i].unicode() - u'0');
    return n;
}

// Rounds, then groups: 2500 gives "1:2,500" with the prefix and "2,500" without.
QString ScaleText(double v, bool prefix)
{
    const int64_t n = RoundToInt(v);
    const QString grouped = FormatThousands(n);
    return prefix ? QStringLiteral("1:") + grouped : grouped;
}

// 0 stands for no project or no current layer; both callers test for a value above 0 before
// printing.
double MainScale(QemMgr* main)
{
    QemLayer* layer = main ? main->GetCurLayer() : nullptr;
    return layer ? layer->GetScaleDenomi() : 0;
}

// A missing database or field gives an empty string. ElementValue and DatabaseValue check the
// field first, to tell this from an empty value.
QString DbValue(QemDb* db, int32_t field, int32_t record, int follow, bool multi)
{
    if (!db || field < 0) return {};
    if (multi) {
        // Zeroed and one unit longer than the limit, so fromUtf16 finds an end even when nothing
        // was written.
        std::array<char16_t, FrameTextExpander::kMaxValue + 1> buffer{};
        db->GetValueTextMulti(field, record, buffer.data(), static_cast<int>(buffer.size()), follow, nullptr);
        return QString::fromUtf16(buffer.data()).left(FrameTextExpander::kMaxValue);
    }
    return db->GetValueText(field, record, follow).left(FrameTextExpander::kMaxValue);
}

// The date and time keywords of rule 8; false for another keyword.
bool TimeValue(const QString& k, const QDateTime& now, QString& out)
{
    // Numbers are not padded: six minutes past five gives HOUR "5" and MINUTE "6".
    if (Is(k, "DATE"))
        out = ZuSys::FormatLongDate(now);
    else if (Is(k, "TIME"))
        out = ZuSys::FormatTime(now);
    else if (Is(k, "DATETIME"))
        out = ZuSys::FormatLongDate(now) + u' ' + ZuSys::FormatTime(now);
    else if (Is(k, "YEAR"))
        out = QString::number(now.date().year());
    else if (Is(k, "MONTH"))
        out = QString::number(now.date().month());
    else if (Is(k, "DAY"))
        out = QString::number(now.date().day());
    else if (Is(k, "HOUR"))
        out = QString::number(now.time().hour());
    else if (Is(k, "MINUTE"))
        out = QString::number(now.time().minute());
    else
        return false;
    return true;
}

// The corner forms QPOS (survey order) and POS (plain order). -1: the
// keyword is not of the form (later rules decide); 0: of the form but not
// formatted; 1 formatted into `out`.
int CornerValue(const QString& k, bool survey, QemMgr* main, const _FPOINT* corners, QString& out)
{
    // Position of the corner digit. In "QPOS1X2KS" head is 4: k[4] is the corner, k[5] the axis,
    // the decimals start at 6 and the options at 7.
    const int head = survey ? 4 : 3;
    if (!StartsWith(k, survey ? "QPOS" : "POS") || k.size() < head + 2) return -1;
    const QChar digit = k[head];
    if (digit < u'1' || digit > u'4') return -1;
    QemLayer* layer = main ? main->GetCurLayer() : nullptr;
    // The form is recognised by now, so this gives 0 and not -1: the placeholder stays and no key
    // pair of this name is tried.
    if (!layer || !corners) return 0;
    const QChar axis = k[head + 1].toUpper();
    const int decimals = DigitsAt(k, head + 2);
    qsizetype option = head + 3;
    _FPOINT corner = corners[digit.unicode() - u'1'];
    if (FrameTextExpander::HasOption(k.mid(option), u'K')) {
        corner.x /= 1000;
        corner.y /= 1000;
        // K and F move the tail on by one character, so the letters are expected in the order K,
        // F, S: after K, "KS" leaves "S".
        ++option;
    }
    const bool degree = layer->IsDegree();
    QString text;
    // This text has x first and no space inside a coordinate, so the split below finds two parts
    // here too.
    if (!survey && degree && FrameTextExpander::HasOption(k.mid(option), u'D')) {
        std::array<QString, 6> x, y;
        ZuStr::FormatDmsParts(corner.x, decimals, x);
        ZuStr::FormatDmsParts(corner.y, decimals, y);
        text = QStringLiteral("%1°%2′%3″  %4°%5′%6″").arg(x[0], x[1], x[2], y[0], y[1], y[2]);
    } else {
        // The doubled percent signs become single ones: 2 decimals give "%.2f %.2f".
        const QString format = QString::asprintf("%%.%df %%.%df", decimals, decimals);
        if (!layer->CoordInfo::FormatPoint(corner, text, &format)) return 0;
    }
    QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() < 2) return 0;
    // On a plane layer the first part is the northing. For the corner (1234.5, -5678.25) QPOS
    // reads X as -5678.25; POS swaps the parts and reads 1234.50.
    if (!survey && !degree) std::swap(parts[0], parts[1]);
    QString value;
    // With degrees the first part is x and nothing was swapped, so the survey form takes X or B
    // from the second part.
    if (degree)
        value = survey ? ((axis == u'X' || axis == u'B') ? parts[1] : parts[0])
                       : (axis == u'X' ? parts[0] : parts[1]);
    else
        value = axis == u'X' ? parts[0] : parts[1];
    if (!degree && FrameTextExpander::HasOption(k.mid(option), u'F')) {
        value = ZuStr::FormatFixed(value.toDouble(), decimals);
        ++option;
    }
    if (FrameTextExpander::HasOption(k.mid(option), u'S') && !value.startsWith(u'-')) value.prepend(u'+');
    out = value;
    return 1;
}

// The element form #layer#field#mode#kind.
bool ElementValue(const QString& k, QemMgr* main, const _FPOINT* corners, QString& out)
{
    // Empty parts drop out, so "#roads#NAME#0#1" gives roads, NAME, mode 0 and kind 1.
    const QStringList parts = k.split(u'#', Qt::SkipEmptyParts);
    if (!main || parts.size() < 2) return false;
    QemLayer* layer = main->FindLayer(parts[0]);
    if (!layer) return false;
    const int mode = parts.size() > 2 ? parts[2].toInt() : 0;
    int kind = kElmPol;
    int32_t record = 0;
    if (parts.size() > 3) {
        kind = parts[3].toInt();
        if (kind < kElmArc || kind > kElmPnt) return false;
        // Takes the lowest-numbered live element with flag 1. Records count from 1, so 0 means
        // none was found.
        for (int32_t i = 1; i <= layer->GetUsedCount(kind) && !record; ++i)
            if (layer->IsLiveElm(kind, i, 0) && layer->HasFlag(kind, i, 1)) record = i;
    } else {
        if (!corners) return false;
        // Without a kind, the polygon at the mean of the four corners is used.
        double x = 0, y = 0;
        for (int i = 0; i < 4; ++i) {
            x += corners[i].x / 4;
            y += corners[i].y / 4;
        }
        record = layer->FindPolAt(_FPOINT(x, y, 0), 0, 0);
    }
    if (record <= 0) return false;
    QemDb* db = layer->GetElmDb(kind);
    const int32_t field = db ? db->FindField(parts[1]) : -1;
    if (field < 0) return false;
    // Mode 0 follows no links, 1 follows them, 2 and above also joins the linked values.
    out = DbValue(db, field, record, mode >= 1 ? 1 : 0, mode >= 2);
    return true;
}

// The database form @database@field@record or @layer@kind@field@record,
// each optionally closed by a part beginning with "#" (no links followed)
// or "$" (all linked records joined).
bool DatabaseValue(const QString& k, QemMgr* main, QString& out)
{
    const QStringList parts = k.split(u'@', Qt::SkipEmptyParts);
    if (!main || parts.size() < 3) return false;
    // Four parts fit both forms. A fourth part with "#" or "$" closes the title form; otherwise it
    // is the record of the layer form, as in "@roads@1@NAME@3": kind 1, record 3.
    const bool byTitle = parts.size() < 4 || parts[3].startsWith(u'#') || parts[3].startsWith(u'$');
    QemDb* db = nullptr;
    QString fieldName, closing;
    int32_t record = 0;
    if (byTitle) {
        db = main->FindDbByTitle(parts[0]);
        fieldName = parts[1];
        record = parts[2].toInt();
        if (parts.size() > 3) closing = parts[3];
    } else {
        QemLayer* layer = main->FindLayer(parts[0]);
        db = layer ? layer->GetElmDb(parts[1].toInt()) : nullptr;
        fieldName = parts[2];
        record = parts[3].toInt();
        if (parts.size() > 4 && (parts[4].startsWith(u'#') || parts[4].startsWith(u'$'))) closing = parts[4];
    }
    const int32_t field = db ? db->FindField(fieldName) : -1;
    // field is -1 when db is null, so db is not touched then. A miss here lets EvalKeyword try a
    // key pair.
    if (field < 0 || !db->IsRecordInRange(record)) return false;
    const bool multi = closing.startsWith(u'$');
    out = DbValue(db, field, record, closing.startsWith(u'#') ? 0 : 1, multi);
    return true;
}

// Keys are compared exactly, with case, and the first match wins. The key of an "@" name includes
// the "@".
bool KeyPairValue(QemMgr* main, const QString& k, QString& out)
{
    if (!main) return false;
    for (const QemKeyPair& p : main->GetKeyPairs())
        if (p.Key == k) {
            out = p.Value.left(FrameTextExpander::kMaxValue);
            return true;
        }
    return false;
}

}  // namespace

bool FrameTextExpander::HasOption(const QString& tail, QChar letter)
{
    return tail.toUpper().contains(letter.toUpper());
}

// n is left as it was when the word does not match. What follows the word is not checked, so
// "SCALEBAR" counts as SCALE with n 0.
bool FrameTextExpander::ParseIndexed(const QString& keyword, const char* word, int& n)
{
    if (!StartsWith(keyword, word)) return false;
    n = DigitsAt(keyword, static_cast<qsizetype>(std::strlen(word)));
    return true;
}

// A result of 1 with an empty value makes the placeholder vanish from the text, while 0 makes
// Expand keep it. So a title without a project leaves a blank.
int FrameTextExpander::EvalKeyword(QemMgr* templ, const QString& k, QString& out, QemMgr* main, double scale,
                                   const _FPOINT* corners, const QString* layoutTitle, const QDateTime& now)
{
    out.clear();
    if (k.isEmpty()) return 0;
    if (Is(k, "TITLE")) {
        if (main) out = main->GetTitle();
        return 1;
    }
    if (Is(k, "PRINTINFOTITLE")) {
        if (layoutTitle) out = *layoutTitle;
        return 1;
    }
    if (Is(k, "SCALE") || Is(k, "CURRENT_SCALE") || Is(k, "SCALEDENOMI") || Is(k, "CURRENT_SCALEDENOMI")) {
        const bool current = StartsWith(k, "CURRENT_");
        const double v = current ? scale : MainScale(main);
        // A scale that rounds to 0, such as 0.4, prints nothing.
        if (RoundToInt(v) > 0) out = ScaleText(v, !k.endsWith(QLatin1String("DENOMI"), Qt::CaseInsensitive));
        return 1;
    }
    // Longer words stand first because beginnings are compared: with SCALE ahead, "SCALEDENOMI1"
    // would count as SCALE without an index and get the "1:".
    static const struct {
        const char* word;
        bool current, prefix;
    } kIndexed[] = {{"SCALEDENOMI", false, false},
                    {"CURRENT_SCALEDENOMI", true, false},
                    {"SCALE", false, true},
                    {"CURRENT_SCALE", true, true}};
    for (const auto& form : kIndexed) {
        int n = 0;
        if (!ParseIndexed(k, form.word, n)) continue;
        double v = form.current ? scale : MainScale(main);
        if (!(v > 0)) return 1;
        // Mode 1 multiplies (10,000 at rate 2 gives 20,000), mode 2 replaces (rate 50,000 gives
        // 50,000). Index 0 or a rate of 0 leaves the scale as it is.
        if (n > 0 && templ) {
            const int mode = templ->GetKeyPairInt(QStringLiteral("@PrintFrameScaleMode%1").arg(n), 0);
            const int rate = templ->GetKeyPairInt(QStringLiteral("@PrintFrameScaleRate%1").arg(n), 0);
            if (mode == 1 && rate > 0)
                v *= rate;
            else if (mode == 2 && rate > 0)
                v = rate;
        }
        out = ScaleText(v, form.prefix);
        return 1;
    }
    if (Is(k, "M3CODE") || Is(k, "M2CODE") || Is(k, "M1CODE")) {
        if (!corners) return 1;
        // The mean of the corners is taken as longitude and latitude without conversion.
        double lon = 0, lat = 0;
        for (int i = 0; i < 4; ++i) {
            lon += corners[i].x / 4;
            lat += corners[i].y / 4;
        }
        int32_t code = Is(k, "M3CODE") ? MeshCode::FromLonLat3(lon, lat) : MeshCode::FromLonLat2(lon, lat);
        // The coarser code is the front of the six-digit one: 533946 / 100 gives 5339.
        if (Is(k, "M1CODE")) code /= 100;
        if (code >= 1) out = QString::number(code);
        return 1;
    }
    if (TimeValue(k, now, out)) return 1;
    // The two tables are paired by index and the loop counts seven, so a new word needs a place in
    // both and a higher count.
    static const char16_t* const kWide[] = {u"ＴＩＭＥ", u"ＤＡＴＥＴＩＭＥ", u"ＹＥＡＲ",    u"ＭＯＮＴＨ",
                                            u"ＤＡＹ",   u"ＨＯＵＲ",         u"ＭＩＮＵＴＥ"};
    static const char* const kNarrow[] = {"TIME", "DATETIME", "YEAR", "MONTH", "DAY", "HOUR", "MINUTE"};
    for (int i = 0; i < 7; ++i)
        if (k == QStringView(kWide[i])) {
            TimeValue(QString::fromLatin1(kNarrow[i]), now, out);
            out = ZuStr::ToFullWidth(out);
            return 1;
        }
    for (const bool survey : {true, false}) {
        const int r = CornerValue(k, survey, main, corners, out);
        if (r >= 0) {
            if (r == 0) out = k;
            return r;
        }
    }
    if (k.startsWith(u'#')) {
        if (ElementValue(k, main, corners, out)) return 1;
        out = k;
        return 0;
    }
    if (k.startsWith(u'@')) {
        // A database form that finds nothing may still name a key pair; the "#" form has no second
        // try.
        if (DatabaseValue(k, main, out) || KeyPairValue(main, k, out)) return 1;
        out = k;
        return 0;
    }
    if (KeyPairValue(main, k, out)) return 1;
    out = k;
    return 0;
}

QString FrameTextExpander::Expand(QemMgr* templ, const QString& text, QemMgr* main, double scale,
                                  const _FPOINT* corners, QemDb* recordDb, const QString* layoutTitle,
                                  const QDateTime& now)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size() && out.size() < kMaxText) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size()) {
            out += c;
            out += text[i + 1];
            i += 2;
            continue;
        }
        // The closing sign must be of the same kind as the opening one. In "100% %%" the first two
        // signs enclose a space, which is no keyword, and the third has no partner, so the text
        // comes out as it went in.
        const qsizetype close = (c == u'%' || c == kWidePercent) ? text.indexOf(c, i + 1) : -1;
        if (close < 0) {
            out += c;
            ++i;
            continue;
        }
        const QString name = text.mid(i + 1, std::min<qsizetype>(close - i - 1, kMaxName));
        i = close + 1;
        const bool field = name.size() >= 2 && name.startsWith(u'<') && name.endsWith(u'>');
        const bool multi = name.size() >= 2 && name.startsWith(u'{') && name.endsWith(u'}');
        if (recordDb && (field || multi)) {
            // Strips the brackets. A field the database does not have gives an empty text, not the
            // placeholder.
            const int32_t f = recordDb->FindField(name.mid(1, name.size() - 2));
            const QString raw = f >= 0 ? DbValue(recordDb, f, 0, 1, multi) : QString();
            // The null database ends the recursion after one level: inside the value, "<...>" is
            // an ordinary keyword.
            out += Expand(templ, raw, main, scale, corners, nullptr, layoutTitle, now).left(kMaxDbValue);
            continue;
        }
        QString value;
        if (EvalKeyword(templ, name, value, main, scale, corners, layoutTitle, now)) {
            out += c == kWidePercent ? ZuStr::ToFullWidth(value.left(kMaxValue)) : value.left(kMaxValue);
        } else {
            // Unknown (or empty): the placeholder stays as it was.
            out += c;
            out += name;
            out += c;
        }
    }
    // The loop tests the size before it adds a value, so the last one can run past the limit.
    out.truncate(kMaxText);
    return out;
}
