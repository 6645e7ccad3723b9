/*
 * Turns memos, layer display records and extended fonts into XML and back, and saves pictures as
 * files beside the XML document. For a picture, a name is made safe, usually numbered by a counter
 * kept in the writer, and joined to the writer's image folder. The resulting path comes back in
 * `out` and as the return value, and is empty if the writer has no file or there is nothing to
 * save. QemSideFileReference then shortens such a path for use inside the document.
 */
#include "engine/base/qem_xml_records.h"

#include <cmath>

#include <QtCore/QFile>

#include "engine/base/qem_base.h"
#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_side_image.h"
#include "platform/core/safe_save.h"
#include "platform/core/win_path.h"
#include "util/core/zu_native_path.h"
#include "util/core/zu_path.h"
#include "util/core/zu_str_token.h"
#include "util/core/zu_sys_api.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// Names and words are compared without regard to case, so a document with "layerdisp" or "pol" is
// read like one from the writer.
bool Is(const QString& name, const char* word)
{
    return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The position of a word is the type number: it is used to pick the word on writing and the record
// on reading, so the order must not change.
const char* const kTypeWords[4] = {"NODE", "ARC", "POL", "PNT"};

QString ByteList(const std::array<uint8_t, 8>& bytes)
{
    return TextFormat(u"%d,%d,%d,%d,%d,%d,%d,%d", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5],
                      bytes[6], bytes[7]);
}

// Takes up to eight numbers. With fewer, the remaining bytes keep their value, and further numbers
// are ignored. Each is cut to its low 8 bits, so 256 becomes 0.
void ReadByteList(const ZuXmlElement* element, std::array<uint8_t, 8>& bytes)
{
    ZuArray<int> values;
    const int n = ZuXml::ElementIntArray(element, values);
    for (int i = 0; i < n && i < 8; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(values[i]);
}

// A small image object over a DIB, standing in for the raster image class
// while a pattern bitmap is saved.
class PatternImage : public QemSideImage {
public:
    explicit PatternImage(const QByteArray& dib) : dib_(dib) {}
    QemBase* GetSideImageBase() override { return &base_; }
    QByteArray GetSideImageDib() const override { return dib_; }
    int SaveSideImage(const QString& path, int tiffCompress) override
    {
        return QemGetSideImageCodec()->Save(dib_, path, tiffCompress);
    }

private:
    QemBase base_;
    QByteArray dib_;
};

// The bit count stands at bytes 14 and 15 of the header, low byte first. The size test comes first
// so that a short array is not read past its end.
bool IsOneBit(const QByteArray& dib)
{
    return dib.size() >= 40 && static_cast<uint8_t>(dib[14]) == 1 && static_cast<uint8_t>(dib[15]) == 0;
}

// The name of an image or metafile side file: the file name of the object's
// path, else of its first path, else its title.
QString ObjectSideName(QemBase* object, int titleLimit)
{
    QString name;
    for (const QString& path : {object->GetPathName(), object->GetOrgPathName()}) {
        if (path.isEmpty()) continue;
        ZuPath::Split(path, nullptr, nullptr, &name, nullptr);
        // A path that ends in a folder gives no name, and the next source is tried.
        if (!name.isEmpty()) break;
    }
    if (name.isEmpty()) name = object->GetTitle().left(titleLimit);
    QString safe;
    MakeSafeFileName(name, safe);
    return safe;
}

// The writer's counter of a side-file name, increased and stored back.
uint32_t NextCount(ZuXmlWriter* writer, const QString& name)
{
    const uint32_t n = writer->FindNameId(name) + 1;
    writer->SetNameId(name, n);
    return n;
}

}  // namespace

// The text goes into a CDATA section and needs no escaping. The two XML comments around it do not
// disturb QemXmlCDataText, which looks only at CDATA children.
void WriteMemoXml(ZuXmlWriter* writer, int indent, const QString& text)
{
    if (!writer) return;
    writer->Printf(indent, u"<Memo>");
    writer->Printf(0, u"<!--  Memo Data -->");
    writer->WriteCData(indent + 1, text);
    writer->Printf(0, u"<!--  Memo Data -->");
    writer->Printf(indent, u"</Memo>");
}

// Returns the first CDATA section among the direct children. `out` is changed only when one is
// found, so a caller can keep a default in it.
bool QemXmlCDataText(const ZuXmlElement* element, QString& out)
{
    if (!element) return false;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlNode* child = element->GetChild(i);
        if (child->GetObjectType() != ZUXML_CDATA) continue;
        // The section is copied into an element of its own so that ElementLongText sees this one
        // alone, without neighbouring text or further sections.
        ZuXmlElement only{QString()};
        only.AddChild(new ZuXmlNode(ZUXML_CDATA, child->GetName()));
        QString text;
        ZuXml::ElementLongText(&only, text);
        // The writer closes the section on a line of its own, indented.
        qsizetype end = text.size();
        while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
        // `end` only probes behind the trailing blanks; the text is cut just when a line break
        // stands before them. "abc\r\n  " becomes "abc", while "abc  " keeps its blanks.
        if (end >= 2 && text[end - 2] == u'\r' && text[end - 1] == u'\n') text.truncate(end - 2);
        out = text;
        return true;
    }
    return false;
}

// Writes eight elements, two for each type, and so needs an array of eight records: the largest
// index is 2 * 3 + 1 = 7.
void WriteLayerDispsXml(ZuXmlWriter* writer, int indent, const LayerDispFields* records)
{
    if (!writer || !records) return;
    for (int type : {kLayerDispArc, kLayerDispNode, kLayerDispPol, kLayerDispPnt}) {
        for (int bk = 0; bk < 2; ++bk) {
            writer->Printf(indent, u"<LayerDisp Type=\"%hs\" BK=\"%d\">", kTypeWords[type], bk);
            WriteLayerDispBodyXml(writer, indent + 1, records[2 * type + bk]);
            writer->Printf(indent, u"</LayerDisp>");
        }
    }
}

// The element and attribute names must be spelled exactly as ReadLayerDisp compares them, or the
// value is passed over on reading.
void WriteLayerDispBodyXml(ZuXmlWriter* writer, int indent, const LayerDispFields& r)
{
    if (!writer) return;
    writer->Printf(indent, u"<LDShape>%s</LDShape>", ByteList(r.LDShape));
    writer->Printf(indent, u"<LDAttrib>%s</LDAttrib>", ByteList(r.LDAttrib));
    writer->Printf(indent, u"<LDOptions Horzontal=\"%d\" SizeFix=\"%d\" NoGdiplus=\"%d\" NoMark=\"%d\"/>",
                   r.Horzontal, r.SizeFix, r.NoGdiplus, r.NoMark);
    writer->WriteFont(indent, r.Font, r.FontColor);
}

// Fills the one record that the element's attributes select. Children or options that are absent
// leave their fields as they were, so the caller's defaults stay. Returns 0, with no record
// touched, if the name is wrong or Type or BK is missing or unknown.
int QemBaseParser::ReadLayerDisp(const ZuXmlElement* element, LayerDispFields* records)
{
    if (!element || !records || !Is(element->GetName(), "LayerDisp")) return 0;
    int type = -1, bk = -1;
    for (int i = 0; i < element->GetAttributeCount(); ++i) {
        const ZuXmlAttribute* a = element->GetAttribute(i);
        if (Is(a->GetName(), "Type")) {
            const QString word = ZuXml::AttrString(a).trimmed();
            for (int t = 0; t < 4; ++t)
                if (Is(word, kTypeWords[t])) type = t;
        } else if (Is(a->GetName(), "BK")) {
            bk = ZuXml::AttrInt(a) != 0 ? 1 : 0;
        }
    }
    if (type < 0 || bk < 0) return 0;
    // The same index as in WriteLayerDispsXml: POL with BK 1 is record 2 * 2 + 1 = 5. Both numbers
    // are known to be in range here, as the type comes from the word table and BK was reduced to 0
    // or 1.
    LayerDispFields& r = records[2 * type + bk];
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlNode* node = element->GetChild(i);
        if (node->GetObjectType() != ZUXML_ELEMENT) continue;
        const auto* child = static_cast<const ZuXmlElement*>(node);
        const QString& name = child->GetName();
        if (Is(name, "LDShape")) {
            ReadByteList(child, r.LDShape);
        } else if (Is(name, "LDAttrib")) {
            ReadByteList(child, r.LDAttrib);
        } else if (Is(name, "LDOptions")) {
            for (int k = 0; k < child->GetAttributeCount(); ++k) {
                const ZuXmlAttribute* a = child->GetAttribute(k);
                const auto v = static_cast<uint8_t>(ZuXml::AttrInt(a));
                if (Is(a->GetName(), "Horzontal"))
                    r.Horzontal = v;
                else if (Is(a->GetName(), "SizeFix"))
                    r.SizeFix = v;
                else if (Is(a->GetName(), "NoGdiplus"))
                    r.NoGdiplus = v;
                else if (Is(a->GetName(), "NoMark"))
                    r.NoMark = v;
            }
        } else if (Is(name, "Font")) {
            ZuXml::ReadFont(child, &r.Font, &r.FontColor);
        }
    }
    return 1;
}

namespace {

// The FontEx element's own attributes; the font's are a Font element's, and
// FontSize says only whether the size record is present.
constexpr QemField kFontExSizeFields[] = {
    QemF<&FontExSize::FontFlag>("FontFlag", -1),
    QemF<&FontExSize::FontHeight>("FontHeight", -1),
    QemF<&FontExSize::FontWidth>("FontWidth", -1),
    QemF<&FontExSize::FontPitch>("FontPitch", -1),
};
// The writer and the reader of FontEx both use this table, so a size field has the same name in
// both directions.
constexpr QemLayout<FontExSize> kFontExSize{"FontEx", 0, kFontExSizeFields};

}  // namespace

void WriteFontExXml(ZuXmlWriter* writer, int indent, const LOGFONTW& font, COLORREF colour,
                    const FontExSize& size)
{
    if (!writer) return;
    // A face name may fill the whole array without a closing zero, so the length is counted with a
    // limit.
    int faceLength = 0;
    while (faceLength < LF_FACESIZE && font.lfFaceName[faceLength]) ++faceLength;
    const QString face = ZuXml::Escape(QStringView(font.lfFaceName, faceLength), true);
    QString colourText;
    // A colour with its highest bit set, such as 0xFFFFFFFF, gets no Color attribute.
    if (static_cast<int32_t>(colour) >= 0)
        colourText =
            TextFormat(u" Color=\"%d,%d,%d\"", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    // Heights and widths are turned from pixels at 96 per inch into points: a height of -16 is
    // written as 12.00. The sign is lost, so the text cannot tell a character height from a cell
    // height.
    writer->Printf(indent,
                   u"<FontEx Name=\"%s\" Height=\"%.2f\" Width=\"%.2f\" Escapement=\"%d\" Orientation=\"%d\" "
                   u"Weight=\"%d\" Italic=\"%d\" Underline=\"%d\"%s FontSize=\"%d\"%s/>",
                   face, std::abs(static_cast<double>(font.lfHeight)) * 72.0 / 96.0,
                   std::abs(static_cast<double>(font.lfWidth)) * 72.0 / 96.0, font.lfEscapement,
                   font.lfOrientation, font.lfWeight, font.lfItalic, font.lfUnderline, colourText,
                   size.Size == 40 ? 1 : 0,
                   QemXmlAttributes(kFontExSize, size, "FontFlag FontHeight FontWidth FontPitch"));
}

int ReadFontExXml(const ZuXmlElement* element, LOGFONTW* font, COLORREF* colour, FontExSize* size)
{
    // The font's own attributes are a Font element's: one reader, one rule
    // for sizes out of range.
    ZuXml::ReadFont(element, font, colour);
    // Starts from a fresh record, so attributes that are absent give defaults and not the caller's
    // old values. FontSize is stored as 40 or 0, the value WriteFontExXml tests.
    FontExSize fs;
    if (element)
        QemReadXml(kFontExSize, element, fs, {"FontFlag", "FontHeight", "FontWidth", "FontPitch"},
                   [&fs](const ZuXmlAttribute* a) {
                       if (Is(a->GetName(), "FontSize")) fs.Size = ZuXml::AttrInt(a) ? 40 : 0;
                   });
    if (size) *size = fs;
    return 1;
}

// Replaces characters that cannot be printed, separators, colons and also dots, so a name can
// neither leave its folder nor bring its own extension: "..\a:b" becomes "___a_b". Returns 1 if a
// character was replaced; a cut at 1022 characters is not reported.
int MakeSafeFileName(const QString& text, QString& out)
{
    out.clear();
    int replaced = 0;
    const qsizetype n = std::min<qsizetype>(text.size(), 1022);
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!c.isPrint() || c == u':' || c == u'/' || c == u'\\' || c == u'.') {
            out += u'_';
            replaced = 1;
        } else {
            out += c;
        }
    }
    return replaced;
}

// Numbers every pattern, starting with the first: the prefix ArcPenPat gives ArcPenPat-1 and then
// ArcPenPat-2. An extension in the prefix is set after the number, and the image type's own
// extension follows it.
QString WritePatternImageFile(ZuXmlWriter* writer, QString& out, const QByteArray& dib, const QString& prefix)
{
    out.clear();
    if (!writer || !writer->GetFile() || dib.isEmpty()) return out;
    QString name, extension;
    ZuPath::Split(prefix, nullptr, nullptr, &name, &extension);
    QString safe;
    MakeSafeFileName(name, safe);
    const uint32_t n = NextCount(writer, safe);
    PatternImage image(dib);
    return SaveImageBesideXml(writer, out, &image, TextFormat(u"%s-%d%s", safe, n, extension));
}

QString SaveImageBesideXml(ZuXmlWriter* writer, QString& out, QemSideImage* image, const QString& name)
{
    out.clear();
    if (!writer || !writer->GetFile() || !image) return out;
    const QByteArray dib = image->GetSideImageDib();
    if (dib.isEmpty()) return out;
    QString folder;
    writer->GetImageFolder(folder);
    if (folder.isEmpty()) return out;
    // The bit depth decides the format: one-bit images become TIFF, all others PNG. The name
    // passed in must therefore come without an image extension.
    const bool oneBit = IsOneBit(dib);
    out = folder + name + (oneBit ? QStringLiteral(".tif") : QStringLiteral(".png"));
    QemBase* base = image->GetSideImageBase();
    const QString path = base ? base->GetOrgPathName() : QString();
    const bool modified = base && base->IsModified();
    image->SaveSideImage(out, oneBit ? 4 : 0);
    // The modified flag was taken before the save and is put back last, after SetPathName, so
    // writing a side file does not mark the image as changed or unchanged.
    if (base) {
        base->SetPathName(path);
        base->SetModified(modified);
    }
    return out;
}

QString WriteImageSideFile(ZuXmlWriter* writer, QString& out, QemSideImage* image)
{
    out.clear();
    if (!writer || !writer->GetFile() || !image || !image->GetSideImageBase()) return out;
    QString name = ObjectSideName(image->GetSideImageBase(), ZuPath::kMaxPart);
    const uint32_t n = NextCount(writer, name);
    // The first file keeps the plain name and only later ones get a number: map, map-2, map-3.
    if (n > 1) name = TextFormat(u"%s-%d", name, n);
    return SaveImageBesideXml(writer, out, image, name);
}

QString WriteMetafileSideFile(ZuXmlWriter* writer, QString& out, QemSideMetafile* metafile)
{
    out.clear();
    if (!writer || !writer->GetFile() || !metafile || !metafile->GetSideMetafileBase()) return out;
    const QByteArray emf = metafile->GetEnhMetafileBytes();
    // Bytes and folder are checked before the counter is raised, so a metafile without data uses
    // up no number.
    if (emf.isEmpty()) return out;
    QString folder;
    writer->GetImageFolder(folder);
    if (folder.isEmpty()) return out;
    QString name = ObjectSideName(metafile->GetSideMetafileBase(), 259);
    const uint32_t n = NextCount(writer, name);
    if (n > 1) name = TextFormat(u"%s-%d", name, n);
    const QString path = folder + name + QStringLiteral(".emf");
    const QByteArray native = ZuNativeName(path);
    if (native.isEmpty()) return out;
    // Through the one atomic save: a failed write leaves the file that was
    // there whole. A link in the side file's place is replaced, never
    // followed, as the name comes from the document.
    FileSystem::SafeSave save;
    save.SetFollowLinks(false);
    if (!save.Begin(QFile::decodeName(native)) || !save.Write(emf) || !save.Commit()) return out;
    // The path is handed out only after the commit. An empty `out` tells the caller that there is
    // no file to name.
    out = path;
    return out;
}

// Gives the path relative to the document, so that document and image folder can be moved
// together. A leading ".\" is removed: ".\a.Images\x.png" becomes "a.Images\x.png". If the
// document has no name yet, or the file lies outside its folder, the path is returned unchanged.
QString QemSideFileReference(ZuXmlWriter* writer, const QString& path)
{
    if (!writer || path.isEmpty()) return path;
    QString document;
    writer->GetFileName(document);
    if (document.isEmpty()) return path;
    const QString relative =
        WinPath::RelativePathTo(WinPath::FullPath(document), false, WinPath::FullPath(path), false);
    if (relative.isEmpty() || relative.startsWith(QLatin1String(".."))) return path;
    return relative.startsWith(QLatin1String(".\\")) ? relative.mid(2) : relative;
}
