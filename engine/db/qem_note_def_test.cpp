// The note definition: its block on bytes (both forms), resolving the field
// names against a database, and the XML element.

#include <cstring>

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "engine/base/qem_bytes.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_note_def.h"
#include "util/core/zu_file.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_writer.h"

using namespace QemBytes;

namespace {

// No bounds check: the caller keeps `at` plus the width it reads within the array.
const uint8_t* U(const QByteArray& b, int at) { return reinterpret_cast<const uint8_t*>(b.constData()) + at; }

// Writes the element at depth 1 with a space as indent, so the text starts with one space. The
// writer is detached from the file before the buffer is read.
QString XmlOf(const QemNoteDef& def)
{
    ZuMemFile file;
    ZuXmlWriter writer;
    writer.SetIndentChar(u' ');
    writer.SetFile(static_cast<CFile*>(&file));
    def.WriteXml(&writer, 1);
    writer.SetFile(static_cast<CFile*>(nullptr));
    // The length is passed explicitly, so the buffer needs no terminating zero.
    return QString::fromUtf8(reinterpret_cast<const char*>(file.GetBuffer()), qsizetype(file.GetLength()));
}

// The first element of a text, read into a definition.
int ReadXmlText(const QString& text, QemNoteDef& def)
{
    // Returns -1 when the text does not parse or holds no element, which keeps those cases apart
    // from the 0 and 1 that ReadXml itself gives.
    ZuXmlParser parser;
    if (!parser.ParseText(text)) return -1;
    for (int i = 0; i < parser.GetRoot()->GetChildCount(); ++i) {
        const ZuXmlNode* n = parser.GetRoot()->GetChild(i);
        // The type check has to come before the cast, since the root's children may be other kinds
        // of node.
        if (n && n->GetObjectType() == ZUXML_ELEMENT) return def.ReadXml(static_cast<const ZuXmlElement*>(n));
    }
    return -1;
}

// Shared input of several tests, with values picked to tell the forms apart. TextMask 258 is 0x102
// and does not fit one byte, the names leave gaps between slots 0, 2 and 9, and the name in slot 2
// holds characters that XML must escape. Changing a value also breaks the comparison with
// note_def.bin.
QemNoteDef Sample()
{
    QemNoteDef d;
    d.FieldIndex = {3, -2, 4, -1, -2, -1, -2, -1, -1, 5, -1};
    d.FieldName[0] = QStringLiteral(u"名称");
    d.FieldName[2] = QStringLiteral("Colour & \"tint\"");
    d.FieldName[9] = QStringLiteral("Show");
    d.TextColor = 0x1E140A;
    d.Rotation = 12.5;
    d.TextAlign = 16;
    d.TextMask = 258;
    d.DispHide = 1;
    d.ScaleCtrl = {1, 5000.f, 50000.f};
    d.TextSize.tag = 40;
    d.TextSize.H = 3.5;
    d.TextSize.W = 3.0;
    d.FontFace.tag = 108;
    d.FontFace.font.lfHeight = -16;
    const QString face = QStringLiteral("IPAGothic");
    // Nine units are copied without a terminator, so the end of the name relies on zeros already
    // in lfFaceName.
    std::copy(face.utf16(), face.utf16() + face.size(), d.FontFace.font.lfFaceName);
    return d;
}

}  // namespace

TEST(QemNoteDef, BlockLayoutOnBytesAndBack)
{
    QemNoteDef d = Sample();
    const QByteArray b = NoteDefToBytes(d);
    // The size field counts the fixed part alone. The names add 8 + 34 + 12 bytes after it, 1046
    // in all.
    EXPECT_EQ(GetI32(U(b, 0)), 992);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(GetI32(U(b, 4 + 4 * i)), d.FieldIndex[size_t(i)]) << i;
    EXPECT_EQ(GetI32(U(b, 64)), 108);
    EXPECT_EQ(GetI32(U(b, 172)), 0x1E140A);
    EXPECT_EQ(GetI32(U(b, 176)), 40);
    {
        // memcpy reads the double without assuming that the buffer is suitably aligned.
        double r;
        memcpy(&r, b.constData() + 216, 8);
        EXPECT_EQ(r, 12.5);
    }
    EXPECT_EQ(GetI32(U(b, 224)), 16);
    EXPECT_EQ(uint8_t(b[228]), 2);  // the low byte of 258
    // This is DispHide and not the high byte of 258, though both would be 1 here. The rewritten
    // old block below, with mask 258 and DispHide 0, tells the two apart.
    EXPECT_EQ(uint8_t(b[229]), 1);
    EXPECT_EQ(GetI32(U(b, 232)), 1);
    // Offset 48 lies just past the eleven indices (4 + 4 * 11) and 988 just past the sixteen
    // descriptors (604 + 24 * 16).
    for (int at : {48, 230, 348, 988}) EXPECT_EQ(b[at], '\0') << at;
    // Descriptors: count, 0, byte size (4 + 2 per unit), offset from the
    // block's first byte; the names follow the block in slot order.
    EXPECT_EQ(GetI32(U(b, 604)), 2);
    // Two units: 4 + 2 * 2 = 8 bytes.
    EXPECT_EQ(GetI64(U(b, 604 + 8)), 8);
    EXPECT_EQ(GetI64(U(b, 604 + 16)), 992);
    // Slot 2 follows slot 0 directly at 992 + 8, because the empty slot 1 takes no room after the
    // block.
    EXPECT_EQ(GetI64(U(b, 604 + 24 * 2 + 16)), 1000);
    EXPECT_EQ(GetI32(U(b, 604 + 24 * 1)), 0);
    // The table has sixteen descriptors for eleven names; the last five stay zero.
    for (int k = 11; k < 16; ++k) EXPECT_EQ(GetI64(U(b, 604 + 24 * k + 16)), 0);
    // Each stored name begins with its unit count; the units follow at 996 and are read by that
    // count.
    EXPECT_EQ(GetI32(U(b, 992)), 2);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + 996), 2),
              QStringLiteral(u"名称"));

    QemNoteDef back;
    // A value other than the default, so that the check for 1.1 below shows that reading resets
    // it.
    back.TextFactor = 7;
    ASSERT_TRUE(NoteDefFromBytes(b, back));
    EXPECT_EQ(back.FieldIndex, d.FieldIndex);
    EXPECT_EQ(back.FieldName, d.FieldName);
    EXPECT_EQ(back.TextMask, 2);
    EXPECT_EQ(back.DispHide, 1);
    EXPECT_EQ(back.TextSize.H, 3.5);
    EXPECT_EQ(back.ScaleCtrl.maxDenomi, 50000.f);
    EXPECT_EQ(QString::fromUtf16(back.FontFace.font.lfFaceName), QStringLiteral("IPAGothic"));
    EXPECT_EQ(back.TextFactor, 1.1);  // kept in memory only
    // Equal although `back` now has mask 2 instead of 258, since the block holds just the low
    // byte.
    EXPECT_EQ(NoteDefToBytes(back), b);

    // A copy goes through the block.
    QemNoteDef copy;
    // The name in slot 2 lies behind the fixed block, so this shows that the copy takes the names
    // along.
    ASSERT_NE(copy.CopyFrom(d), 0);
    EXPECT_EQ(copy.FieldName[2], d.FieldName[2]);
}

// An unreadable file gives an empty array, not an error, so a caller has to check the result
// before relying on it.
QByteArray Fixture(const char* name)
{
    QFile f(QString::fromUtf8(KIV_TESTDATA "/") + QString::fromUtf8(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Both forms as testdata/make_note_def.py lays them out with struct.
TEST(QemNoteDef, BlocksAgainstAnIndependentLayout)
{
    QemNoteDef d = Sample();
    const QByteArray current = Fixture("note_def.bin");
    ASSERT_FALSE(current.isEmpty());
    // Compared as hex so that a failure prints readable bytes.
    EXPECT_EQ(NoteDefToBytes(d).toHex(), current.toHex());

    QemNoteDef old;
    // The same call takes the old form; the caller does not say which form it passes.
    ASSERT_TRUE(NoteDefFromBytes(Fixture("note_def_old.bin"), old));
    EXPECT_EQ(old.FieldIndex, d.FieldIndex);
    EXPECT_EQ(old.FieldName, d.FieldName);
    // The old form stores the mask as a whole int32, so 258 survives here where the current form
    // gives 2.
    EXPECT_EQ(old.TextMask, 258);
    EXPECT_EQ(old.DispHide, 0);
    EXPECT_EQ(old.TextBox.tag, 0);
    EXPECT_EQ(QString::fromUtf16(old.FontFace.font.lfFaceName), QStringLiteral("IPAGothic"));
    // Written again, the current form: only the hide switch differs.
    QByteArray expected = current;
    // Byte 228 needs no change: the mask 258 is cut to 2 again on writing.
    expected[229] = 0;
    EXPECT_EQ(NoteDefToBytes(old).toHex(), expected.toHex());
}

TEST(QemNoteDef, EmptyNamesAndDamagedBlocks)
{
    QemNoteDef plain;
    const QByteArray b = NoteDefToBytes(plain);
    // Without names nothing follows the fixed part, and all 384 descriptor bytes are zero.
    ASSERT_EQ(b.size(), 992);
    EXPECT_EQ(b.mid(604, 16 * 24), QByteArray(16 * 24, '\0'));
    EXPECT_FALSE(plain.IsDefined());

    QemNoteDef d = Sample();
    QByteArray bad = NoteDefToBytes(d);
    // The wrong size field is 0x3E1 = 993, one more than the block's size. The cut at 1000 bytes
    // keeps the name of slot 0 (992 to 999) and loses the one of slot 2, which starts at 1000.
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"short", bad.left(991)},
        {"empty", QByteArray()},
        {"wrong size field", QByteArray(bad).replace(0, 4, QByteArray("\xE1\x03\0\0", 4))},
        {"descriptor past the end", bad.left(1000)},
    };
    for (const Case& c : cases) {
        // The target starts out filled, so an empty name afterwards proves that the read cleared
        // it, and the 99 shows whether a refused read wrote anything.
        QemNoteDef out = Sample();
        out.TextAlign = 99;
        const bool read = NoteDefFromBytes(c.bytes, out);
        // The std::string makes this a comparison of text; two `const char*` would compare
        // addresses.
        if (std::string(c.what) == "descriptor past the end") {
            // The block reads; a name that cannot be read stays empty.
            ASSERT_TRUE(read);
            EXPECT_TRUE(out.FieldName[2].isEmpty());
            EXPECT_EQ(out.FieldName[0], QStringLiteral(u"名称"));
        } else {
            EXPECT_FALSE(read) << c.what;
            // A refused block leaves the definition as it was.
            EXPECT_EQ(out.TextAlign, 99) << c.what;
        }
    }
}

TEST(QemNoteDef, OlderBlockReadsOnlyThroughItsReader)
{
    // 864 bytes: the mask an int32 at 228, 16-byte descriptors {byte size,
    // count, offset} at 604, 4 zero bytes at 860.
    QByteArray old(864, '\0');
    // The first int32 is the block's own size, as in the current form.
    PutI32(reinterpret_cast<uint8_t*>(old.data()), 864);
    PutI32(reinterpret_cast<uint8_t*>(old.data()) + 4, 2);
    PutI32(reinterpret_cast<uint8_t*>(old.data()) + 228, 258);
    const QString name = QStringLiteral("Name");
    // Byte size 12 for four units. Here the size comes before the count, the reverse of the
    // current descriptor.
    PutI32(reinterpret_cast<uint8_t*>(old.data()) + 604, 4 + 2 * 4);
    PutI32(reinterpret_cast<uint8_t*>(old.data()) + 608, 4);
    // The name starts right behind the 864 bytes.
    PutI64(reinterpret_cast<uint8_t*>(old.data()) + 612, 864);
    QByteArray data(4, '\0');
    PutI32(reinterpret_cast<uint8_t*>(data.data()), 4);
    // Eight bytes are the four units, without a terminator.
    data.append(reinterpret_cast<const char*>(name.utf16()), 8);
    old += data;

    ZuMemFile file(reinterpret_cast<uint8_t*>(old.data()), uint64_t(old.size()), 0, false);
    QemNoteDef d;
    // The reader of the current form refuses the older size instead of converting it.
    EXPECT_EQ(d.ReadBlock(&file, old.size()), 0);
    // Back to the start, because the refused read may have moved the position.
    file.SeekToBegin();
    // The old form has no hide switch; the 5 shows that its reader sets the value to 0 and does
    // not leave it alone.
    d.DispHide = 5;
    ASSERT_EQ(d.ReadBlockOld(&file, old.size()), 1);
    EXPECT_EQ(d.FieldIndex[0], 2);
    EXPECT_EQ(d.TextMask, 258);
    EXPECT_EQ(d.DispHide, 0);
    EXPECT_EQ(d.FieldName[0], name);
    // The field's stored block in either form.
    QemNoteDef fromBytes;
    ASSERT_TRUE(NoteDefFromBytes(old, fromBytes));
    EXPECT_EQ(fromBytes.FieldName[0], name);
}

TEST(QemNoteDef, FieldNamesResolveAgainstTheDatabase)
{
    // Fields are numbered in the order they are added: Id 0, Label 1, Colour 2.
    QemDb db;
    db.AddNamedField(1, QStringLiteral("Id"), 0, 16);
    db.AddNamedField(1, QStringLiteral("Label"), 0, 16);
    db.AddNamedField(1, QStringLiteral("Colour"), 0, 16);

    QemNoteDef d;
    EXPECT_FALSE(d.IsDefined());
    // Without a database nothing resolves and the result is false.
    EXPECT_FALSE(d.ResolveFields(nullptr));
    d.FieldName[0] = QStringLiteral("Label");
    d.FieldIndex[1] = -2;  // own value, whatever the name
    d.FieldName[1] = QStringLiteral("Colour");
    // An outdated index: the name decides, and 7 becomes 2.
    d.FieldIndex[2] = 7;
    d.FieldName[2] = QStringLiteral("Colour");
    d.FieldIndex[3] = 5;  // empty name: none
    d.FieldIndex[4] = 0;
    d.FieldName[4] = QStringLiteral("Missing");
    // True although slot 4 names a missing field; the name in slot 0 decides, as the last case
    // shows.
    EXPECT_TRUE(d.ResolveFields(&db));
    EXPECT_TRUE(d.IsDefined());
    EXPECT_EQ(d.FieldIndex[0], 1);
    EXPECT_EQ(d.FieldIndex[1], -2);
    EXPECT_EQ(d.FieldIndex[2], 2);
    EXPECT_EQ(d.FieldIndex[3], -1);
    // A missing field gives -3 here, but -1 in slot 0 below.
    EXPECT_EQ(d.FieldIndex[4], -3);

    d.FieldName[0] = QStringLiteral("Nothing");
    EXPECT_FALSE(d.ResolveFields(&db));
    EXPECT_EQ(d.FieldIndex[0], -1);
}

TEST(QemNoteDef, XmlElementRoundTripAndReaderRules)
{
    const QemNoteDef d = Sample();
    const QString text = XmlOf(d);
    // The leading space is the indent of depth 1, and N is the number of index slots.
    EXPECT_TRUE(text.startsWith(QStringLiteral(" <NoteDef  N=\"11\">"))) << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("<NoteField  id=\"2\" Index=\"4\" Name=\"Colour &amp; &quot;tint&quot;\" />")))
        << text.toStdString();
    // Red is the lowest byte: 0x1E140A gives 0x0A = 10, 0x14 = 20, 0x1E = 30.
    EXPECT_TRUE(text.contains(QStringLiteral("<NoteTextColor>RGB(10,20,30)</NoteTextColor>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<NoteRot>12.5</NoteRot>")));

    QemNoteDef back;
    back.TextFactor = 3;
    ASSERT_EQ(ReadXmlText(text, back), 1);
    EXPECT_EQ(back.FieldIndex, d.FieldIndex);
    EXPECT_EQ(back.FieldName, d.FieldName);
    EXPECT_EQ(back.TextColor, 0x1E140Au);
    EXPECT_EQ(back.Rotation, 12.5);
    EXPECT_EQ(back.TextAlign, 16);
    // The XML keeps the whole mask, unlike the current block.
    EXPECT_EQ(back.TextMask, 258);
    EXPECT_EQ(back.DispHide, 1);
    EXPECT_EQ(back.ScaleCtrl.ctrl, 1);
    EXPECT_EQ(back.ScaleCtrl.maxDenomi, 50000.f);
    EXPECT_EQ(back.TextSize.H, 3.5);
    EXPECT_EQ(QString::fromUtf16(back.FontFace.font.lfFaceName), QStringLiteral("IPAGothic"));
    // The XML reader leaves TextFactor alone, while reading a block resets it to 1.1.
    EXPECT_EQ(back.TextFactor, 3);  // not touched

    // In order: an id beyond the eleven slots is skipped without failing the read, attributes may
    // come in either order, the element name matches in any case, and a different element gives 0
    // and changes nothing.
    struct Case {
        const char* xml;
        int result;
        int32_t index0;
        int32_t index1;
        uint32_t colour;
    } cases[] = {
        {"<NoteDef><NoteField id=\"12\" Index=\"9\"/></NoteDef>", 1, -1, -1, 0},
        {"<NoteDef><NoteField Index=\"6\" id=\"1\"/></NoteDef>", 1, 6, -1, 0},
        {"<notedef><NoteTextColor>RGB(1,2,3)</NoteTextColor></notedef>", 1, -1, -1, 0x030201},
        {"<Other><NoteField id=\"0\" Index=\"4\"/></Other>", 0, -1, -1, 0},
    };
    for (const Case& c : cases) {
        QemNoteDef r;
        EXPECT_EQ(ReadXmlText(QString::fromUtf8(c.xml), r), c.result) << c.xml;
        EXPECT_EQ(r.FieldIndex[0], c.index0) << c.xml;
        EXPECT_EQ(r.FieldIndex[1], c.index1) << c.xml;
        EXPECT_EQ(r.TextColor, c.colour) << c.xml;
    }
}

// The field that owns a definition: resolved when the field is prepared,
// stored with the field record (also while unresolved, so that a copy of a
// new field keeps it) and shown in the field's display text.
TEST(QemNoteDef, FieldsResolveStoreAndShowTheirDefinition)
{
    QemDb db;
    db.AddNamedField(kFieldString, QStringLiteral("Name"), 0, 16);
    QemDbField noteField(kFieldTextAttribB);
    noteField.SetName(QStringLiteral("Note"));
    QemNoteDef def;
    def.FieldName[0] = QStringLiteral("Name");
    def.FieldName[2] = QStringLiteral("Gone");
    def.FieldIndex[2] = 0;
    noteField.SetNoteDef(&def);
    // The database gets a clone, so from here on the test works on the field fetched from `db`,
    // not on `noteField`.
    db.AddFieldClone(&noteField);
    const int32_t at = db.FindField(QStringLiteral("Note"));
    ASSERT_GE(at, 0);
    QemDbField* field = db.GetField(at);
    ASSERT_TRUE(field->GetNoteDef());
    const uint8_t cell[316] = {};
    // Preparing the field resolves its names: "Name" is field 0, and "Gone" gets kNoSuchField
    // without making the definition undefined.
    db.PrepareField(at);
    EXPECT_TRUE(field->GetNoteDef()->IsDefined());
    EXPECT_EQ(field->GetNoteDef()->FieldIndex[0], 0);
    EXPECT_EQ(field->GetNoteDef()->FieldIndex[2], QemNoteDef::kNoSuchField);
    EXPECT_EQ(field->DisplayText(field, cell), QemDbField::GetTypeName(kFieldTextAttribB));

    ZuMemFile file;
    ASSERT_EQ(field->WriteRecord(&file), 1);
    file.SeekToBegin();
    QemDbField back;
    ASSERT_EQ(back.ReadRecord(&file), 1);
    ASSERT_TRUE(back.GetNoteDef());
    EXPECT_EQ(back.GetNoteDef()->FieldName, field->GetNoteDef()->FieldName);
    // The resolved indices are stored too, including the one of the missing field.
    EXPECT_EQ(back.GetNoteDef()->FieldIndex, field->GetNoteDef()->FieldIndex);

    // Undefined (its text field gone): shown with "??", still stored.
    def.FieldName[0] = QStringLiteral("Missing");
    // The changed definition is set again and the field prepared again, since the names are looked
    // up in PrepareField.
    field->SetNoteDef(&def);
    db.PrepareField(at);
    EXPECT_FALSE(field->GetNoteDef()->IsDefined());
    EXPECT_EQ(field->DisplayText(field, cell),
              QemDbField::GetTypeName(kFieldTextAttribB) + QStringLiteral("??"));
    ZuMemFile second;
    ASSERT_EQ(field->WriteRecord(&second), 1);
    second.SeekToBegin();
    QemDbField none;
    ASSERT_EQ(none.ReadRecord(&second), 1);
    ASSERT_TRUE(none.GetNoteDef());
    EXPECT_EQ(none.GetNoteDef()->FieldName[0], QStringLiteral("Missing"));
    // The record read back belongs to no database here; its state comes from the stored index
    // alone.
    EXPECT_FALSE(none.GetNoteDef()->IsDefined());
    // Setting null removes the definition.
    field->SetNoteDef(nullptr);
    EXPECT_EQ(field->GetNoteDef(), nullptr);
}
