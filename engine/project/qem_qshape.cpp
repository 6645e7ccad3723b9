/*
 * Keeps a container's simple graphics in memory and moves them between two stored forms. The XML
 * path runs from WriteBinary through WriteXml to WriteShapeXml, and comes back through ReadBinary
 * and ReadXmlElement, which builds one element per shape tag. The record path is each element's
 * own Write and Read, packed by RecordOut and unpacked by RecordIn, with the base class part
 * first. Edits through AddShape and RemoveShape tell the owning project's undo and set the
 * modified flag, while loading fills shapes_ directly and leaves the container unmodified. Shape
 * numbers start at 1, so number n sits at index n - 1 of shapes_.
 */
#include "engine/project/qem_qshape.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <ctime>
#include <vector>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_id_registry.h"
#include "engine/base/qem_notify.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "platform/core/crt_format.h"
#include "util/core/zu_file.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_sys.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// The one table behind the constructor, the destructor and FromId. As a function-local static it
// is built on first use, so a container created during static initialization still finds it ready.
QemIdRegistry<QemQShape>& Registry()
{
    static QemIdRegistry<QemQShape> registry;
    return registry;
}

// ---- element records ----

class RecordOut {
public:
    void I32(int32_t v)
    {
        uint8_t b[4];
        QemBytes::PutI32(b, v);
        bytes_.insert(bytes_.end(), b, b + 4);
    }
    // Unsigned, float and double values go out as the bit pattern of the same-sized integer, so a
    // value read back is bit for bit the one written, with no rounding as in the XML form.
    void U32(uint32_t v) { I32(static_cast<int32_t>(v)); }
    void I64(int64_t v)
    {
        uint8_t b[8];
        QemBytes::PutI64(b, v);
        bytes_.insert(bytes_.end(), b, b + 8);
    }
    void U8(uint8_t v) { bytes_.push_back(v); }
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void F64(double v) { I64(std::bit_cast<int64_t>(v)); }
    void Point(const _FPOINT& p)
    {
        F64(p.x);
        F64(p.y);
        F64(p.z);
    }
    // Stores the count of UTF-16 units, then two bytes per unit, low byte first. "Aク" (U+0041,
    // U+30AF) becomes the count 2 followed by 41 00 AF 30. A character outside the basic plane
    // counts as two units.
    void Text(const QString& text)
    {
        I32(static_cast<int32_t>(text.size()));
        for (QChar c : text) {
            bytes_.push_back(static_cast<uint8_t>(c.unicode() & 0xFF));
            bytes_.push_back(static_cast<uint8_t>(c.unicode() >> 8));
        }
    }
    // Nothing reaches the file before this call, and there is no destructor that would do it, so
    // each Write must end with a Flush. The buffer is empty afterwards and can be filled again.
    void Flush(CFile* file)
    {
        if (!bytes_.empty()) file->Write(bytes_.data(), static_cast<unsigned>(bytes_.size()));
        bytes_.clear();
    }

private:
    std::vector<uint8_t> bytes_;
};

// Reads from the file's position; every read is checked against the bytes
// left, so a damaged record fails instead of reading garbage or sizing an
// array from a wild count.
class RecordIn {
public:
    explicit RecordIn(CFile* file) : file_(file) {}
    bool ok() const { return ok_; }
    // Bytes from the current position to the end of the whole file, not of the record. Gives 0
    // instead of wrapping round when the position is at or past the end.
    uint64_t Left() const
    {
        const uint64_t pos = file_->GetPosition();
        const uint64_t end = file_->GetLength();
        return end > pos ? end - pos : 0;
    }
    // The single gate for all reads. The first failure clears ok_ for good, and later calls then
    // return before touching the file, so callers can read a run of fields and test ok() once at
    // the end. The UINT32_MAX test guards the narrowing to the unsigned count that Read takes.
    bool Bytes(void* out, uint64_t n)
    {
        if (!ok_ || n > Left() || n > UINT32_MAX ||
            file_->Read(out, static_cast<unsigned>(n)) != static_cast<unsigned>(n)) {
            ok_ = false;
            return false;
        }
        return true;
    }
    // Yields 0 on failure, which is also a valid value; only ok() tells the two apart. The wider
    // and the floating-point readers behave the same way.
    int32_t I32()
    {
        uint8_t b[4] = {};
        return Bytes(b, 4) ? QemBytes::GetI32(b) : 0;
    }
    uint32_t U32() { return static_cast<uint32_t>(I32()); }
    int64_t I64()
    {
        uint8_t b[8] = {};
        return Bytes(b, 8) ? QemBytes::GetI64(b) : 0;
    }
    uint8_t U8()
    {
        uint8_t b = 0;
        Bytes(&b, 1);
        return b;
    }
    float F32() { return std::bit_cast<float>(U32()); }
    double F64() { return std::bit_cast<double>(I64()); }
    // Separate statements fix the order x, y, z that RecordOut::Point wrote.
    _FPOINT Point()
    {
        _FPOINT p;
        p.x = F64();
        p.y = F64();
        p.z = F64();
        return p;
    }
    // A text of any stored length is read whole, so the fields after it
    // stay in step; a length beyond the bytes left fails the record.
    QString Text()
    {
        const int32_t n = I32();
        if (!ok_ || n == 0) return {};
        if (n < 0 || uint64_t(n) * 2 > Left()) {
            ok_ = false;
            return {};
        }
        std::vector<uint8_t> b(size_t(n) * 2);
        if (!Bytes(b.data(), b.size())) return {};
        QString text(n, Qt::Uninitialized);
        for (int32_t i = 0; i < n; ++i) text[i] = QChar(char16_t(b[2 * i] | (b[2 * i + 1] << 8)));
        return text;
    }

private:
    CFile* file_;
    bool ok_ = true;
};

// Parses an attribute such as Pos="x y", the form PosText writes.
_FPOINT XmlPos(const ZuXmlAttribute* attr)
{
    _FPOINT p;
    ZuXml::AttrPoint(attr, &p);
    return p;
}

// Red is the lowest byte, then green, then blue: 0x0000FF gives "255,0,0" and 0xFF0000 gives
// "0,0,255". The top byte is dropped, so a caller that gives it a meaning must test it beforehand,
// as the text note does for ColorBk.
QString ColorText(int32_t colour)
{
    return TextFormat(u"%d,%d,%d", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Only x and y are written; z is kept by the element records but not by the XML of a
// single-position shape.
QString PosText(const _FPOINT& p) { return ZuXml::FormatDouble(p.x) + u' ' + ZuXml::FormatDouble(p.y); }

// Tag and attribute names are matched without regard to case. The polyline reader depends on it:
// the writer emits POS and the reader asks for Pos.
bool Is(QStringView name, QStringView expected) { return name.compare(expected, Qt::CaseInsensitive) == 0; }

// Null for a null node and for text or other non-element nodes, so child loops can pass over
// whatever stands between the tags.
const ZuXmlElement* AsElement(const ZuXmlNode* node)
{
    return node && node->GetObjectType() == ZUXML_ELEMENT ? static_cast<const ZuXmlElement*>(node) : nullptr;
}

// The colour attributes: the exact lower-case name is hexadecimal, any
// other spelling the "r,g,b" or "#RRGGBB" form.
bool ReadColor(const ZuXmlAttribute* attr, QStringView name, const char16_t* lower, int32_t& out)
{
    const QString attrName = attr->GetName();
    // The exact comparison has to come first, because the case-blind one below also matches the
    // lower-case name and would send a hexadecimal value to the other parser.
    if (attrName == QStringView(lower)) {
        out = ZuXml::AttrHex(attr);
        return true;
    }
    if (Is(attrName, name)) {
        out = static_cast<int32_t>(ZuXml::AttrColor(attr));
        return true;
    }
    return false;
}

}  // namespace

// ---- QShapeElm ----

QShapeElm::QShapeElm()
    : uID(static_cast<int64_t>(ZuSys::MakeUniqueId())), uTm(static_cast<int64_t>(std::time(nullptr)))
{
}

// A fixed part of 29 bytes (4 + 8 + 8 + 1 + 4 + 4 for the memo length) plus two bytes per memo
// character. The derived classes call this first and append their own fields, so any change in
// order or width here shifts every kind of record and must be made in Read as well.
int QShapeElm::Write(CFile* file) const
{
    RecordOut out;
    out.I32(Type);
    out.I64(uID);
    out.I64(uTm);
    out.U8(Fix);
    out.I32(MemoType);
    out.Text(MemoText);
    out.Flush(file);
    return 1;
}

// Type is read back as data and does not select a class: the caller must already have created an
// object of the class that wrote the record. The file is left right after the base part, where the
// derived Read goes on.
int QShapeElm::Read(CFile* file)
{
    RecordIn in(file);
    Type = in.I32();
    uID = in.I64();
    uTm = in.I64();
    Fix = in.U8();
    MemoType = in.I32();
    MemoText = in.Text();
    return in.ok() ? 1 : 0;
}

// The bare base has no position, so it has no extent.
int QShapeElm::GetExtent(FRect*) const { return 0; }

int QShapeElm::ReadMemoXml(const ZuXmlElement* element)
{
    // Accepts null, so the result of AsElement can be passed in unchecked. Unlike the other tag
    // names, this one must match in case.
    if (!element || element->GetName() != QStringLiteral("QShapeMemo")) return 0;
    MemoType = ZuXml::AttrInt(element->FindAttribute(u"Type", Qt::CaseInsensitive));
    // XML parsing by the standard reports CR LF as a single LF, so the line breaks are restored
    // here to the CR LF form kept in memory.
    MemoText = NormalizeLineBreaks(ZuXml::ElementString(element));
    return 1;
}

// The kind-specific readers call this first and go on to their own names when it returns 0. Whole
// names are compared, so LineType or FillType is not taken for Type.
int QShapeElm::ReadBaseAttribute(const ZuXmlAttribute* attr)
{
    const QString name = attr->GetName();
    if (Is(name, u"Type"))
        Type = ZuXml::AttrInt(attr);
    else if (Is(name, u"uID"))
        uID = ZuXml::AttrInt64(attr);
    else if (Is(name, u"uTm"))
        uTm = ZuXml::AttrInt64(attr);
    else if (Is(name, u"Fix"))
        Fix = static_cast<uint8_t>(ZuXml::AttrInt(attr));
    else if (Is(name, u"Hide"))
        Hide = static_cast<uint8_t>(ZuXml::AttrInt(attr));
    else
        return 0;
    return 1;
}

QString NormalizeLineBreaks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Looks at the preceding input character, not at the output, so "a\nb\r\nc" becomes
        // "a\r\nb\r\nc" and "\n\n" becomes two full breaks. Text already in CR LF form passes
        // unchanged, which makes repeated calls harmless; a lone CR stays as it is.
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out += u'\r';
        out += text[i];
    }
    return out;
}

// ---- the element kinds ----

QShapeV::QShapeV() { Type = 0; }
QShapeS::QShapeS() { Type = 0; }
QShapeT::QShapeT() { Type = 0; }
QShapePat::QShapePat() { Type = 0; }

// After the base part come nine 4-byte fields, the last of them the point count, then 24 bytes per
// point. With an empty memo, a line of two points takes 29 + 36 + 48 = 113 bytes.
int QShapeV::Write(CFile* file) const
{
    QShapeElm::Write(file);
    RecordOut out;
    out.I32(LineType);
    out.F32(Width);
    out.I32(Color);
    out.F32(Arrow);
    out.U32(ArrowFlag);
    out.I32(FillType);
    out.I32(FillColor);
    out.F32(Alpha);
    out.I32(Points.GetSize());
    out.Flush(file);
    // In pieces: a long track is not copied whole once more.
    for (int i = 0; i < Points.GetSize(); ++i) {
        out.Point(Points[i]);
        // True for i = 1023, 2047 and so on, so at most 1024 points, or 24576 bytes, are buffered
        // at a time. The Flush after the loop writes the remainder.
        if ((i & 1023) == 1023) out.Flush(file);
    }
    out.Flush(file);
    return 1;
}

int QShapeV::Read(CFile* file)
{
    // The base part uses its own RecordIn; the new one below starts with ok() true and simply
    // carries on from the file position. A failed base part must therefore end the read here.
    if (!QShapeElm::Read(file)) return 0;
    RecordIn in(file);
    LineType = in.I32();
    Width = in.F32();
    Color = in.I32();
    Arrow = in.F32();
    ArrowFlag = in.U32();
    FillType = in.I32();
    FillColor = in.I32();
    Alpha = in.F32();
    const int32_t m = in.I32();
    Points.RemoveAll();
    // A point takes three 8-byte doubles, so a count of 2 needs 48 bytes left. The test comes
    // before SetSize so that a bad count cannot size the array, and the 64-bit product cannot
    // overflow for any 32-bit count.
    if (!in.ok() || m < 0 || uint64_t(m) * 24 > in.Left()) return 0;
    Points.SetSize(m);
    for (int32_t i = 0; i < m; ++i) Points[i] = in.Point();
    return in.ok() ? 1 : 0;
}

// The z values play no part, and rect is left untouched when 0 is returned.
int QShapeV::GetExtent(FRect* rect) const
{
    if (Points.GetSize() < 2) return 0;
    FRect r;
    // Here the first point is the centre and the second lies on the rim. Centre (10, 20) and rim
    // point (13, 24) give a radius of 5 and the rectangle (5, 15) to (15, 25); a plain min and max
    // over the points would cover only part of the circle.
    if (Type == 3) {
        const _FPOINT& c = Points[0];
        const double radius = std::hypot(Points[1].x - c.x, Points[1].y - c.y);
        r = FRect(c.x - radius, c.y - radius, c.x + radius, c.y + radius);
    } else {
        r = FRect(Points[0].x, Points[0].y, Points[0].x, Points[0].y);
        for (int i = 1; i < Points.GetSize(); ++i) {
            r.x0 = std::min(r.x0, Points[i].x);
            r.y0 = std::min(r.y0, Points[i].y);
            r.x1 = std::max(r.x1, Points[i].x);
            r.y1 = std::max(r.y1, Points[i].y);
        }
    }
    if (rect) *rect = r;
    return 1;
}

// Adds 36 bytes to the base part: size, colour, the three coordinates and Open.
int QShapeS::Write(CFile* file) const
{
    QShapeElm::Write(file);
    RecordOut out;
    out.F32(Size);
    out.I32(Color);
    out.Point(Pos);
    out.I32(Open);
    out.Flush(file);
    return 1;
}

int QShapeS::Read(CFile* file)
{
    if (!QShapeElm::Read(file)) return 0;
    RecordIn in(file);
    Size = in.F32();
    Color = in.I32();
    Pos = in.Point();
    Open = in.I32();
    return in.ok() ? 1 : 0;
}

// The rectangle collapses to the position. Size does not enter, so a caller needing the drawn area
// has to add it. The text note and the pattern do the same with their own sizes.
int QShapeS::GetExtent(FRect* rect) const
{
    if (rect) *rect = FRect(Pos.x, Pos.y, Pos.x, Pos.y);
    return 1;
}

// The text goes last because its length varies; the fields before it then lie at fixed distances
// from the end of the base part.
int QShapeT::Write(CFile* file) const
{
    QShapeElm::Write(file);
    RecordOut out;
    out.Point(Pos);
    out.F32(Height);
    out.I32(Color);
    out.U8(BkMode);
    out.I32(ColorBk);
    out.I32(Align);
    out.Text(Text);
    out.Flush(file);
    return 1;
}

int QShapeT::Read(CFile* file)
{
    if (!QShapeElm::Read(file)) return 0;
    RecordIn in(file);
    Pos = in.Point();
    Height = in.F32();
    Color = in.I32();
    BkMode = in.U8();
    ColorBk = in.I32();
    Align = in.I32();
    Text = in.Text();
    return in.ok() ? 1 : 0;
}

int QShapeT::GetExtent(FRect* rect) const
{
    if (rect) *rect = FRect(Pos.x, Pos.y, Pos.x, Pos.y);
    return 1;
}

// Size is a double in this kind, unlike the float sizes of the others, so the reader must use F64
// for it.
int QShapePat::Write(CFile* file) const
{
    QShapeElm::Write(file);
    RecordOut out;
    out.I32(RenderID);
    out.F64(Size);
    out.Point(Pos);
    out.Flush(file);
    return 1;
}

int QShapePat::Read(CFile* file)
{
    if (!QShapeElm::Read(file)) return 0;
    RecordIn in(file);
    RenderID = in.I32();
    Size = in.F64();
    Pos = in.Point();
    return in.ok() ? 1 : 0;
}

int QShapePat::GetExtent(FRect* rect) const
{
    if (rect) *rect = FRect(Pos.x, Pos.y, Pos.x, Pos.y);
    return 1;
}

// ---- QemQShape ----

QemQShape::QemQShape()
{
    // The id must be set before the title, which is made from it. The qualified calls go straight
    // to the base versions, and constructed_ is set last so that SetModified sends no notification
    // while the object is still being built.
    QemBase::SetId(Registry().Add(this));
    QemBase::SetTitle(DefaultTitle(GetId()));
    QemBase::SetModified(false);
    constructed_ = true;
}

QemQShape::~QemQShape() { Registry().RemoveObject(GetId(), this); }

std::unique_ptr<QemBase> QemQShape::CreateObject() { return std::make_unique<QemQShape>(); }

QemQShape* QemQShape::FromId(int32_t id) { return Registry().Find(id); }

// Id 3 gives "QuickShape-3", or the Japanese word with the same suffix on a Japanese system.
QString QemQShape::DefaultTitle(int32_t id)
{
    return TextFormat(
        u"%s-%d", ZuSys::IsJapanese() ? QStringLiteral(u"クイックシェイプ") : QStringLiteral("QuickShape"),
        id);
}

// The element stays owned by the container. GetCount also counts the entries withheld here, so a
// loop from 1 to GetCount must check each result for null.
QShapeElm* QemQShape::GetShape(int n) const
{
    if (n < 1 || n > GetCount()) return nullptr;
    QShapeElm* e = shapes_[size_t(n - 1)].get();
    if (!e || e->Type <= 0) return nullptr;
    // The cast relies on IsPolyline being non-zero only for QShapeV and classes derived from it;
    // the same holds for the other kind tests and their casts.
    if (e->IsPolyline() && static_cast<const QShapeV*>(e)->Points.GetSize() < 2) return nullptr;
    return e;
}

int QemQShape::GetShapeExtent(int n, FRect* rect) const
{
    const QShapeElm* e = GetShape(n);
    if (!e) return 0;
    if (!e->IsPolyline() && !e->IsSymbol() && !e->IsText() && !e->IsPattern()) return 0;
    FRect r;
    if (!e->GetExtent(&r)) return 0;
    if (rect) *rect = r;
    // Either a width or a height is enough for 2, so a horizontal line counts as an area. A
    // polyline whose points all coincide gives 1, as do symbols, notes and patterns.
    return e->IsPolyline() && (r.x1 > r.x0 || r.y1 > r.y0) ? 2 : 1;
}

int QemQShape::AddShape(QShapeElm* shape)
{
    if (!shape || shape->Type < 1) return 0;
    if (shape->IsPolyline() && static_cast<const QShapeV*>(shape)->Points.GetSize() < 2) return 0;
    shapes_.emplace_back(shape);
    // Called after the insertion, when GetCount is the number of the new shape: with three shapes
    // held, the fourth is reported as 4.
    NoteShapeAdded(GetCount());
    SetModified(true);
    return 1;
}

int QemQShape::AddShape(std::unique_ptr<QShapeElm> shape)
{
    // Ownership is given up only after the raw-pointer overload has taken the element. Releasing
    // earlier would leak a refused one; not releasing at all would delete an accepted one twice. A
    // refused element is destroyed together with the parameter.
    if (!AddShape(shape.get())) return 0;
    shape.release();
    return 1;
}

int QemQShape::RemoveShape(int n, int deleteShape)
{
    if (n < 1 || n > GetCount()) return 0;
    // Must come before the erase: the undo is given only the number, and afterwards n would denote
    // the next shape or none.
    NoteShapeRemoved(n);
    std::unique_ptr<QShapeElm>& slot = shapes_[size_t(n - 1)];
    // Emptying the slot keeps the erase from deleting the element. The caller must have fetched
    // the pointer beforehand, since this function does not return it. Later shapes move down by
    // one number.
    if (!deleteShape) (void)slot.release();
    shapes_.erase(shapes_.begin() + (n - 1));
    SetModified(true);
    return 1;
}

void QemQShape::NoteShapeAdded(int n)
{
    if (QemMgr* project = GetProject()) project->UndoQShapeCreated(n);
}

void QemQShape::NoteShapeRemoved(int n)
{
    if (QemMgr* project = GetProject()) project->UndoSaveQShape(n);
}

RenderParams* QemQShape::GetRenderParams() const
{
    const QString title = GetTitle();
    // The lookup goes by the current title, so renaming the container can change which parameters
    // are found. The system project is also asked when the owning project exists but has no match,
    // and the result is null when neither has one.
    if (QemMgr* project = GetProject())
        if (RenderParams* params = project->FindRenderParamsByTitle(title)) return params;
    if (QemMgr* system = QemMgr::GetSystemProject()) return system->FindRenderParamsByTitle(title);
    return nullptr;
}

std::unique_ptr<QemQShape> QemQShape::Dup()
{
    ZuMemFile file(nullptr, 0, 1024, true);
    WriteBinary(&file, nullptr, nullptr);
    const uint8_t zeros[2] = {0, 0};
    file.Write(zeros, 2);
    // The copy gets an id of its own from the constructor, then takes over the title from the XML.
    // It is not attached to a project here.
    auto copy = std::make_unique<QemQShape>();
    // Writing left the position at the end, and ReadBinary starts from the current position, so
    // the rewind is required.
    file.Seek(0, CFile::begin);
    copy->ReadBinary(&file, nullptr, nullptr);
    return copy;
}

// Takes the coordinate frame over from the project's current layer. Without a project or a current
// layer the four frame fields keep their former values. A local layer gives Type 4 whatever its
// own coordinate type says.
void QemQShape::SetProject(QemBase* project)
{
    QemBase::SetProject(project);
    QemMgr* owner = GetProject();
    if (!owner) return;
    QemLayer* layer = owner->GetCurLayer();
    if (!layer) return;
    Std = layer->IsJgd() ? 1 : 0;
    Type = layer->IsLocal() ? 4 : layer->GetCoordType();
    Kei = layer->Rec().RectKei;
    Zone = layer->Rec().UtmZone;
}

void QemQShape::SetModified(bool flag)
{
    // The old state is taken before the base call so that only a real change is announced: setting
    // the flag twice in a row sends one notification, not two. A container without a project sends
    // none.
    const bool before = IsModified();
    QemBase::SetModified(flag);
    if (constructed_ && before != IsModified() && GetProjectId() != 0 && GetProject())
        QemNotify(7, GetId(), GetProjectId(), 1, 0, 0);
}

int QemQShape::WriteBinary(CFile* file, int*, ZuProgress* progress)
{
    if (!file) return 0;
    ZuXmlWriter writer;
    writer.SetFile(file);
    writer.SetEncoding(ZuXmlWriter::kUtf8);
    writer.WriteDeclaration();
    WriteXml(&writer, 0, progress);
    writer.WriteGeneratedComment();
    writer.Flush();
    SetModified(false);
    return 1;
}

int QemQShape::ReadBinary(CFile* file, int*, ZuProgress* progress)
{
    if (!file) return 0;
    // Everything from the current position to the end of the file is handed over as the document,
    // so the caller must place the position at its start.
    const uint64_t pos = file->GetPosition();
    const uint64_t end = file->GetLength();
    const int result = LoadXml(file, static_cast<int64_t>(end > pos ? end - pos : 0), progress, nullptr);
    SetModified(false);
    return result;
}

int QemQShape::WriteXml(ZuXmlWriter* writer, int level, ZuProgress*)
{
    if (!writer) return 0;
    writer->Printf(level, u"<QemQShape>");
    writer->Printf(level + 1, u"<Title>%s</Title>", ZuXml::Escape(GetTitle(), true));
    // With Type 0 the frame was never set and the Coord element is left out; a reader then keeps
    // its own values.
    if (Type > 0)
        writer->Printf(level + 1, u"<Coord Std=\"%d\" Type=\"%d\" Kei=\"%d\" Zone=\"%d\"/>", Std, Type, Kei,
                       Zone);
    // Shapes that GetShape withholds are not written, so the ones after them have lower numbers
    // once the document is read back. WriteShapeXml adds one to the level itself, hence level and
    // not level + 1.
    for (int n = 1; n <= GetCount(); ++n)
        if (const QShapeElm* shape = GetShape(n)) WriteShapeXml(writer, level, shape);
    writer->Printf(level, u"</QemQShape>");
    return 1;
}

// Any change to a name here needs its counterpart in ReadXmlElement. Most measures are written
// with two decimals, so a width of 1.234 comes back as 1.23.
int QemQShape::WriteShapeXml(ZuXmlWriter* writer, int level, const QShapeElm* shape) const
{
    if (!writer || !shape) return 0;
    const int l1 = level + 1;
    const int l2 = level + 2;
    // Also decides how a symbol or pattern tag ends: with a memo it stays open and gets a closing
    // tag, without one it closes itself. Both places must use this same flag or the XML is no
    // longer well formed.
    const bool memo = shape->MemoType != 0 || !shape->MemoText.isEmpty();
    auto memoLine = [&] {
        if (memo)
            writer->Printf(l2, u"<QShapeMemo Type=\"%d\">%s</QShapeMemo>", shape->MemoType,
                           ZuXml::Escape(shape->MemoText, true));
    };
    const QString head =
        TextFormat(u"Type=\"%d\" uID=\"%I64X\" uTm=\"%I64X\"", shape->Type, shape->uID, shape->uTm);
    if (shape->IsPolyline()) {
        const auto* v = static_cast<const QShapeV*>(shape);
        // Arrow and fill are left out when unused, and the reader relies on the defaults of a new
        // QShapeV: Arrow 0 for no arrow and FillType -1 for no fill.
        const QString arrow =
            v->Arrow > 0 ? TextFormat(u"Arrow=\"%.2f\" ArrowFlag=\"%u\"", double(v->Arrow), v->ArrowFlag)
                         : QString();
        const QString fill = v->FillType >= 0 ? TextFormat(u"FillColor=\"%s\" FillType=\"%d\"",
                                                           ColorText(v->FillColor), v->FillType)
                                              : QString();
        writer->Printf(l1,
                       u"<QShapeV %s LineType=\"%d\" Width=\"%.2f\" Color=\"%s\" Fix=\"%d\" Hide=\"%d\" "
                       u"Alpha=\"%.2f\" %s %s>",
                       head, v->LineType, double(v->Width), ColorText(v->Color), int(v->Fix), int(v->Hide),
                       double(v->Alpha), arrow, fill);
        writer->Printf(l2, u"<POS>");
        writer->WritePointArray(level + 3, v->Points.GetData(), v->Points.GetSize());
        writer->Printf(l2, u"</POS>");
        memoLine();
        writer->Printf(l1, u"</QShapeV>");
    } else if (shape->IsSymbol()) {
        const auto* s = static_cast<const QShapeS*>(shape);
        writer->Printf(
            l1, u"<QShapeS %s Pos=\"%s\" Color=\"%s\" Fix=\"%d\" Hide=\"%d\" Open=\"%d\" Size=\"%.2f\"%s>",
            head, PosText(s->Pos), ColorText(s->Color), int(s->Fix), int(s->Hide), s->Open, double(s->Size),
            memo ? u"" : u" /");
        if (memo) {
            memoLine();
            writer->Printf(l1, u"</QShapeS>");
        }
    } else if (shape->IsText()) {
        const auto* t = static_cast<const QShapeT*>(shape);
        // Every "no background" value (any non-zero top byte) is written
        // as none, so it never comes back as an opaque colour.
        const QString bk = (t->ColorBk & 0xFF000000) == 0
                               ? TextFormat(u" ColorBk=\"%s\"", ColorText(t->ColorBk))
                               : QString();
        writer->Printf(
            l1,
            u"<QShapeT %s Pos=\"%s\" Color=\"%s\"%s Fix=\"%d\" Hide=\"%d\" Height=\"%.2f\" BkMode=\"%d\" "
            u"Align=\"%d\">",
            head, PosText(t->Pos), ColorText(t->Color), bk, int(t->Fix), int(t->Hide), double(t->Height),
            int(t->BkMode), t->Align);
        if (!t->Text.isEmpty())
            writer->Printf(l2, u"<QShapeText>%s</QShapeText>", ZuXml::Escape(t->Text, true));
        memoLine();
        writer->Printf(l1, u"</QShapeT>");
    } else if (shape->IsPattern()) {
        const auto* p = static_cast<const QShapePat*>(shape);
        writer->Printf(l1, u"<QShapePat %s Pos=\"%s\" Fix=\"%d\" Hide=\"%d\" RenderID=\"%d\" Size=\"%s\"%s>",
                       head, PosText(p->Pos), int(p->Fix), int(p->Hide), p->RenderID,
                       ZuStr::FormatDouble(p->Size, 2), memo ? u"" : u" /");
        if (memo) {
            memoLine();
            writer->Printf(l1, u"</QShapePat>");
        }
    }
    return 1;
}

// Handles one element per call and returns 0 for a name it does not know. Shapes are appended
// without emptying shapes_, and without AddShape, so loading leaves no undo entries; a reader
// wanting just the document's shapes starts with a new container, as Dup does.
int QemQShape::ReadXmlElement(ZuXmlElement* element, QemBaseParser*)
{
    if (!element || element->GetObjectType() != ZUXML_ELEMENT) return 0;
    const QString name = element->GetName();
    if (name.isEmpty()) return 0;
    if (Is(name, u"QemQShape")) {
        SetModified(false);
        return 1;
    }
    if (Is(name, u"Title")) {
        // Reading a title is not an edit: the flag is put back if it was clear, while a change
        // already pending stays marked.
        const bool was = QemBase::IsModified();
        const QString title = ZuXml::ElementString(element);
        QemBase::SetTitle(&title);
        if (!was) QemBase::SetModified(false);
        return 1;
    }
    if (Is(name, u"Coord")) {
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = element->GetAttribute(i);
            const QString an = a->GetName();
            if (Is(an, u"Std"))
                Std = ZuXml::AttrInt(a);
            else if (Is(an, u"Type"))
                Type = ZuXml::AttrInt(a);
            else if (Is(an, u"Kei"))
                Kei = ZuXml::AttrInt(a);
            else if (Is(an, u"Zone"))
                Zone = ZuXml::AttrInt(a);
        }
        return 1;
    }
    std::unique_ptr<QShapeElm> shape;
    if (Is(name, u"QShapeV")) {
        auto v = std::make_unique<QShapeV>();
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = element->GetAttribute(i);
            const QString an = a->GetName();
            // The continue skips the name tests below once an attribute has been consumed by the
            // common fields or one of the colours.
            if (v->ReadBaseAttribute(a) || ReadColor(a, u"Color", u"color", v->Color) ||
                ReadColor(a, u"FillColor", u"fillcolor", v->FillColor))
                continue;
            if (Is(an, u"LineType"))
                v->LineType = ZuXml::AttrInt(a);
            else if (Is(an, u"ArrowFlag"))
                v->ArrowFlag = static_cast<uint32_t>(ZuXml::AttrInt(a));
            else if (Is(an, u"FillType"))
                v->FillType = ZuXml::AttrInt(a);
            else if (Is(an, u"Width"))
                v->Width = static_cast<float>(ZuXml::AttrDouble(a));
            else if (Is(an, u"Arrow"))
                v->Arrow = static_cast<float>(ZuXml::AttrDouble(a));
            else if (Is(an, u"Alpha"))
                v->Alpha = static_cast<float>(ZuXml::AttrDouble(a));
            else if (Is(an, u"Points"))
                ZuXml::AttrPoints2(a, v->Points);
        }
        // The points come from the Pos child the writer produces; the Points attribute above is a
        // second accepted form. Any other child is offered as a memo, and ReadMemoXml ignores what
        // is not one.
        for (int i = 0; i < element->GetChildCount(); ++i) {
            const ZuXmlElement* child = AsElement(element->GetChild(i));
            if (!child) continue;
            if (Is(child->GetName(), u"Pos"))
                ZuXml::ElementPoints2(child, v->Points);
            else
                v->ReadMemoXml(child);
        }
        shape = std::move(v);
    } else if (Is(name, u"QShapeS")) {
        auto s = std::make_unique<QShapeS>();
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = element->GetAttribute(i);
            const QString an = a->GetName();
            if (s->ReadBaseAttribute(a) || ReadColor(a, u"Color", u"color", s->Color)) continue;
            if (Is(an, u"Pos"))
                s->Pos = XmlPos(a);
            else if (Is(an, u"Size"))
                s->Size = static_cast<float>(ZuXml::AttrDouble(a));
            else if (Is(an, u"Open"))
                s->Open = ZuXml::AttrInt(a);
        }
        shape = std::move(s);
    } else if (Is(name, u"QShapeT")) {
        auto t = std::make_unique<QShapeT>();
        // Set before the attributes, so a tag without Type still yields a usable note, while a
        // Type attribute overrides it. Polylines and symbols have no such preset and stay withheld
        // by GetShape if Type is missing. The pattern below is preset to 81 in the same way.
        t->Type = 91;
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = element->GetAttribute(i);
            const QString an = a->GetName();
            if (t->ReadBaseAttribute(a) || ReadColor(a, u"Color", u"color", t->Color)) continue;
            if (Is(an, u"Pos"))
                t->Pos = XmlPos(a);
            else if (Is(an, u"Height"))
                t->Height = static_cast<float>(ZuXml::AttrDouble(a));
            else if (Is(an, u"ColorBk"))
                t->ColorBk = static_cast<int32_t>(ZuXml::AttrColor(a));
            else if (Is(an, u"BkMode"))
                t->BkMode = static_cast<uint8_t>(ZuXml::AttrInt(a) & 0xFF);
            else if (Is(an, u"Align"))
                t->Align = ZuXml::AttrInt(a);
            else if (Is(an, u"Text"))
                t->Text = NormalizeLineBreaks(ZuXml::AttrString(a));
        }
        // Runs after the attributes, so a QShapeText child replaces a Text attribute when both are
        // present.
        for (int i = 0; i < element->GetChildCount(); ++i) {
            const ZuXmlElement* child = AsElement(element->GetChild(i));
            if (!child) continue;
            if (Is(child->GetName(), u"QShapeText"))
                t->Text = NormalizeLineBreaks(ZuXml::ElementString(child));
        }
        shape = std::move(t);
    } else if (Is(name, u"QShapePat")) {
        auto p = std::make_unique<QShapePat>();
        p->Type = 81;
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = element->GetAttribute(i);
            const QString an = a->GetName();
            if (p->ReadBaseAttribute(a)) continue;
            if (Is(an, u"Pos"))
                p->Pos = XmlPos(a);
            else if (Is(an, u"RenderID"))
                p->RenderID = ZuXml::AttrInt(a);
            else if (Is(an, u"Size"))
                p->Size = ZuXml::AttrDouble(a);
        }
        shape = std::move(p);
    } else {
        return 0;
    }
    // Memo lines of every kind (the polyline read its own above).
    if (!shape->IsPolyline())
        for (int i = 0; i < element->GetChildCount(); ++i)
            shape->ReadMemoXml(AsElement(element->GetChild(i)));
    // Appended as read: GetShape filters what cannot be handed out.
    shapes_.push_back(std::move(shape));
    return 1;
}

// Clears whatever the loading steps may have marked, so a freshly loaded container counts as
// unchanged.
void QemQShape::OnXmlLoaded(QemBaseParser*) { SetModified(false); }
