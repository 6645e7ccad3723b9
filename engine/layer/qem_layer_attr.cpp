// Attribute texts: the plain list and the HTML table of an element's
// position, measures and field values, and the sorting of a database's
// fields into label fields and style roles for the painters.
//
// Values come from data: in the HTML form every label and value is escaped
// (only a field marked as holding HTML passes as it is), links are made only
// for http and https addresses, and a local picture only for a file where
// the document may lead, so no tag or attribute ever comes from a value.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/base/qem_document_path.h"
#include "engine/base/qem_print_blocks.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_attr_text.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_path.h"
#include "util/core/zu_xml_writer.h"

namespace {

// Shared by all layers of the process, and atomic so that it can be set while texts are being
// built. At 0 it hides nothing, since no mode has a bit in common with it.
std::atomic<uint32_t> g_hiddenFieldMask{0};

// Field lists end with a negative number; this bounds the walk in case a list is longer.
constexpr int kMaxFields = 100;
constexpr int kMaxLinkedValues = 10;
constexpr int kLinkDepth = 10;

// The number at the start of the text, as the C library reads it: blanks,
// a sign, then digits of the base (hexadecimal may start with "0x").
int32_t LeadingNumber(QStringView s, int base)
{
    // Gives strtol the zero-terminated bytes it needs. Copying at most 32 characters keeps the
    // cost small however long the text is.
    const QByteArray bytes = s.left(32).toLatin1();
    // Reading stops at the first character that is no digit of the base: "2@Size=80" gives 2 in
    // base 10. Without any digit the result is 0.
    return static_cast<int32_t>(std::strtol(bytes.constData(), nullptr, base));
}

// The number right after a key found after the first character; false
// when the key is not there.
bool NumberAfterKey(const QString& text, QLatin1StringView key, int base, int32_t& out)
{
    const qsizetype at = text.indexOf(key, 1);
    // When the key is missing, `out` is left as it was. The table key relies on this to keep its
    // defaults and to try a second spelling.
    if (at < 1) return false;
    out = LeadingNumber(QStringView(text).mid(at + key.size()), base);
    return true;
}

bool HasImageExtension(const QString& value)
{
    static const char* const kExtensions[] = {".png", ".jpg", ".tif", ".bmp", ".gif", ".pdf"};
    // The extension may stand anywhere in the value, so "p.png?v=2" counts as a picture too.
    for (const char* e : kExtensions)
        if (value.contains(QLatin1StringView(e), Qt::CaseInsensitive)) return true;
    return false;
}

// Decides alone whether a value that is not a local file may become a link. Both schemes are
// matched at the very start and without regard to case.
bool IsWebAddress(const QString& value)
{
    return value.startsWith(QLatin1StringView("http://"), Qt::CaseInsensitive) ||
           value.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive);
}

QString Escaped(const QString& text) { return ZuXml::Escape(text); }

// Both conditions are needed: a link status of 2 and the bit 2 in the link mode.
bool IsMultiValued(const QemDbField& field) { return field.link.Status == 2 && (field.link.Mode & 2) != 0; }

bool IsHiddenFor(const QemDbField& field, uint32_t mode)
{
    // Needs the mark on the field and a bit common to mode and mask. With mask 1, mode 1 hides the
    // field and mode 2 shows it; mode 0 hides nothing.
    return field.protectedValues != 0 && (mode & g_hiddenFieldMask.load()) != 0;
}

// The display texts of one field of a record: each linked value of a field
// that links to several records (up to ten), else the one value.
std::vector<QString> FieldTexts(QemDb& db, int32_t f, int32_t record, int room)
{
    std::vector<QString> out;
    QemDbField* field = db.GetField(f);
    if (!field) return out;
    // Not cleared: the formatter ends what it writes, and a label pass asks
    // for every label's fields (clearing 16 KB was most of a label's cost).
    const auto work = std::make_unique_for_overwrite<char16_t[]>(static_cast<size_t>(room));
    auto text = [&](const QemDbCell& cell) {
        // The buffer starts uninitialised and is shared by all cells of the field. The terminator
        // written first makes a null cell read as empty instead of as stray memory or the text of
        // the cell before.
        work[0] = 0;
        if (!cell.isNull && cell.value) field->FormatDisplayText(cell.field, cell.value, work.get(), room);
        return QString::fromUtf16(work.get());
    };
    if (IsMultiValued(*field)) {
        std::vector<QemDbCell> cells;
        // When the cells can't be read the list is empty, so the field adds no item at all. A null
        // cell that was read adds an empty string instead, and the caller decides whether to show
        // it.
        if (!db.GetCells(f, record, cells, kLinkDepth)) return out;
        for (size_t i = 0; i < cells.size() && i < kMaxLinkedValues; ++i) out.push_back(text(cells[i]));
        return out;
    }
    QemDbCell cell;
    if (db.GetCell(f, record, &cell, kLinkDepth)) out.push_back(text(cell));
    return out;
}

}  // namespace

// ---- Table pieces ----

void ElmStyleCache::Reset()
{
    // -1 stands for "no such field", because 0 is a valid field number.
    font = textSize = rotation = mask = align = color = -1;
    circles.fill(-1);
    arrow = textBox = chart = scaleCtrl = -1;
    textAttribCount = noteCount = 0;
    textAttribs.fill(-1);
    notes.fill(-1);
}

// Answers 1 and fills `params` when the text holds the table key. Otherwise it answers 0 and
// leaves `params` untouched, which is why the values are gathered in a local copy first.
int ParseHtmlTableKey(const QString* text, HtmlTableParams& params)
{
    if (!text || !text->contains(QLatin1StringView("@HtmlTable"))) return 0;
    HtmlTableParams p;
    // The key is expected at the start: its number follows it directly.
    if (text->size() > 10) p.imageLimit = LeadingNumber(QStringView(*text).mid(10), 10);
    // "@Size=" wins over "@Width=" wherever they stand: "@HtmlTable@Width=70@Size=50" gives 50.
    if (!NumberAfterKey(*text, QLatin1StringView("@Size="), 10, p.width))
        NumberAfterKey(*text, QLatin1StringView("@Width="), 10, p.width);
    NumberAfterKey(*text, QLatin1StringView("@BG="), 16, p.background);
    // The default 1 applies only when the key is missing; "@QD=0" really gives 0.
    if (!NumberAfterKey(*text, QLatin1StringView("@QD="), 10, p.QD)) p.QD = 1;
    params = p;
    return 1;
}

// Writes a key that ParseHtmlTableKey can read back. A zero width or background is left out, since
// that is what parsing gives for a missing key. QD isn't written, so it reads back as 1.
void FormatHtmlTableKey(QString& text, const HtmlTableParams& params)
{
    text = QString::asprintf("@HtmlTable%d", params.imageLimit);
    if (params.width != 0) text += QString::asprintf("@Size=%d", params.width);
    if (params.background != 0)
        text += QString::asprintf("@BG=%06x", static_cast<unsigned>(params.background));
}

// Puts both parts into the markup as they are, so the caller must have escaped them or made them
// into a finished cell.
void HtmlTableRow(const QString& label, const QString& value, QString& text)
{
    text += QStringLiteral("<tr><td>") + label + QStringLiteral("</td><td>") + value +
            QStringLiteral("</td></tr>\r\n");
}

void UnescapeNewlines(QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\')) {
            // A backslash at the very end has no partner: it is copied and the loop ends before
            // the next character is read.
            if (i + 1 >= text.size()) {
                out += text.mid(i);
                break;
            }
            // Only a backslash followed by "n" is replaced. Two backslashes are no escape of their
            // own: of "\\n" with both of them, the first is copied and the second forms the line
            // feed with the "n".
            if (text[i + 1] == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    text = out;
}

QString CompactPathText(const QString& path, int maxChars)
{
    // Below four characters there is no room for the dots and a character beside them, so the text
    // is simply cut.
    if (maxChars < 4 || path.size() <= maxChars) return path.size() <= maxChars ? path : path.left(maxChars);
    static const QString kDots = QStringLiteral("...");
    // Either kind of slash may separate folders; the later one starts the name, and the name keeps
    // it.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = cut >= 0 ? path.mid(cut) : path;
    // With 30 characters and "/lighthouse.jpg" (15), 30 - 3 - 15 leaves 12 for the start of the
    // path, giving "/data/charts.../lighthouse.jpg".
    const qsizetype head = maxChars - kDots.size() - name.size();
    if (cut >= 0 && head > 0) return path.left(head) + kDots + name;
    // The name alone is too long: its end is kept.
    return kDots + path.right(maxChars - kDots.size());
}

// Returns a finished cell: a linked picture, a plain link or escaped text. `imageCount` runs on
// from call to call, so one limit covers all the cells made with the same counter.
QString HtmlValueCell(const QString& value, int widthMm, int& imageCount, int imageLimit,
                      const QString& documentPath)
{
    const bool image = HasImageExtension(value);
    const bool web = IsWebAddress(value);
    // The length of shortened text grows with the width: 48 gives 48 * 24 * 96 / 25.4 / 150, which
    // is 29 after dropping the fraction. Narrow cells still get 20.
    const int compact = std::max(20, static_cast<int>(widthMm * 24 * 96 / 25.4 / 150));
    const QString attr = Escaped(value);
    // A web picture is not looked up on disk. A local one must exist and also be allowed for this
    // document; if either fails, the value falls through to the last line and stays text.
    if (image && (web || (ZuPath::FileExists(value) && QemDocumentPath::IsAllowed(value, documentPath)))) {
        if (imageCount < imageLimit) {
            ++imageCount;
            return QStringLiteral("<a href=\"") + attr + QStringLiteral("\"><img src=\"") + attr +
                   QString::asprintf("\" size=\"%dmm\" >", widthMm) + QStringLiteral("</img></a>");
        }
        // Shortened first and escaped afterwards. The other way round, the cut could fall inside
        // an entity such as "&amp;".
        return Escaped(CompactPathText(value, compact));
    }
    if (web) {
        // A plain link doesn't raise the count but still obeys the limit. With a limit of 0, as
        // from a bare "@HtmlTable", no link is made at all.
        if (imageCount < imageLimit)
            return QStringLiteral("<a href=\"") + attr + QStringLiteral("\">") + attr +
                   QStringLiteral("</a>");
        return Escaped(CompactPathText(value, compact));
    }
    return attr;
}

// ---- The layer's texts ----

void QemLayer::SetHiddenFieldMask(uint32_t mask) { g_hiddenFieldMask.store(mask); }
uint32_t QemLayer::GetHiddenFieldMask() { return g_hiddenFieldMask.load(); }

QString QemLayer::PointText(const _FPOINT& point)
{
    _FPOINT p = point;
    // In coordinate type 3 the point is converted from data to paper coordinates before it is
    // formatted.
    if (GetCoordType() == 3) DataToPaper(point, p);
    QemBase* project = GetProjectObject();
    const QemLayerProject* projects = GetLayerServices().projects;
    // Without a project or its services, two decimals are used.
    const int digits = project && projects ? projects->GetCoordDecimals(project) : 2;
    QString text;
    FormatPoint(text, p, 0, digits, 0, 1);
    return text;
}

int QemLayer::BuildAttrHtml(int32_t index, const _FPOINT& point, int showId, int showXY, int showZ,
                            const double* area, const double* length, QemDb* db, const int32_t* fields,
                            int* outFlags, const QString* separator, uint32_t mode, QString& text)
{
    int flags = 0;
    text.clear();
    HtmlTableParams params;
    // The separator also selects the form: if it holds the table key, it gives the table's
    // settings and isn't used between items.
    const bool table = ParseHtmlTableKey(separator, params) != 0;
    int imageWidth = 0;
    if (table) {
        // Bit 2 reports a table, and bit 1 is added below for a field holding HTML, so a table
        // with such a field gives 3.
        flags = 2;
        const int width = params.width ? params.width : 60;
        // Pictures get eight tenths of the table width: 60 gives 48, and 80 gives 64.
        imageWidth = width * 8 / 10;
        text = QString::asprintf("<table border=\"1\" cellpadding=\"3\" width=\"%dmm\"", width);
        if (params.background)
            text += QString::asprintf(" bgcolor=\"#%06x\"", static_cast<unsigned>(params.background));
        text += QStringLiteral(">\r\n");
    }
    const QString sep = separator ? *separator : QStringLiteral("\n");
    // `value` is already in its final form (escaped or a cell).
    auto item = [&](const QString& label, const QString& value) {
        if (text.isEmpty())
            text += value;
        else if (table)
            HtmlTableRow(Escaped(label), value, text);
        else
            text += sep + value;
    };
    // For the items built here, which need escaping only in a table.
    auto own = [&](const QString& value) { return table ? Escaped(value) : value; };

    if (showId) item(QStringLiteral("ID"), QString::number(index));
    if (showXY) item(QStringLiteral("XY"), own(PointText(point)));
    if (showZ) {
        QString z;
        FormatHeight(z, point.z, 0, 1);
        item(QStringLiteral("Z"), own(z));
    }
    QemBase* project = GetProjectObject();
    // Area and length are formatted by the project's services, so without a project those two
    // items are left out even when values are passed.
    const QemLayerProject* projects = GetLayerServices().projects;
    if (area && project && projects)
        item(QStringLiteral("面積"), own(projects->FormatArea(project, *area, 3)));
    if (length && project && projects)
        item(QStringLiteral("長さ"), own(projects->FormatLength(project, *length, 3)));

    if (db && fields) {
        const bool skipBlank = db->GetKeyPairInt(QStringLiteral("@MultiSkipBlank"), 0) != 0;
        const QString document = GetPathName();
        // One counter for all fields, so the picture limit holds for the whole table and not for
        // each field.
        int images = 0;
        for (int n = 0; n < kMaxFields && fields[n] >= 0; ++n) {
            const int32_t f = fields[n];
            const QemDbField* field = db->GetField(f);
            if (!field) continue;
            // Must come before the HTML flag is set, so that a hidden field leaves no trace in the
            // flags either.
            if (IsHiddenFor(*field, mode)) continue;
            const bool html = field->renderOption != 0;
            if (html) flags |= 1;
            const bool multi = IsMultiValued(*field);
            for (QString value : FieldTexts(*db, f, index, 8192)) {
                // An empty value of an ordinary field is dropped. Among linked values it stays as
                // a blank item, unless the database sets "@MultiSkipBlank".
                if (value.isEmpty() && (!multi || skipBlank)) continue;
                if (!table)
                    UnescapeNewlines(value);
                else if (!html)
                    value = HtmlValueCell(value, imageWidth, images, params.imageLimit, document);
                item(field->GetName(), value);
            }
        }
    }
    if (table) text += QStringLiteral("</table>");
    if (outFlags) *outFlags = flags;
    // A table always holds at least its own tags, so 0 can only come from the plain form.
    return text.isEmpty() ? 0 : 1;
}

// Plain text only: a separator that holds a table key is used literally here.
int QemLayer::BuildCellAttrText(int32_t index, const _FPOINT& point, int showCell, int showXY,
                                const int32_t* fields, int* outFlag, const QString* separator, QString& text)
{
    if (outFlag) *outFlag = 0;
    text.clear();
    const QString sep = separator ? *separator : QStringLiteral("\n");
    auto item = [&](const QString& value) { text += text.isEmpty() ? value : sep + value; };
    if (showCell)
        if (const LayerCell* cell = GetCell(index, 1)) item(QString::asprintf("%d:%d", cell->col, cell->row));
    // Coordinates are shown only when the layer belongs to a project.
    if (showXY && GetProjectObject()) item(PointText(point));
    if (QemDb* db = dbs_[kSlotCell]; db && fields)
        for (int n = 0; n < kMaxFields && fields[n] >= 0; ++n)
            for (QString value : FieldTexts(*db, fields[n], index, 1000)) {
                UnescapeNewlines(value);
                item(value);
            }
    return text.isEmpty() ? 0 : 1;
}

// ---- Field roles ----

int32_t QemLayer::ClassifyDbFields(int kind, ElmStyleCache& roles, int32_t* labelFields, int32_t count,
                                   int which, const uint8_t* selection, uint32_t mode, int32_t level)
{
    QemDb* db = GetElmDb(kind);
    // Without a database for the kind, neither `roles` nor the label list is touched, not even to
    // write the terminator.
    if (!db) return 0;
    roles.Reset();
    int32_t labels = 0;
    // Fields are visited in ascending order, so labels come out in that order, and where two
    // fields compete for a single role such as the font, the later one wins.
    for (int32_t j = 0; j < db->GetFieldCount(); ++j) {
        const QemDbField* field = db->GetField(j);
        if (!field) continue;
        bool takes = false;
        // The list needs one entry for each field of the database. When it is given, the display
        // switches are not looked at.
        if (selection)
            takes = selection[j] != 0;
        else if (which == 0)
            takes = field->DispKeyF != 0;
        else if (which == 1)
            takes = field->DispKeyB != 0;
        else if (which == 2)
            takes = field->Qdisp != 0;
        else if (which == 3)
            takes = field->DispKeyF != 0 || field->DispKeyB != 0;
        if (!takes) continue;
        switch (db->GetFieldTypeEx(j, 0, kLinkDepth)) {
            case kFieldString:
            case kFieldInteger:
            case kFieldIntegerZeroForward:
            case kFieldInteger64:
            case kFieldReal:
            case kFieldBool:
            case kFieldDegree:
            case kFieldDecimal:
            case kFieldNumeric:
            case kFieldDateTime:
            case kFieldEnum:
                // Hiding and levels affect labels only; style fields keep their role whatever the
                // mode or level. A negative level turns the level check off.
                if (IsHiddenFor(*field, mode) || (level >= 0 && !field->IsShownAtLevel(level))) break;
                // One place is kept for the terminator, so `count` 8 takes at most 7 labels.
                // Fields beyond that are neither stored nor counted, and without a list the answer
                // is 0.
                if (labelFields && labels < count - 1) labelFields[labels++] = j;
                break;
            case kFieldFontFace:
                roles.font = j;
                break;
            case kFieldColor:
                roles.color = j;
                break;
            case kFieldTextSize:
                roles.textSize = j;
                break;
            case kFieldMask:
                roles.mask = j;
                break;
            case kFieldTextAlign:
                roles.align = j;
                break;
            case kFieldArcArrow:
                roles.arrow = j;
                break;
            case kFieldTextBox:
                roles.textBox = j;
                break;
            case kFieldScaleCtrl:
                roles.scaleCtrl = j;
                break;
            case kFieldChart:
                roles.chart = j;
                break;
            case kFieldRotation:
                // The Qdisp set takes no rotation.
                if (which != 2) roles.rotation = j;
                break;
            case kFieldCircle:
                // Circles fill the free slots from the front, so the earliest fields are kept and
                // those beyond the last slot are ignored.
                for (int32_t& c : roles.circles)
                    if (c < 0) {
                        c = j;
                        break;
                    }
                break;
            case kFieldTextAttrib:
                if (roles.textAttribCount < ElmStyleCache::kListSize)
                    roles.textAttribs[roles.textAttribCount++] = j;
                break;
            case kFieldTextAttribB:
                // A field without a note definition takes no slot, so each entry in the list had a
                // definition when it was added.
                if (field->GetNoteDef() && roles.noteCount < ElmStyleCache::kListSize)
                    roles.notes[roles.noteCount++] = j;
                break;
            default:
                break;
        }
    }
    // Since `labels` stays below `count`, the end mark always fits, even when no field was taken.
    if (labelFields && count > 0) labelFields[labels] = -1;
    return labels;
}
