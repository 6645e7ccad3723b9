#pragma once
// Small records that many engine classes embed in their XML files (memo
// text, layer display records, fonts with size information) and the side
// files that XML writers put into the image folder beside the document
// instead of embedding pixels or metafiles.
//
// Writers write whole lines at the indent level given, children one level
// deeper; readers compare names without regard to case and ignore what they
// do not know.

#include <array>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "platform/core/value_types.h"
#include "util/gfx/zu_dib.h"

class CFile;
class QemBase;
class ZuProgress;
class ZuXmlElement;
class ZuXmlWriter;

// The plain image of a layer's display record for one element type: its
// fields in their order, without the block head. The XML form carries all
// but the spare bytes; the layer's record (engine/layer) is built on it.
struct LayerDispFields {
    std::array<uint8_t, 8> LDShape{};
    std::array<uint8_t, 8> LDAttrib{};
    uint8_t Horzontal = 0;
    uint8_t SizeFix = 0;
    uint8_t NoGdiplus = 0;
    uint8_t NoMark = 0;
    std::array<uint8_t, 4> Spare{};  // copied, compared and stored, never interpreted
    LOGFONTW Font;
    COLORREF FontColor = 0;  // negative as int32: none
};
// Element types of the records' index 2 x type + BK.
enum LayerDispType : int { kLayerDispNode = 0, kLayerDispArc = 1, kLayerDispPol = 2, kLayerDispPnt = 3 };

// Size information kept with a print frame's font: 40 bytes on file.
struct FontExSize {
    int32_t Size = 0;  // 40 when present, else 0
    int32_t FontFlag = 0;
    double FontHeight = 0;
    double FontWidth = 0;
    double FontPitch = 0;
};

void WriteMemoXml(ZuXmlWriter* writer, int indent, const QString& text);
// The text of a CDATA section as WriteCData stores it (without the line
// ends and indentation around it); false when the element holds none.
bool QemXmlCDataText(const ZuXmlElement* element, QString& out);

// Eight records, index 2 x type + BK; written in the order ARC, NODE, POL,
// PNT, each BK 0 then 1.
void WriteLayerDispsXml(ZuXmlWriter* writer, int indent, const LayerDispFields* records);
void WriteLayerDispBodyXml(ZuXmlWriter* writer, int indent, const LayerDispFields& record);

void WriteFontExXml(ZuXmlWriter* writer, int indent, const LOGFONTW& font, COLORREF colour,
                    const FontExSize& size);
int ReadFontExXml(const ZuXmlElement* element, LOGFONTW* font, COLORREF* colour, FontExSize* size);

// At most 1022 characters; what is not printable, ':', '/', '\' and '.'
// become '_'. 1 when a character was replaced.
int MakeSafeFileName(const QString& text, QString& out);

// What the side-file writers need of an image object; the raster image
// class implements it. The object's path, title and modified flag are those
// of its QemBase.
class QemSideImage {
public:
    virtual ~QemSideImage() = default;
    virtual QemBase* GetSideImageBase() = 0;
    // The picture as a packed DIB; empty when there is none.
    virtual QByteArray GetSideImageDib() const = 0;
    // Saves the picture; the format follows the extension, tiffCompress is
    // the TIFF compression for this save. 1 written, 0 not.
    virtual int SaveSideImage(const QString& path, int tiffCompress) = 0;
    // What a picture holding the image reads and sets of it: the DIB's
    // header (false when there is none), the rotation in radians, and the
    // transparency switch with its colour.
    virtual bool GetSideImageHeader(BITMAPINFOHEADER& out) const
    {
        (void)out;
        return false;
    }
    virtual double GetSideImageRotation() const { return 0; }
    virtual void SetSideImageRotation(double radians) { (void)radians; }
    virtual int GetSideImageTransparent(COLORREF* colour) const
    {
        (void)colour;
        return 0;
    }
    // What the reduced copies of a picture need: the DIB in place (null
    // when none is held), a file's header without its pixels (false when
    // it does not read), and the DIB exchanged for another (either null).
    virtual const BITMAPINFOHEADER* GetSideImageDibPtr() const { return nullptr; }
    virtual bool ReadSideImageFileInfo(const QString& path, BITMAPINFOHEADER& out)
    {
        (void)path;
        (void)out;
        return false;
    }
    virtual ZuDibPtr ExchangeSideImageDib(ZuDibPtr dib) { return dib; }
    // Colour-key transparency with that colour (switched on).
    virtual void SetTransparentColor(COLORREF colour) { (void)colour; }
    // The image's drawing flag (set: the picture draws it without smooth
    // reduction).
    virtual int32_t GetDrawFlag() const { return 0; }
    // The older binary forms, read only: version 5 (falling back to 4 at
    // the same position) and version 4.
    virtual int ReadBinaryOld(CFile* file, int* code, ZuProgress* progress)
    {
        (void)file, (void)code, (void)progress;
        return 0;
    }
    virtual int ReadBinaryV4(CFile* file, int* code, ZuProgress* progress)
    {
        (void)file, (void)code, (void)progress;
        return 0;
    }
    // Replaces the picture with one decoded from the bytes of a file that
    // came from elsewhere (a network source, a download). `kind` ".rez",
    // ".png", ".jpg" or ".jpeg" decodes as that; an empty kind tries PNG,
    // JPEG, TIFF and then every other reader, the last two through `path`,
    // where the same bytes lie. `pngTransparent` gets the PNG reader's
    // transparent value (bit 31 set when there is one; the low 24 bits a
    // colour, or a colour-table index for images of 8 bits and fewer).
    // 1 when a picture resulted, else 0 and nothing changed.
    virtual int DecodeSideImage(const QByteArray& bytes, const QString& kind, const QString& path,
                                int32_t* pngTransparent)
    {
        (void)bytes, (void)kind, (void)path, (void)pngTransparent;
        return 0;
    }
};

// What WriteMetafileSideFile needs of a metafile object.
class QemSideMetafile {
public:
    virtual ~QemSideMetafile() = default;
    virtual QemBase* GetSideMetafileBase() = 0;
    // The enhanced metafile's bytes; empty when the object holds none.
    virtual QByteArray GetEnhMetafileBytes() const = 0;
};

// Each returns the side file's path in `out` (also returned); empty when
// nothing was attempted.
QString WritePatternImageFile(ZuXmlWriter* writer, QString& out, const QByteArray& dib,
                              const QString& prefix);
QString SaveImageBesideXml(ZuXmlWriter* writer, QString& out, QemSideImage* image, const QString& name);
QString WriteImageSideFile(ZuXmlWriter* writer, QString& out, QemSideImage* image);
QString WriteMetafileSideFile(ZuXmlWriter* writer, QString& out, QemSideMetafile* metafile);

// A side file's path as the document names it: relative to the document's
// folder when it lies beneath it (so the data set can move), else as given.
QString QemSideFileReference(ZuXmlWriter* writer, const QString& path);
