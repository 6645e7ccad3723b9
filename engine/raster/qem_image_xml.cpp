// The XML form of an image: title, memo, paths, the bitmap description and
// storage settings and the frame. The pixels stay in a raster file of
// their own that the element names; the document's writer exports it.

#include <cstdlib>
#include <cstring>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_xml_records.h"
#include "engine/raster/qem_image.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// Names match without regard to case, so a qemimage element is read like QemImage.
bool Is(const QString& name, const char* word)
{
    return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Gives null for an absent attribute. The reader tests for that, so a setting that is not in the
// file keeps its present value.
ZuXmlAttribute* Attr(const ZuXmlElement* e, const char* name)
{
    return e->FindAttribute(QString::fromLatin1(name), Qt::CaseInsensitive);
}

}  // namespace

// n is the nesting depth of the element and its children go one deeper. Without a DIB the element
// ends after title, memo and path, since the description, the frame and the pixel file all belong
// to the pixels.
int QemImage::WriteXml(ZuXmlWriter* writer, int n, ZuProgress*)
{
    if (!writer) return 0;
    writer->Printf(n, u"<QemImage>");
    writer->Printf(n + 1, u"<Title>%s</Title>", ZuXml::Escape(GetTitle(), true));
    WriteMemoXml(writer, n + 1, GetMemo());
    const QString path = GetPathName();
    // At most one path is written. OrgPathName appears only when there is no path name, and the
    // reader takes it as the sign of an untitled image.
    if (!path.isEmpty())
        writer->Printf(n + 1, u"<PathName>%s</PathName>", ZuXml::Escape(path, true));
    else if (!GetOrgPathName().isEmpty())
        writer->Printf(n + 1, u"<OrgPathName>%s</OrgPathName>", ZuXml::Escape(GetOrgPathName(), true));
    if (dib_) {
        writer->Printf(n + 1, u"<BitmapInfo Width=\"%d\" Height=\"%d\" Bits=\"%d\">", GetWidth(), GetHeight(),
                       GetBitCount());
        // The colour is split with red in the low byte: 0x8000FF is written as 255,0,128.
        if (GetTransparent())
            writer->Printf(n + 2, u"<TransparentColor>%d,%d,%d</TransparentColor>",
                           int(TransparentColor & 0xFF), int((TransparentColor >> 8) & 0xFF),
                           int((TransparentColor >> 16) & 0xFF));
        // Only the two low bits of JpegMode are written, so 6 is stored as 2. Compress goes out as
        // a name, and a code whose name is empty does not come back.
        writer->Printf(
            n + 2,
            u"<REZ Resolution=\"%d\" Compress=\"%s\" TiffCompress=\"%d\" JpegMode=\"%d\" JpegQ=\"%d\"/>",
            Resolution, RezCompressName(Compress), TiffCompress, JpegMode & 3, JpegQ);
        writer->Printf(n + 1, u"</BitmapInfo>");
        CoordInfo::WriteXml(*writer, n + 1);
        QString pixels;
        // This call leaves the path of the exported pixel file in the string. If it stays empty,
        // no NewFilePath element is written.
        WriteImageSideFile(writer, pixels, this);
        if (!pixels.isEmpty())
            writer->Printf(n + 1, u"<NewFilePath>%s</NewFilePath>",
                           ZuXml::Escape(QemSideFileReference(writer, pixels), true));
    }
    writer->Printf(n, u"</QemImage>");
    return 1;
}

// Applies the children in document order and skips names it does not know. Returns 0 only for a
// null or foreign element; once the element is accepted the result is 1, even if its pixels could
// not be loaded.
int QemImage::ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser)
{
    // Children wait in the tree until their QemImage element is complete.
    if (!element || !Is(element->GetName(), "QemImage")) return 0;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        ZuXmlNode* node = element->GetChild(i);
        if (!node || node->GetObjectType() != ZUXML_ELEMENT) continue;
        auto* child = static_cast<ZuXmlElement*>(node);
        const QString& name = child->GetName();
        if (Is(name, "Title")) {
            // Reading a title is not an edit, so an image that was unmodified before stays so.
            const bool was = IsModified();
            SetTitle(ZuXml::ElementString(child));
            if (!was) QemBase::SetModified(false);
        } else if (Is(name, "Memo")) {
            QString memo;
            ZuXml::ElementLongText(child, memo);
            SetMemo(memo);
        } else if (Is(name, "PathName")) {
            const QString text = ZuXml::ElementString(child);
            SetPathName(&text);
        } else if (Is(name, "OrgPathName")) {
            // The flag is set on both sides of SetPathName, so it holds while the path is stored
            // and also afterwards, whatever that call does to it.
            SetUntitled(1);
            const QString text = ZuXml::ElementString(child);
            SetPathName(&text);
            SetUntitled(1);
        } else if (Is(name, "CoordInfo")) {
            CoordInfo::ReadXml(child);
            // Brings the values derived from the frame into line with the corners and type just
            // read.
            Recalc();
        } else if (Is(name, "BitmapInfo")) {
            for (int k = 0; k < child->GetChildCount(); ++k) {
                ZuXmlNode* sub = child->GetChild(k);
                if (!sub || sub->GetObjectType() != ZUXML_ELEMENT) continue;
                auto* e = static_cast<ZuXmlElement*>(sub);
                if (Is(e->GetName(), "TransparentColor")) {
                    int r = 0, g = 0, b = 0;
                    ZuXml::ElementInt3(e, &r, &g, &b);
                    // The element's presence is the flag itself: the writer emits it only for a
                    // transparent image.
                    SetTransparent(1);
                    // The masks keep a component from spilling into its neighbour: 300 would
                    // become 44. 255,0,128 gives 0xFF + (0x80 << 16) = 0x8000FF.
                    TransparentColor = COLORREF((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
                } else if (Is(e->GetName(), "REZ")) {
                    if (ZuXmlAttribute* a = Attr(e, "Resolution")) Resolution = ZuXml::AttrInt(a);
                    if (ZuXmlAttribute* a = Attr(e, "Compress"))
                        Compress = RezCompressCode(ZuXml::AttrString(a));
                    if (ZuXmlAttribute* a = Attr(e, "TiffCompress")) TiffCompress = ZuXml::AttrInt(a);
                    if (ZuXmlAttribute* a = Attr(e, "JpegMode")) JpegMode = ZuXml::AttrInt(a);
                    if (ZuXmlAttribute* a = Attr(e, "JpegQ")) JpegQ = ZuXml::AttrInt(a);
                }
                // A Palette child is known and not applied.
            }
        } else if (Is(name, "NewFilePath")) {
            const QString text = ZuXml::ElementString(child).trimmed();
            // GetFullPath turns the written text into a full path. If it refuses, the string is
            // emptied, the load is skipped and the rest of the element still counts.
            QString full = text;
            // Pixels are read only from beneath the document's folder or the
            // data folders: a document cannot make us open any file at all.
            if (parser && !parser->GetFullPath(full, text)) full.clear();
            if (!full.isEmpty()) {
                // The element's own title and path stay: the pixel file is
                // only where the pixels are kept.
                const QString given = GetOrgPathName();
                const QString title = GetTitle();
                const bool untitled = IsUntitled();
                Load(full, nullptr, nullptr);
                // The result of Load is not needed here: title and path are restored either way.
                // The untitled flag follows the path, in the same order as for OrgPathName.
                SetPathName(&given);
                if (untitled) SetUntitled(1);
                SetTitle(&title);
            }
        }
    }
    NormalizeFormat(true, 1);
    // Comes last, because the setters, the load and the normalizing above may each have marked the
    // image as modified.
    QemBase::SetModified(false);
    return 1;
}

// Returns header, colour table and pixels as one block, copied so that it stays valid after the
// image changes. A size of zero or less gives an empty array.
QByteArray QemImage::GetSideImageDib() const
{
    const int64_t size = DibTotalSize(dib_.get());
    if (size <= 0) return {};
    return QByteArray(reinterpret_cast<const char*>(dib_.get()), qsizetype(size));
}

// Save takes the TIFF code from the member, so the asked code is put there for the call. The old
// one returns whether or not the save succeeds, and the image's own setting is unchanged.
int QemImage::SaveSideImage(const QString& path, int tiffCompress)
{
    const int32_t kept = TiffCompress;
    TiffCompress = tiffCompress;
    const int ok = Save(path, nullptr, nullptr);
    TiffCompress = kept;
    return ok;
}
