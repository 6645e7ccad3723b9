// One background image layer: its entries, their order and resolution, and
// how an entry becomes pixels through the manager's cache.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/project/qem_mgr.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/rez_image_header.h"
#include "engine/web/qem_wai.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"

namespace {

// The fields of an entry before its header and frame; the header is the
// raster library's own record, the frame stores itself (Store/Load).
constexpr QemField kWaiImageFields[] = {
    QemF<&_QemWaiImage::PathId>("PathId", 0),
    QemF<&_QemWaiImage::WE>("WE", 4),
    QemF<&_QemWaiImage::SortLayer>("SortLayer", 8),
    QemF<&_QemWaiImage::State>("State", 12),
    QemF<&_QemWaiImage::Hide>("Hide", 13),
    QemF<&_QemWaiImage::PixelsPerMetre>("PixelsPerMetre", 16),
    QemF<&_QemWaiImage::Header>("Header", 24, kBitmapInfoHeaderLayout),
};
// The offsets are the stored format, so moving one makes existing files unreadable. The 40-byte
// bitmap header at 24 ends at 64, exactly where the frame begins.
constexpr QemLayout<_QemWaiImage> kWaiImageHead{"WaiImage", 64, kWaiImageFields};
constexpr int kFrameAt = 64;

// Turns a difference into -1, 0 or 1. Converting the difference itself to int would make 0.4 count
// as equal; a NaN gives 0.
int Sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// The two keys of a frame type under a sort mode; false when the pair has
// none (the order then stays as it is).
bool FrameKeys(const CoordInfoRecord& f, int mode, double& first, double& second)
{
    // The pointer means something only for plane and degree frames; the paper branch below does
    // not use it.
    const _FPOINT* q = f.Type == CoordInfo::kPlane ? f.RectQP : f.DegQP;
    if (f.Type == CoordInfo::kPlane || f.Type == CoordInfo::kDegree) {
        // Plane frames keep y (northing) before x in their records' order.
        const bool plane = f.Type == CoordInfo::kPlane;
        // Modes 1 and 2 sort by corner 0, modes 3 and 4 by the opposite corner 2. In mode 1 a
        // plane frame is compared by y and then x, a degree frame by x and then y.
        const _FPOINT& c = (mode == 1 || mode == 2) ? q[0] : q[2];
        const bool yFirst = plane ? (mode == 1 || mode == 3) : (mode == 2 || mode == 4);
        first = yFirst ? c.y : c.x;
        second = yFirst ? c.x : c.y;
        return true;
    }
    if (f.Type == CoordInfo::kPaper) {
        // Pairs in the order of the frame's XML elements: PaperSize width,
        // height; PaperOrigin y, x.
        const double s1 = f.PaperSize.width, s2 = f.PaperSize.height;
        const double o1 = f.PaperOrigin.y, o2 = f.PaperOrigin.x;
        // A scale of 0 counts as 1, which keeps the divisions below defined.
        const double S = f.PaperScaleDenomi != 0 ? f.PaperScaleDenomi : 1;
        switch (mode) {
            case 1:
                first = o1, second = o2;
                return true;
            case 2:
                first = o2, second = o1;
                return true;
            case 3:
                // Modes 3 and 4 use the far edge: the size divided by the scale, added to the
                // origin. With s2 = 1000, S = 500 and o1 = 10, first is 1000 / 500 + 10 = 12.
                first = s2 / S + o1, second = s1 / S + o2;
                return true;
            case 4:
                first = s1 / S + o2, second = s2 / S + o1;
                return true;
            default:
                return false;
        }
    }
    return false;
}

// The image of entry i when it names a stored path, with that path; an
// entry that names none is marked unread.
_QemWaiImage* ImageWithPath(QemWaiLayer& layer, int i, QString& stored)
{
    _QemWaiImage* image = layer.GetImage(i);
    if (!image) return nullptr;
    stored = layer.GetEntryPath(image);
    if (stored.isEmpty()) {
        // Clears the whole state, bit 0x10 included, and not just the bit that marks a read image.
        image->State = 0;
        return nullptr;
    }
    return image;
}

}  // namespace

void StoreWaiImageRecord(const _QemWaiImage& image, uint8_t* out)
{
    // Clearing first gives the gaps between the fields, such as bytes 14 and 15, a fixed value, so
    // equal entries store equal bytes. out must have room for kWaiImageRecordSize bytes.
    std::memset(out, 0, kWaiImageRecordSize);
    QemWrite(kWaiImageHead, image, out);
    image.Frame.Store(out + kFrameAt);
}

// in must hold a whole record, as nothing is measured here. Dib is not among the stored fields and
// keeps its value.
void LoadWaiImageRecord(const uint8_t* in, _QemWaiImage& image)
{
    QemRead(kWaiImageHead, in, image);
    image.Frame.Load(in + kFrameAt);
}

// Pixels per metre across the frame, stored in the entry and returned. An image 1000 pixels wide
// over 400 metres gives 2.5.
double _QemWaiImage::ComputeResolution(_QemWaiImage& image)
{
    CoordInfo frame;
    frame.SetRecord(image.Frame);
    FRect extent;
    frame.GetExtent(extent);
    // Metres of one data unit along x: the width in metres, whatever the
    // frame's unit (degrees, metres, paper).
    double metresPerUnit = 0;
    frame.DataLengthToMetres(1.0, &metresPerUnit, nullptr);
    const double metres = std::fabs(extent.x1 - extent.x0) * metresPerUnit;
    // A frame without width gives 0 instead of a division by zero; sort mode 10 then places it
    // before entries with a positive resolution.
    image.PixelsPerMetre = metres > 0 ? image.Header.biWidth / metres : 0;
    return image.PixelsPerMetre;
}

// Negative, zero or positive, as a sort needs it. Mode 0 goes by path, 5 by WE, 10 by resolution
// and 1 to 4 by frame corner; another mode calls all entries equal. The paths matter to mode 0
// alone.
int CompareWaiImages(const _QemWaiImage& a, const _QemWaiImage& b, int mode, const QString& pathA,
                     const QString& pathB)
{
    switch (mode) {
        case 0:
            return pathA.compare(pathB, Qt::CaseInsensitive);
        case 5:
            // Two comparisons instead of a subtraction, which could overflow for values far apart.
            return (a.WE > b.WE) - (a.WE < b.WE);
        case 10:
            return Sign(a.PixelsPerMetre - b.PixelsPerMetre);
        case 1:
        case 2:
        case 3:
        case 4: {
            // Different frame types are ordered by type alone, so degrees are not compared with
            // metres or paper sizes.
            if (a.Frame.Type != b.Frame.Type) return a.Frame.Type < b.Frame.Type ? -1 : 1;
            double a1 = 0, a2 = 0, b1 = 0, b2 = 0;
            if (!FrameKeys(a.Frame, mode, a1, a2) || !FrameKeys(b.Frame, mode, b1, b2)) return 0;
            if (a1 != b1) return Sign(a1 - b1);
            return Sign(a2 - b2);
        }
        default:
            return 0;
    }
}

// The qualified call runs QemBase's own SetModified, whatever the layer's version does, and a new
// layer starts out unmodified.
QemWaiLayer::QemWaiLayer() : pool_(std::make_unique<QemStringPool>()) { QemBase::SetModified(false); }

QemWaiLayer::~QemWaiLayer() = default;

// The pointer leads into images_: adding or removing entries can invalidate it, and after a sort
// it may show another entry.
_QemWaiImage* QemWaiLayer::GetImage(int i)
{
    if (i < 0 || i >= GetItemCount()) return nullptr;
    return &images_[size_t(i)];
}

const _QemWaiImage* QemWaiLayer::GetImage(int i) const
{
    if (i < 0 || i >= GetItemCount()) return nullptr;
    return &images_[size_t(i)];
}

QString QemWaiLayer::GetImagePath(int32_t pathId) const
{
    // Ids that name a path are positive. The test has to come before the cast, which would turn -1
    // into 4294967295.
    if (pathId <= 0) return {};
    return pool_->GetText(uint32_t(pathId));
}

QString QemWaiLayer::GetEntryPath(const _QemWaiImage* image) const
{
    return image ? GetImagePath(image->PathId) : QString();
}

int32_t QemWaiLayer::AddPath(const QString& path) { return int32_t(pool_->Add(path)); }

bool QemWaiLayer::IsNetProject() const
{
    QemMgr* project = GetProject();
    return project && project->HasNetSource();
}

QString QemWaiLayer::ResolvePath(const QString& stored) const
{
    QemMgr* project = GetProject();
    if (!project || project->HasNetSource()) return stored;
    // The search result is passed on even when empty; AddImage and PrepareImage test for that
    // themselves.
    return ZuPath::LocateFile(stored, project->GetPathName());
}

// Returns the new number of entries, not an index: the first image gives 1 and sits at index 0. An
// empty path gives -1 and adds nothing.
int QemWaiLayer::AddImage(const QString& path, const CoordInfoRecord& frame, const BITMAPINFOHEADER& header,
                          int32_t we)
{
    if (path.isEmpty()) return -1;
    QString stored = path;
    QemMgr* project = GetProject();
    // The project is searched only for a path that does not exist as given. When the search finds
    // nothing, the given path is stored all the same.
    if (!ZuPath::FileExists(stored) && project) {
        const QString found = ZuPath::LocateFile(stored, project->GetPathName());
        if (!found.isEmpty()) stored = found;
    }
    _QemWaiImage image;
    image.Frame = frame;
    image.Header = header;
    image.PathId = AddPath(stored);
    image.WE = we;
    // Needs the frame and the header, so it has to follow their assignment.
    _QemWaiImage::ComputeResolution(image);
    return AppendImage(image);
}

int QemWaiLayer::AppendImage(const _QemWaiImage& image)
{
    images_.push_back(image);
    SetModified(true);
    return GetItemCount();
}

int QemWaiLayer::RemoveImage(int i)
{
    if (i < 0 || i >= GetItemCount()) return 0;
    // Comes before the erase because the path is looked up through the entry. The text itself
    // stays in the pool until RemoveAllImages resets it.
    if (owner_) owner_->CloseTiledFiles(GetEntryPath(&images_[size_t(i)]));
    images_.erase(images_.begin() + i);
    SetModified(true);
    return 1;
}

void QemWaiLayer::RemoveAllImages()
{
    if (images_.empty()) return;
    while (!images_.empty()) RemoveImage(0);
    // The pool may be reset only once the entries are gone: their PathIds refer to it, and
    // RemoveImage still looks up each path.
    pool_->Reset();
    SetModified(true);
}

int QemWaiLayer::CompareImages(const _QemWaiImage& a, const _QemWaiImage& b, int key) const
{
    // Paths are fetched only for the path sort, which spares two pool lookups in every other
    // comparison.
    const bool paths = key == 0;
    return CompareWaiImages(a, b, key, paths ? GetEntryPath(&a) : QString(),
                            paths ? GetEntryPath(&b) : QString());
}

void QemWaiLayer::SortImages(int mode)
{
    // The key goes with each comparison, so sorts never share state; a
    // stable sort keeps equal entries in their order.
    if (images_.size() < 2) return;
    // Entries change places, so an index kept from before the sort may name a different image
    // afterwards.
    std::stable_sort(images_.begin(), images_.end(), [&](const _QemWaiImage& a, const _QemWaiImage& b) {
        return CompareImages(a, b, mode) < 0;
    });
}

// Judges by the extension of the stored path, ignoring case and without opening the file. An index
// out of range and an unlisted extension both give 0.
int QemWaiLayer::GetReadMode(int i) const
{
    const _QemWaiImage* image = GetImage(i);
    if (!image) return 0;
    QString extension;
    ZuPath::Split(GetEntryPath(image), nullptr, nullptr, nullptr, &extension);
    auto is = [&](const char* e) { return extension.compare(QLatin1String(e), Qt::CaseInsensitive) == 0; };
    const bool net = IsNetProject();
    if (is(".sid") || is(".ecw") || is(".jp2")) return net ? 0 : 1;
    if (is(".tif") || is(".tiff")) {
        if (net) return 0;
        // The entry's own bit goes before the general TIFF setting, which counts only when the bit
        // is clear.
        if (image->State & 0x10) return 2;
        return QemWai::TiffPartialLoad() ? 1 : 0;
    }
    if (is(".wnai")) return net ? 2 : 3;
    return 0;
}

// Gets the whole image from the manager's cache and leaves it in Dib. Without an owner, a stored
// path or a readable image it returns 0.
int QemWaiLayer::PrepareImage(int i, double)
{
    QString stored;
    _QemWaiImage* image = ImageWithPath(*this, i, stored);
    if (!image) return 0;
    if (!owner_) return 0;
    const BITMAPINFOHEADER* dib = owner_->GetWholeImage(stored);
    QemMgr* project = GetProject();
    // The search runs only after the stored path has failed, and a located path equal to it is not
    // tried a second time.
    if (!dib && project && !project->HasNetSource()) {
        const QString located = ZuPath::LocateFile(stored, project->GetPathName());
        if (!located.isEmpty() && located != stored) dib = owner_->GetWholeImage(located);
    }
    if (!dib) return 0;
    // Drawing works on 8 bits a sample: deep images are reduced where they
    // are cached, with the flags of the moment.
    const auto flags =
        uint32_t(ZuProfile::GetInt(QStringLiteral("QemWaiLayer"), QStringLiteral("FixBits16Norm"), 9));
    dib = owner_->ReduceCachedImage(dib, flags);
    // Takes the pointer that the reduction returned, not the one passed in. The pixels belong to
    // the manager's cache, and nothing in the layer frees them.
    image->Dib = dib;
    image->State |= 1;
    return 1;
}

// Reads part of an image, choosing the reader by the resolved path's extension. Both rect and
// reduction are handed on to the reader, and rect is passed by reference, so it may come back
// changed.
const BITMAPINFOHEADER* QemWaiLayer::ReadImageRegion(int i, RECT& rect, double reduction)
{
    QString stored;
    _QemWaiImage* image = ImageWithPath(*this, i, stored);
    if (!image) return nullptr;
    if (!owner_) return nullptr;
    const QString path = ResolvePath(stored);
    QString extension;
    ZuPath::Split(path, nullptr, nullptr, nullptr, &extension);
    auto is = [&](const char* e) { return extension.compare(QLatin1String(e), Qt::CaseInsensitive) == 0; };
    const BITMAPINFOHEADER* region = nullptr;
    if (is(".wnai"))
        region = owner_->ReadWideRegion(path, rect, reduction, Color);
    else if (!is(".tif") && !is(".tiff"))
        region = owner_->ReadDecoderRegion(path, rect, reduction);
    else if ((image->State & 0x10) || QemWai::TiffPartialLoad() > 0)
        region = owner_->ReadTiffRegion(path, rect, reduction, Color);
    else
        region = owner_->ReadDecoderRegion(path, rect, reduction);
    // Set on success only; a failed read leaves the bit as an earlier read left it.
    if (region) image->State |= 1;
    return region;
}

// The extension is not looked at here, so choosing a suitable entry is up to the caller. Null
// means no such entry, no stored path, no owner, or a null from the manager.
QemWideImage* QemWaiLayer::OpenWideImage(int i)
{
    QString stored;
    if (!ImageWithPath(*this, i, stored)) return nullptr;
    return owner_ ? owner_->OpenWideImage(ResolvePath(stored)) : nullptr;
}
