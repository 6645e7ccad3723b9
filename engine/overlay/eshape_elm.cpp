/*
 * Stores drawing elements and their line, fill, text and point packs, in XML and, for the element
 * itself, in a binary stream. Binary writing collects bytes in an EShapeOut and hands them to the
 * file in one Flush; reading goes through an EShapeIn, whose first failure sticks, so callers may
 * read several fields and check once. XML reading walks attributes and children by name and
 * changes only what it finds. The pack layouts give the byte positions of the same packs in fixed
 * records. WriteBase and ReadBase must agree on field order and offsets.
 */
#include "engine/overlay/eshape_elm.h"

#include <bit>
#include <ctime>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_log_font.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_sys.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

// ---- pack layouts ----

namespace {

// The numbers are byte offsets in the stored record, so changing one changes how existing records
// read. The two arrow types are 16 bits each and share the four bytes from 4 to 7.
constexpr QemField kLinePackFields[] = {
    QemF<&LinePack::type>("type", 0),        QemF<&LinePack::arrowS>("arrowS", 4),
    QemF<&LinePack::arrowE>("arrowE", 6),    QemF<&LinePack::width>("width", 8),
    QemF<&LinePack::arrowSS>("arrowSS", 12), QemF<&LinePack::arrowES>("arrowES", 16),
    QemF<&LinePack::col>("col", 20),         QemF<&LinePack::fix>("fix", 24),
};
constexpr QemField kFillPackFields[] = {
    QemF<&FillPack::type>("type", 0),
    QemF<&FillPack::col>("col", 4),
    QemF<&FillPack::col2>("col2", 8),
};
// size takes three floats, bytes 0 to 11, and the four one-byte flags follow at 12 to 15. bylayer
// is a single byte at 16, and the next field starts at 20, so bytes 17 to 19 belong to no field.
// The font is a nested record with a layout of its own.
constexpr QemField kTextPackFields[] = {
    QemF<&TextPack::size>("size", 0),
    QemF<&TextPack::fix>("fix", 12),
    QemF<&TextPack::frame>("frame", 13),
    QemF<&TextPack::mask>("mask", 14),
    QemF<&TextPack::shadow>("shadow", 15),
    QemF<&TextPack::bylayer>("bylayer", 16),
    QemF<&TextPack::col>("col", 20),
    QemF<&TextPack::col2>("col2", 24),
    QemF<&TextPack::font>("font", 28, kLogFontW),
};
constexpr QemField kPointPackFields[] = {
    QemF<&PointPack::size>("size", 0), QemF<&PointPack::angle>("angle", 4),
    QemF<&PointPack::type>("type", 8), QemF<&PointPack::symbol>("symbol", 12),
    QemF<&PointPack::col>("col", 16),  QemF<&PointPack::bylayer>("bylayer", 20),
    QemF<&PointPack::fix>("fix", 21),
};

bool Is(QStringView a, QStringView b) { return EShapeIs(a, b); }

QString Colour(uint32_t c) { return ZuXml::FormatColorARGB(c); }
uint32_t ReadColour(const ZuXmlAttribute* a) { return ZuXml::AttrColorARGB(a); }

// Numbers of a text separated by blanks, commas, CR, LF or TAB.
ZuArray<double> Numbers(const QString& text)
{
    ZuArray<double> out;
    ZuXml::ParseDoubleList(text, out);
    return out;
}

void ForAttributes(const ZuXmlElement* e, const std::function<void(QStringView, const ZuXmlAttribute*)>& f)
{
    EShapeForAttributes(e, f);
}

void ForChildren(const ZuXmlElement* e, const std::function<void(QStringView, const ZuXmlElement*)>& f)
{
    EShapeForChildren(e, f);
}

QString EscapeText(const QString& text) { return ZuXml::Escape(text, true); }

}  // namespace

// Compares whole names without regard to case: "ARROWS" matches arrowS, but arrowSS does not.
bool EShapeIs(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Visits direct children only, in document order. A null element has none, so callers need no
// check of their own.
void EShapeForChildren(const ZuXmlElement* element,
                       const std::function<void(QStringView, const ZuXmlElement*)>& f)
{
    if (!element) return;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        ZuXmlNode* n = element->GetChild(i);
        // Text and other node kinds are passed over; the type test must come before the cast,
        // which checks nothing itself.
        if (n && n->GetObjectType() == ZUXML_ELEMENT)
            f(n->GetNameView(), static_cast<const ZuXmlElement*>(n));
    }
}

void EShapeForAttributes(const ZuXmlElement* element,
                         const std::function<void(QStringView, const ZuXmlAttribute*)>& f)
{
    if (!element) return;
    for (int i = 0; i < element->GetAttributeCount(); ++i)
        if (const ZuXmlAttribute* a = element->GetAttribute(i)) f(a->GetNameView(), a);
}

// Each layout joins a field table to the pack's kSize, the length of the whole record. A field
// added to a table must still end within that size.
const QemLayout<LinePack> kLinePackLayout{"LinePack", LinePack::kSize, kLinePackFields};
const QemLayout<FillPack> kFillPackLayout{"FillPack", FillPack::kSize, kFillPackFields};
const QemLayout<TextPack> kTextPackLayout{"TextPack", TextPack::kSize, kTextPackFields};
const QemLayout<PointPack> kPointPackLayout{"PointPack", PointPack::kSize, kPointPackFields};

LOGFONTW EShapeDefaultFont()
{
    // What the stock GUI font of a Japanese desktop reports.
    LOGFONTW font;
    // A negative height asks for the character height, without the internal leading that a
    // positive cell height includes.
    font.lfHeight = -12;
    font.lfWeight = 400;
    font.lfCharSet = 128;  // SHIFTJIS_CHARSET
    const char16_t face[] = u"MS UI Gothic";
    // The array holds 13 units with its terminator; the loop stops one short and copies the 12 of
    // the name.
    for (size_t i = 0; i + 1 < sizeof face / sizeof face[0]; ++i) font.lfFaceName[i] = face[i];
    return font;
}

QString EShapeNumber(double value, int decimals) { return ZuStr::FormatDouble(value, decimals); }

// ---- packs in XML ----
// Hand-written beside the layouts: the XML gives sizes two decimals at most
// and colours alpha first, which the record forms do not.

LinePack LinePack::ForLayer()
{
    LinePack p;
    p.type = 0;
    return p;
}

void LinePack::WriteXml(ZuXmlWriter& w, int indent) const
{
    w.Printf(indent,
             u"<linepack type=\"%d\" arrowS=\"%d\" arrowE=\"%d\" width=\"%s\" arrowSS=\"%s\" arrowES=\"%s\" "
             u"col=\"%s\" fix=\"%d\"/>",
             type, int(arrowS), int(arrowE), EShapeNumber(width, 2), EShapeNumber(arrowSS, 2),
             EShapeNumber(arrowES, 2), Colour(col), int(fix));
}

// An attribute that is absent leaves its field alone, so the values set before the call act as the
// defaults. The other packs read the same way. Unknown attributes are ignored.
void LinePack::ReadXml(const ZuXmlElement* element)
{
    ForAttributes(element, [this](QStringView n, const ZuXmlAttribute* a) {
        if (Is(n, u"type"))
            type = ZuXml::AttrInt(a);
        else if (Is(n, u"arrowS"))
            arrowS = int16_t(ZuXml::AttrInt(a));
        else if (Is(n, u"arrowE"))
            arrowE = int16_t(ZuXml::AttrInt(a));
        else if (Is(n, u"width"))
            width = float(ZuXml::AttrDouble(a));
        else if (Is(n, u"arrowSS"))
            arrowSS = float(ZuXml::AttrDouble(a));
        else if (Is(n, u"arrowES"))
            arrowES = float(ZuXml::AttrDouble(a));
        else if (Is(n, u"col"))
            col = ReadColour(a);
        else if (Is(n, u"fix"))
            fix = uint8_t(ZuXml::AttrInt(a));
    });
}

FillPack FillPack::ForLayer()
{
    FillPack p;
    p.type = 0;
    return p;
}

void FillPack::WriteXml(ZuXmlWriter& w, int indent) const
{
    w.Printf(indent, u"<fillpack type=\"%d\" col=\"%s\" col2=\"%s\"/>", type, Colour(col), Colour(col2));
}

void FillPack::ReadXml(const ZuXmlElement* element)
{
    ForAttributes(element, [this](QStringView n, const ZuXmlAttribute* a) {
        if (Is(n, u"type"))
            type = ZuXml::AttrInt(a);
        else if (Is(n, u"col"))
            col = ReadColour(a);
        else if (Is(n, u"col2"))
            col2 = ReadColour(a);
    });
}

TextPack TextPack::ForLayer()
{
    TextPack p;
    p.bylayer = 0;
    return p;
}

void TextPack::WriteXml(ZuXmlWriter& w, int indent) const
{
    // The three sizes go into one attribute as a list, which ReadXml splits again. Of the font
    // only the face, weight, italic, underline and strikeout are written; its height and character
    // set are not carried by the XML.
    w.Printf(indent,
             u"<textpack size=\"%s, %s, %s\" fix=\"%d\" frame=\"%d\" mask=\"%d\" shadow=\"%d\" col=\"%s\" "
             u"col2=\"%s\" facename=\"%s\" weight=\"%d\" italic=\"%d\" underline=\"%d\" strikeout=\"%d\" "
             u"bylayer=\"%d\"/>",
             EShapeNumber(size[0], 2), EShapeNumber(size[1], 2), EShapeNumber(size[2], 2), int(fix),
             int(frame), int(mask), int(shadow), Colour(col), Colour(col2),
             EscapeText(QString::fromUtf16(font.lfFaceName)), int(font.lfWeight), int(font.lfItalic),
             int(font.lfUnderline), int(font.lfStrikeOut), int(bylayer));
}

void TextPack::ReadXml(const ZuXmlElement* element)
{
    ForAttributes(element, [this](QStringView n, const ZuXmlAttribute* a) {
        if (Is(n, u"size")) {
            const ZuArray<double> v = Numbers(ZuXml::AttrString(a));
            // Fewer than two numbers leave all three sizes as they were. With two the third
            // becomes 0: "10, 12" gives 10, 12, 0.
            if (v.GetSize() >= 2) {
                size[0] = float(v[0]);
                size[1] = float(v[1]);
                size[2] = v.GetSize() >= 3 ? float(v[2]) : 0.0f;
            }
        } else if (Is(n, u"facename")) {
            // Cutting to LF_FACESIZE - 1 units keeps the last place for the terminator that
            // WriteXml relies on when it reads the face back as a zero-ended text.
            const QString face = ZuXml::AttrString(a).left(LF_FACESIZE - 1);
            // Clears the whole array first; otherwise the tail of a longer old name would remain
            // behind a shorter new one.
            std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), char16_t(0));
            for (qsizetype i = 0; i < face.size(); ++i) font.lfFaceName[i] = face[i].unicode();
        } else if (Is(n, u"weight")) {
            font.lfWeight = ZuXml::AttrInt(a);
        } else if (Is(n, u"italic")) {
            font.lfItalic = uint8_t(ZuXml::AttrInt(a));
        } else if (Is(n, u"underline")) {
            font.lfUnderline = uint8_t(ZuXml::AttrInt(a));
        } else if (Is(n, u"strikeout")) {
            font.lfStrikeOut = uint8_t(ZuXml::AttrInt(a));
        } else if (Is(n, u"fix")) {
            fix = uint8_t(ZuXml::AttrInt(a));
        } else if (Is(n, u"frame")) {
            frame = uint8_t(ZuXml::AttrInt(a));
        } else if (Is(n, u"mask")) {
            mask = uint8_t(ZuXml::AttrInt(a));
        } else if (Is(n, u"shadow")) {
            shadow = uint8_t(ZuXml::AttrInt(a));
        } else if (Is(n, u"bylayer")) {
            bylayer = uint8_t(ZuXml::AttrInt(a));
        } else if (Is(n, u"col")) {
            col = ReadColour(a);
        } else if (Is(n, u"col2")) {
            col2 = ReadColour(a);
        }
    });
}

PointPack PointPack::ForLayer()
{
    PointPack p;
    p.bylayer = 0;
    return p;
}

void PointPack::WriteXml(ZuXmlWriter& w, int indent) const
{
    w.Printf(indent,
             u"<pointpack size=\"%s\" angle=\"%s\" fix=\"%d\" type=\"%d\" symbol=\"%d\" col=\"%s\" "
             u"bylayer=\"%d\"/>",
             EShapeNumber(size, 2), EShapeNumber(angle, 2), int(fix), type, symbol, Colour(col),
             int(bylayer));
}

void PointPack::ReadXml(const ZuXmlElement* element)
{
    ForAttributes(element, [this](QStringView n, const ZuXmlAttribute* a) {
        if (Is(n, u"size"))
            size = float(ZuXml::AttrDouble(a));
        else if (Is(n, u"angle"))
            angle = float(ZuXml::AttrDouble(a));
        else if (Is(n, u"fix"))
            fix = uint8_t(ZuXml::AttrInt(a));
        else if (Is(n, u"type"))
            type = ZuXml::AttrInt(a);
        else if (Is(n, u"symbol"))
            symbol = ZuXml::AttrInt(a);
        else if (Is(n, u"col"))
            col = ReadColour(a);
        else if (Is(n, u"bylayer"))
            bylayer = uint8_t(ZuXml::AttrInt(a));
    });
}

// ---- points ----

void EShapeWritePoints(ZuXmlWriter& w, int indent, const _FPOINT* points, int count)
{
    w.Printf(indent, u"<points>");
    // Nine decimals are kept here, so a point may come back from XML slightly rounded, while the
    // binary form keeps every bit of its doubles.
    for (int i = 0; i < count; ++i)
        w.Printf(indent + 1, u"%s,%s,%s", EShapeNumber(points[i].x, 9), EShapeNumber(points[i].y, 9),
                 EShapeNumber(points[i].z, 9));
    w.Printf(indent, u"</points>");
}

bool EShapeReadPoints(const ZuXmlElement* element, ZuArray<_FPOINT>& points)
{
    // Read from the text where the parser holds it, without a copy of it.
    ZuXml::ElementPoints3(element, points);
    // False means that the list is empty after reading.
    return points.GetSize() > 0;
}

// ---- binary streams ----

void EShapeOut::I32(int32_t v)
{
    uint8_t b[4];
    QemBytes::PutI32(b, v);
    bytes_.append(reinterpret_cast<const char*>(b), 4);
}

void EShapeOut::I64(int64_t v)
{
    uint8_t b[8];
    QemBytes::PutI64(b, v);
    bytes_.append(reinterpret_cast<const char*>(b), 8);
}

// The bit pattern is stored, not a converted number, so 1.5 goes out as 0x3FC00000 and F32 on the
// reading side restores it exactly.
void EShapeOut::F32(float v) { I32(std::bit_cast<int32_t>(v)); }

void EShapeOut::Point(const _FPOINT& p)
{
    I64(std::bit_cast<int64_t>(p.x));
    I64(std::bit_cast<int64_t>(p.y));
    I64(std::bit_cast<int64_t>(p.z));
}

void EShapeOut::Points(const ZuArray<_FPOINT>& points)
{
    I32(points.GetSize());
    for (const _FPOINT& p : points) Point(p);
}

// The count is in UTF-16 units, not characters or bytes, so a surrogate pair counts as two. Each
// unit goes low byte first: U+6D77 is written as 77 6D.
void EShapeOut::Text(const QString& text)
{
    I32(int32_t(text.size()));
    for (QChar c : text) {
        bytes_.append(char(c.unicode() & 0xFF));
        bytes_.append(char(c.unicode() >> 8));
    }
}

// An empty buffer counts as success without a write. The bytes are dropped only after the write
// has succeeded; when it throws they stay, and the exception becomes a false result.
bool EShapeOut::Flush(CFile* file)
{
    if (!file) return false;
    try {
        if (!bytes_.isEmpty()) file->Write(bytes_.constData(), unsigned(bytes_.size()));
    } catch (...) {
        return false;
    }
    bytes_.clear();
    return true;
}

// After one failure every later call returns false without touching the file. A null file or a
// negative size also sets the failed state.
bool EShapeIn::Bytes(void* out, int64_t n)
{
    if (!ok_ || !file_ || n < 0) return ok_ = false;
    try {
        const uint64_t pos = file_->GetPosition();
        const uint64_t end = file_->GetLength();
        // The tests run left to right, so the file is read only when enough bytes are left. A
        // position beyond the end counts as nothing left instead of wrapping round, and the
        // INT32_MAX limit lets n fit the unsigned argument.
        if (uint64_t(n) > (end > pos ? end - pos : 0) || n > INT32_MAX ||
            file_->Read(out, unsigned(n)) != unsigned(n))
            return ok_ = false;
    } catch (...) {
        return ok_ = false;
    }
    return true;
}

// A failure gives 0, which can also be a stored value; only ok() tells them apart.
int32_t EShapeIn::I32()
{
    uint8_t b[4] = {};
    return Bytes(b, 4) ? QemBytes::GetI32(b) : 0;
}

int64_t EShapeIn::I64()
{
    uint8_t b[8] = {};
    return Bytes(b, 8) ? QemBytes::GetI64(b) : 0;
}

uint8_t EShapeIn::U8()
{
    uint8_t b = 0;
    Bytes(&b, 1);
    return b;
}

float EShapeIn::F32() { return std::bit_cast<float>(I32()); }

_FPOINT EShapeIn::Point()
{
    _FPOINT p;
    // Separate statements fix the reading order x, y, z. As arguments of one constructor call the
    // three reads could run in any order.
    p.x = std::bit_cast<double>(I64());
    p.y = std::bit_cast<double>(I64());
    p.z = std::bit_cast<double>(I64());
    return p;
}

// Reads a count and then all points as one block, 24 bytes each for three doubles: 3 points take
// 72 bytes. The old list is emptied first, so a failure leaves it empty.
bool EShapeIn::Points(ZuArray<_FPOINT>& points)
{
    points.RemoveAll();
    const int32_t n = I32();
    // The count is checked before memory is taken for it. Zero is refused too, so success means at
    // least one point.
    if (!ok_ || n < 1 || n > kMaxPoints) return ok_ = false;
    std::vector<uint8_t> b(size_t(n) * 24);
    if (!Bytes(b.data(), int64_t(b.size()))) return false;
    points.SetSize(n);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = b.data() + size_t(i) * 24;
        points[i] = _FPOINT(std::bit_cast<double>(QemBytes::GetU64(p)),
                            std::bit_cast<double>(QemBytes::GetU64(p + 8)),
                            std::bit_cast<double>(QemBytes::GetU64(p + 16)));
    }
    return true;
}

QString EShapeIn::Text()
{
    const int32_t n = I32();
    if (!ok_) return {};
    // A count out of range must set the failed state, because the empty text returned here looks
    // like a stored empty text.
    if (n < 0 || n > kMaxText) {
        ok_ = false;
        return {};
    }
    if (n == 0) return {};
    std::vector<uint8_t> b(size_t(n) * 2);
    if (!Bytes(b.data(), int64_t(b.size()))) return {};
    QString text(n, Qt::Uninitialized);
    // Joins the low byte and the high byte: 77 and 6D give 0x6D77 again.
    for (int32_t i = 0; i < n; ++i) text[i] = QChar(char16_t(b[2 * i] | (b[2 * i + 1] << 8)));
    return text;
}

// ---- the element ----

QemEShapeElm::QemEShapeElm(int32_t type, bool forReading) : Type(type)
{
    if (!forReading) {
        NewUid(0);
        NewTime(0);
    }
}

// Copies every base field, the keys included. Without keepIdentity the copy then gets its own id
// and the current time.
QemEShapeElm::QemEShapeElm(const QemEShapeElm& s, bool keepIdentity)
    : uID(s.uID), uTm(s.uTm), Type(s.Type), Flags(s.Flags), Par(s.Par), Layer(s.Layer), Keys(s.Keys)
{
    if (!keepIdentity) {
        NewUid(0);
        NewTime(0);
    }
}

// A value other than 0 is taken as it is; 0 asks for a generated one. NewTime follows the same
// rule with the current time.
int64_t QemEShapeElm::NewUid(int64_t value)
{
    uID = value != 0 ? value : int64_t(ZuSys::MakeUniqueId());
    return uID;
}

int64_t QemEShapeElm::NewTime(int64_t value)
{
    uTm = value != 0 ? value : int64_t(std::time(nullptr));
    return uTm;
}

// Sets, replaces or removes the key of that name, which is matched with regard to case. A null
// value removes it, and removing a name that is not there still answers true; only an empty name
// is refused.
bool QemEShapeElm::SetKey(const QString& name, const QString* value, int32_t flags)
{
    if (name.isEmpty()) return false;
    for (auto it = Keys.begin(); it != Keys.end(); ++it) {
        if (it->Name != name) continue;
        if (!value) {
            // The erase invalidates the iterator, so the loop must be left at once, as the return
            // below does.
            Keys.erase(it);
        } else {
            it->value = *value;
            it->flags = flags;
        }
        return true;
    }
    if (value) Keys.push_back({name, *value, flags});
    return true;
}

QString QemEShapeElm::GetLabelText() const
{
    QStringList lines;
    // Only keys with the bit of value 2 set give a line, in stored order: flags 2 and 3 are taken,
    // 1 and 4 are not.
    for (const _EShapePair& k : Keys)
        if (k.flags & 2) lines << k.value;
    return lines.join(u'\n');
}

// The base answers 0 and leaves the rectangle untouched.
int QemEShapeElm::GetBounds(FRect*) { return 0; }

// Keeps the id and time, whereas Clone gives the duplicate new ones. The caller owns the result of
// either.
std::unique_ptr<QemEShapeElm> QemEShapeElm::Copy() const
{
    return std::make_unique<QemEShapeElm>(*this, true);
}

std::unique_ptr<QemEShapeElm> QemEShapeElm::Clone() const
{
    return std::make_unique<QemEShapeElm>(*this, false);
}

int QemEShapeElm::HitTest(EShapePickContext&) { return 0; }

// The head is two 64-bit and six 32-bit fields, 40 bytes, followed by a name and a value for each
// key. Par and the flags of the keys are not in this form; the XML carries them.
bool QemEShapeElm::WriteBase(EShapeOut& out) const
{
    out.I64(uID);
    out.I64(uTm);
    out.I32(Type);
    out.I32(Flags);
    out.I32(0);
    out.I32(int32_t(Keys.size()));
    out.I32(int32_t(Layer));
    out.I32(0);
    for (const _EShapePair& k : Keys) {
        out.Text(k.Name);
        out.Text(k.value);
    }
    return true;
}

// Takes the head in one read and picks the fields by offset: ids at 0 and 8, Type at 16, Flags at
// 20, key count at 28, Layer at 32. The words at 24 and 36 are skipped. If the head is short the
// element is unchanged; if the keys fail, it keeps the new head values and has no keys.
bool QemEShapeElm::ReadBase(EShapeIn& in)
{
    uint8_t head[kHeadSize];
    if (!in.Bytes(head, kHeadSize)) return false;
    uID = QemBytes::GetI64(head);
    uTm = QemBytes::GetI64(head + 8);
    Type = QemBytes::GetI32(head + 16);
    Flags = QemBytes::GetI32(head + 20);
    const int32_t keys = QemBytes::GetI32(head + 28);
    Layer = QemBytes::GetU32(head + 32);
    Keys.clear();
    if (keys < 0 || keys > kMaxKeys) {
        in.Fail();
        return false;
    }
    for (int32_t i = 0; i < keys; ++i) {
        _EShapePair k;
        // Name and value are read without a check between them: once the first fails, the second
        // returns empty and ok() reports both.
        k.Name = in.Text();
        k.value = in.Text();
        if (!in.ok()) {
            Keys.clear();
            return false;
        }
        // Keys are appended as stored, so a repeated name stays twice, unlike in XML, where SetKey
        // lets the last one win.
        Keys.push_back(std::move(k));
    }
    return true;
}

// Nothing reaches the file until the whole element is in the buffer.
bool QemEShapeElm::Write(CFile* file) const
{
    EShapeOut out;
    return WriteBase(out) && out.Flush(file);
}

bool QemEShapeElm::Read(CFile* file)
{
    EShapeIn in(file);
    return ReadBase(in);
}

// Writes the start tag and the keys but leaves the element open, so that a caller can add
// children; the caller must write the end tag, as WriteXml does.
void QemEShapeElm::WriteXmlHead(ZuXmlWriter& w, int indent, const QString& tag) const
{
    w.Printf(indent, u"<%s Type=\"%d\" uID=\"%I64X\" uTm=\"%I64X\" Flags=\"%d\" Par=\"%d\" Layer=\"%u\">",
             tag, Type, uID, uTm, Flags, Par, Layer);
    for (const _EShapePair& k : Keys)
        w.Printf(indent + 1, u"<Keys Name=\"%s\" flags=\"%d\">%s</Keys>", EscapeText(k.Name), k.flags,
                 EscapeText(k.value));
}

bool QemEShapeElm::WriteXml(ZuXmlWriter& w, int indent) const
{
    const QString tag = XmlTag();
    // An empty tag means no XML form; the check comes before the first output, so a refusal writes
    // nothing.
    if (tag.isEmpty()) return false;
    WriteXmlHead(w, indent, tag);
    w.Printf(indent, u"</%s>", tag);
    return true;
}

// The null arguments make the common reader pass over packs and points. The result is true even
// for a null element, which changes nothing.
bool QemEShapeElm::ReadXml(const ZuXmlElement* element)
{
    ReadXmlCommon(element, nullptr, nullptr, nullptr);
    return true;
}

// Reads the base attributes and keys, and fills a pack or the point list only where the caller
// passed a target. Existing keys are not cleared: those with names found here are overwritten and
// the others stay.
void QemEShapeElm::ReadXmlCommon(const ZuXmlElement* element, LinePack* line, FillPack* fill,
                                 ZuArray<_FPOINT>* points)
{
    ForAttributes(element, [this](QStringView n, const ZuXmlAttribute* a) {
        if (Is(n, u"Type"))
            Type = ZuXml::AttrInt(a);
        else if (Is(n, u"Flags"))
            Flags = ZuXml::AttrInt(a);
        else if (Is(n, u"Par"))
            Par = ZuXml::AttrInt(a);
        else if (Is(n, u"Layer"))
            Layer = uint32_t(ZuXml::AttrIntText(a));
        else if (Is(n, u"uID"))
            uID = ZuXml::AttrInt64(a);
        else if (Is(n, u"uTm"))
            uTm = ZuXml::AttrInt64(a);
    });
    ForChildren(element, [&](QStringView n, const ZuXmlElement* child) {
        if (Is(n, u"Keys")) {
            QString name;
            // Declared inside the branch, so a key without a Name or flags does not inherit them
            // from the key before it.
            int32_t flags = 0;
            ForAttributes(child, [&](QStringView an, const ZuXmlAttribute* a) {
                if (Is(an, u"Name"))
                    name = ZuXml::AttrString(a);
                else if (Is(an, u"flags"))
                    flags = ZuXml::AttrInt(a);
            });
            const QString value = ZuXml::ElementString(child);
            // A Keys element without a name is dropped here, since SetKey refuses an empty one.
            SetKey(name, &value, flags);
        } else if (Is(n, u"linepack")) {
            if (line) line->ReadXml(child);
        } else if (Is(n, u"fillpack")) {
            if (fill) fill->ReadXml(child);
        } else if (Is(n, u"points")) {
            if (points) EShapeReadPoints(child, *points);
        }
    });
}
