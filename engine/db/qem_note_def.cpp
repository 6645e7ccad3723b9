// The note definition's block: the scalars described once for both forms,
// the value records copied at their places, the names through descriptors
// that count from the block's first byte.

#include "engine/db/qem_note_def.h"

#include <algorithm>
#include <cstring>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_sections.h"
#include "engine/db/qem_db.h"
#include "util/core/zu_file.h"
#include "util/core/zu_str_number.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

using namespace QemBytes;

namespace {

// Moves a QemNoteDef between three shapes: the object, a fixed binary block followed by its name
// strings, and a NoteDef XML element. Two layout tables drive the scalars, and ReadForm does the
// shared reading for both block sizes, after which ReadBlock and ReadBlockOld settle the members
// their form does not hold. Both block and XML bring in indexes as they were saved, so
// ResolveFields is the step that fits them to a given database by name. The byte array functions
// at the end run the block methods over a memory file and pick the form by the leading size.
constexpr QemField kNoteFields[] = {
    QemF<&QemNoteDef::FieldIndex>("FieldIndex", 4),
    QemF<&QemNoteDef::TextColor>("TextColor", 172),
    QemF<&QemNoteDef::Rotation>("Rotation", 216),
    QemF<&QemNoteDef::TextAlign>("TextAlign", 224),
    QemF<&QemNoteDef::TextMask>("TextMask", 228).As(QemStore::U8),
    QemF<&QemNoteDef::DispHide>("DispHide", 229).As(QemStore::U8),
};
constexpr QemLayout<QemNoteDef> kNoteBlock{"NoteDef", QemNoteDef::kBlockSize, kNoteFields};

// The older block: the mask a whole int32, no hide switch.
constexpr QemField kOldNoteFields[] = {
    QemF<&QemNoteDef::FieldIndex>("FieldIndex", 4), QemF<&QemNoteDef::TextColor>("TextColor", 172),
    QemF<&QemNoteDef::Rotation>("Rotation", 216),   QemF<&QemNoteDef::TextAlign>("TextAlign", 224),
    QemF<&QemNoteDef::TextMask>("TextMask", 228),
};
constexpr QemLayout<QemNoteDef> kOldNoteBlock{"NoteDefOld", QemNoteDef::kOldBlockSize, kOldNoteFields};

// Byte offsets from the block's start. These records lie between the scalars of the layout tables,
// so a moved offset must be checked against both tables as well.
constexpr int kFontFaceAt = 64, kTextSizeAt = 176, kScaleCtrlAt = 232, kTextBoxAt = 244;
constexpr int kNamesAt = 604;  // in both forms

// The value records sit at the same places in both forms.
void LoadRecords(const uint8_t* block, QemNoteDef& d)
{
    d.FontFace = LoadRecord<DbFontFaceRecord>(block + kFontFaceAt);
    d.TextSize = LoadRecord<DbTextSizeRecord>(block + kTextSizeAt);
    d.ScaleCtrl = LoadRecord<DbScaleCtrlRecord>(block + kScaleCtrlAt);
    d.TextBox = LoadRecord<DbTextBoxRecord>(block + kTextBoxAt);
}

bool Is(const QString& name, const char* word)
{
    return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The block at the file's position into a zeroed buffer; false when the
// file is short or the size field is not `size`.
bool ReadHead(CFile* file, std::vector<uint8_t>& block, int32_t size)
{
    // The size field is the first four bytes of the block, so the buffer has to be filled before
    // it can be compared.
    block.assign(static_cast<size_t>(size), 0);
    return file->Read(block.data(), static_cast<unsigned>(size)) == static_cast<unsigned>(size) &&
           GetI32(block.data()) == size;
}

// "RGB(r,g,b)" as written; false for any other text.
bool ParseRgb(const QString& text, uint32_t& out)
{
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1String("RGB("), Qt::CaseInsensitive) || !t.endsWith(u')')) return false;
    // Drops the four characters of "RGB(" and the closing bracket, five in all: "RGB(255,128,0)"
    // has 14 characters and leaves the 9 of "255,128,0". "RGB()" leaves an empty text, which
    // splits into one part and is refused.
    const QStringList parts = t.mid(4, t.size() - 5).split(u',');
    if (parts.size() != 3) return false;
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int c = parts[i].trimmed().toInt(&ok);
        if (!ok || c < 0 || c > 255) return false;
        // Red goes to the lowest byte, so 255,128,0 becomes 0x000080FF. The sum is built in a
        // local so that a bad third number leaves `out` as it was.
        value |= uint32_t(c) << (8 * i);
    }
    out = value;
    return true;
}

}  // namespace

// The array has no initializer of its own; without the fill, a new definition would hold
// indeterminate indexes and IsDefined could answer true.
QemNoteDef::QemNoteDef() { FieldIndex.fill(kNone); }

bool QemNoteDef::ResolveFields(const QemDb* db)
{
    if (!db) return false;
    // The text slot is looked up by name whatever its index held before, since it has no own-value
    // choice to preserve.
    FieldIndex[kText] = FieldName[kText].isEmpty() ? kNone : db->FindField(FieldName[kText]);
    for (int i = 1; i < kSlots; ++i) {
        int32_t& index = FieldIndex[static_cast<size_t>(i)];
        // These two codes are choices, not lookup results, so they stay even when the slot has a
        // name. kNoSuchField is not skipped: a slot that failed against one database is tried
        // again against the next.
        if (index == kNone || index == kOwnValue) continue;
        const QString& name = FieldName[static_cast<size_t>(i)];
        if (name.isEmpty()) {
            index = kNone;
            continue;
        }
        const int32_t found = db->FindField(name);
        // A slot saved as 5 whose name is now found at 7 becomes 7; if the name is not found it
        // becomes -3, which stays distinct from "no field" (-1).
        index = found >= 0 ? found : kNoSuchField;
    }
    return IsDefined();
}

int QemNoteDef::WriteBlock(CFile* file)
{
    const uint64_t p = file->GetPosition();
    uint8_t block[kBlockSize] = {};
    // Reserves the block's place with zeros, so the names are written behind it. Their descriptors
    // are known only after that, hence the second write of the block at `p`.
    file->Write(block, kBlockSize);
    QemWrite(kNoteBlock, *this, block);
    PutI32(block, kBlockSize);
    StoreRecord(block + kFontFaceAt, FontFace);
    StoreRecord(block + kTextSizeAt, TextSize);
    StoreRecord(block + kScaleCtrlAt, ScaleCtrl);
    StoreRecord(block + kTextBoxAt, TextBox);
    for (int i = 0; i < kSlots; ++i) {
        QemSectionDesc desc;
        WriteStringSection(file, desc, &FieldName[static_cast<size_t>(i)], p, 0);
        desc.Store(block + kNamesAt + QemSectionDesc::kSize * i);
    }
    const uint64_t end = file->GetPosition();
    file->Seek(static_cast<int64_t>(p), CFile::begin);
    file->Write(block, kBlockSize);
    file->Seek(static_cast<int64_t>(end), CFile::begin);
    // The result is the file position after the names, capped at INT32_MAX, not a count of bytes
    // written.
    return static_cast<int>(std::min<uint64_t>(end, INT32_MAX));
}

namespace {

// One form: the block into a zeroed buffer (false when the file is short or
// the size field is not the form's), its scalars and records, and each name
// through its descriptor counted from the block's first byte.
template <class Desc, class ReadText>
bool ReadForm(CFile* file, QemNoteDef& d, const QemLayout<QemNoteDef>& layout, ReadText readText)
{
    if (!file) return false;
    const uint64_t p = file->GetPosition();
    std::vector<uint8_t> block;
    // Nothing in `d` has changed up to here, so a refused block leaves the definition intact.
    if (!ReadHead(file, block, layout.size)) return false;
    QemRead(layout, block.data(), layout.size, d, 0);
    LoadRecords(block.data(), d);
    uint64_t end = file->GetPosition();
    for (int i = 0; i < QemNoteDef::kSlots; ++i) {
        const Desc desc = Desc::Load(block.data() + kNamesAt + Desc::kSize * i);
        QString& name = d.FieldName[static_cast<size_t>(i)];
        name.clear();
        if (desc.count <= 0 || desc.length <= 0) continue;
        if (!readText(file, desc, name, p, 0)) name.clear();
        // Names may be stored in any order, so the furthest position reached is kept. The final
        // seek then leaves the file behind the block and the names read.
        end = std::max(end, file->GetPosition());
    }
    file->Seek(static_cast<int64_t>(end), CFile::begin);
    return true;
}

}  // namespace

int QemNoteDef::ReadBlock(CFile* file, int64_t)
{
    if (!ReadForm<QemSectionDesc>(file, *this, kNoteBlock, ReadStringSection)) return 0;
    // The layout does not load the factor, so it keeps the object's earlier value; just a zero is
    // replaced by the default.
    if (TextFactor == 0) TextFactor = 1.1;
    return 1;
}

int QemNoteDef::ReadBlockOld(CFile* file, int64_t)
{
    if (!ReadForm<QemSectionDesc16>(file, *this, kOldNoteBlock, ReadStringSection16Ex)) return 0;
    // The old layout fills neither member, so without these lines an object used before would keep
    // its former values.
    DispHide = 0;
    TextFactor = 1.1;
    return 1;
}

void QemNoteDef::WriteXml(ZuXmlWriter* w, int level) const
{
    if (!w) return;
    w->Printf(level, u"<NoteDef  N=\"%d\">", kSlots);
    for (int i = 0; i < kSlots; ++i)
        w->Printf(level + 1, u"<NoteField  id=\"%d\" Index=\"%d\" Name=\"%s\" />", i,
                  FieldIndex[static_cast<size_t>(i)], ZuXml::Escape(FieldName[static_cast<size_t>(i)], true));
    w->Printf(level + 1, u"<NoteFontFace>%s</NoteFontFace>", ZuXml::Escape(FontFaceText(FontFace), true));
    // Takes the bytes from the lowest up, the reverse of ParseRgb: 0x000080FF is written as
    // RGB(255,128,0).
    w->Printf(level + 1, u"<NoteTextColor>RGB(%d,%d,%d)</NoteTextColor>", int(TextColor & 0xFF),
              int((TextColor >> 8) & 0xFF), int((TextColor >> 16) & 0xFF));
    w->Printf(level + 1, u"<NoteFontSize>%s</NoteFontSize>", ZuXml::Escape(TextSizeText(TextSize), true));
    w->Printf(level + 1, u"<NoteRot>%s</NoteRot>", ZuStr::FormatDouble(Rotation, 1));
    w->Printf(level + 1, u"<NoteTextAlign>%d</NoteTextAlign>", TextAlign);
    w->Printf(level + 1, u"<NoteTextMask>%d</NoteTextMask>", TextMask);
    w->Printf(level + 1, u"<NoteScaleCtrl>%s</NoteScaleCtrl>", ZuXml::Escape(ScaleCtrlText(ScaleCtrl), true));
    w->Printf(level + 1, u"<NoteTextBox>%s</NoteTextBox>", ZuXml::Escape(TextBoxText(TextBox), true));
    w->Printf(level + 1, u"<NoteDispHide>%d</NoteDispHide>", DispHide);
    w->Printf(level, u"</NoteDef>");
}

// Children that are absent leave their members unchanged, and unknown ones are skipped, so the
// result is 1 for a NoteDef element even if it is empty.
int QemNoteDef::ReadXml(const ZuXmlElement* element)
{
    if (!element || element->GetObjectType() != ZUXML_ELEMENT || !Is(element->GetName(), "NoteDef")) return 0;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlNode* node = element->GetChild(i);
        if (!node || node->GetObjectType() != ZUXML_ELEMENT) continue;
        const auto* c = static_cast<const ZuXmlElement*>(node);
        const QString n = c->GetName();
        if (Is(n, "NoteField")) {
            int slot = 0;
            for (int a = 0; a < c->GetAttributeCount(); ++a) {
                const ZuXmlAttribute* attr = c->GetAttribute(a);
                if (!attr) continue;
                const QString an = attr->GetName();
                if (Is(an, "id")) {
                    slot = ZuXml::AttrInt(attr);
                    // Attributes are applied in the order they come, so `id` has to precede Index
                    // and Name, as WriteXml puts it. An id outside 0 to 10 ends this NoteField
                    // before it can index the arrays.
                    if (slot < 0 || slot >= kSlots) break;
                } else if (Is(an, "Index")) {
                    FieldIndex[static_cast<size_t>(slot)] = ZuXml::AttrInt(attr);
                } else if (Is(an, "Name")) {
                    FieldName[static_cast<size_t>(slot)] = ZuXml::AttrString(attr);
                }
            }
        } else if (Is(n, "NoteFontFace")) {
            ParseFontFaceText(ZuXml::ElementString(c), FontFace);
        } else if (Is(n, "NoteFontSize")) {
            ParseTextSizeText(ZuXml::ElementString(c), TextSize);
        } else if (Is(n, "NoteScaleCtrl")) {
            ParseScaleCtrlText(ZuXml::ElementString(c), ScaleCtrl);
        } else if (Is(n, "NoteTextBox")) {
            ParseTextBoxText(ZuXml::ElementString(c), TextBox);
        } else if (Is(n, "NoteTextColor")) {
            // The "RGB(...)" form is tried first; any other text goes to the general colour
            // reader.
            if (!ParseRgb(ZuXml::ElementString(c), TextColor)) TextColor = ZuXml::ElementColor(c);
        } else if (Is(n, "NoteRot")) {
            Rotation = ZuXml::ElementDouble(c);
        } else if (Is(n, "NoteTextAlign")) {
            TextAlign = ZuXml::ElementInt(c);
        } else if (Is(n, "NoteTextMask")) {
            TextMask = ZuXml::ElementInt(c);
        } else if (Is(n, "NoteDispHide")) {
            DispHide = ZuXml::ElementInt(c);
        }
    }
    return 1;
}

bool NoteDefFromBytes(const QByteArray& bytes, QemNoteDef& out)
{
    if (bytes.size() < 4) return false;
    const int32_t size = GetI32(reinterpret_cast<const uint8_t*>(bytes.constData()));
    // The memory file takes a writable pointer, and data() detaches the copy from the caller's
    // bytes. The copy is declared before the file so that it outlives it.
    QByteArray copy = bytes;
    ZuMemFile file(reinterpret_cast<uint8_t*>(copy.data()), uint64_t(copy.size()), 0, false);
    QemNoteDef def;
    // Sizes other than 864 all go to ReadBlock, which refuses everything but 992.
    const int read = size == QemNoteDef::kOldBlockSize ? def.ReadBlockOld(&file, copy.size())
                                                       : def.ReadBlock(&file, copy.size());
    if (!read) return false;
    // Reading into a local means `out` is replaced as a whole or not at all.
    out = def;
    return true;
}

QByteArray NoteDefToBytes(QemNoteDef& def)
{
    ZuMemFile file;
    def.WriteBlock(&file);
    // This constructor copies the bytes, so the result does not depend on the memory file, which
    // ends with the function.
    return QByteArray(reinterpret_cast<const char*>(file.GetBuffer()),
                      static_cast<qsizetype>(file.GetLength()));
}
