#pragma once
// Raster images as a PDF file, one page an image, each georeferenced page
// with a description other GIS programs place: the PDF geospatial measure
// (a viewport with a GEO measure and WKT) or, with the setting
// PDFExport/Geospatial 0, the older LGIDict.

#include <cstdint>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/base/qem_control_point.h"
#include "engine/raster/qem_image_file.h"
#include "util/gfx/zu_dib.h"

class CFile;
class QemImage;

struct GeoPdfPage {
    const BITMAPINFOHEADER* dib = nullptr;  // the caller's
    const uint8_t* bits = nullptr;
    double widthMm = 0, heightMm = 0;
    CoordInfoRecord frame;
    QString name;
    // Bit 0x10000000: the low 24 bits (red low) are transparent.
    uint32_t transparency = 0;
    int jpegQuality = 0;  // 0 or less: deflate
    std::vector<_BPOS> points;
    // An 8-bit copy of an image of 16-bit samples, which the page shows.
    ZuDibPtr reduced;

    bool IsGeoreferenced() const { return frame.Type != 0 && frame.Type != CoordInfo::kPaper; }
};

class GeoPdfWriter {
public:
    static constexpr uint32_t kTransparent = 0x10000000;

    GeoPdfWriter();

    void SetAuthor(const QString& text) { author_ = text; }
    void SetCreator(const QString& text) { creator_ = text; }
    void SetTitle(const QString& text) { title_ = text; }
    void SetRights(const QString& text) { rights_ = text; }

    // Null bits: those after the header and its colour table. The page is
    // the image's size at `dpi`.
    void AddImage(const BITMAPINFOHEADER* dib, const void* bits, int dpi, const CoordInfoRecord* frame,
                  const QString& title, uint32_t transparency, int jpegQuality,
                  const std::vector<_BPOS>& points);
    void AddPage(const BITMAPINFOHEADER* dib, const void* bits, double widthMm, double heightMm,
                 const CoordInfoRecord* frame, const QString& title, uint32_t transparency, int jpegQuality,
                 const std::vector<_BPOS>& points);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }

    // 1 written; 0 for an empty path, no page, a temporary file that cannot
    // be made or a pixel stream that cannot be produced (an existing file
    // at the path then stays as it was).
    int WriteFile(const QString& path);

    // What the writer puts after /WKT for a frame.
    static QByteArray FrameWkt(const CoordInfoRecord& frame);

private:
    int NewObject();
    void Put(const QByteArray& bytes);
    void Put(const char* text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    static QByteArray TextString(const QString& text);
    void WriteDocument();
    void WritePage(size_t index, int k, int parent);
    void WriteImageStream(const GeoPdfPage& page);
    void WriteGeospatial(const GeoPdfPage& page, int k);
    void WriteLgiDict(const GeoPdfPage& page, int k, double w, double h);
    int ObjectsOfPage(const GeoPdfPage& page) const;

    int geospatial_ = 1;
    int version_ = 16;
    std::vector<GeoPdfPage> pages_;
    QString author_, creator_, title_, rights_;
    CFile* out_ = nullptr;
    std::vector<int64_t> offsets_;
};

// The ".pdf" writer of the image save.
class GeoPdfImageService : public QemImagePdfService {
public:
    std::unique_ptr<QemImage> ReadPage(const QString& path) override;
    int Georef(const QString& path, _FPOINT corners[4], int* zone) override;
    int DocInfo(const QString& path, QString fields[6]) override;
    int Write(const QString& path, const QemImage& image) override;
};
