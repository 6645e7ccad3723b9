#pragma once
// A picture placed on the map of a project: a raster image, a metafile, the
// legend of drawing parameters, a scale bar, a compass rose, another
// project drawn as a background, an attribute table, or a view-area frame
// of the print layout. Its frame says where on the map it lies. Most kinds
// hold one engine object of their own (the held object) and hand paths,
// titles and the modified flag on to it; two kinds refer by id or path to
// an object that lives in a project (a legend, a table).
//
// The image class sits above this library: an image is made through the
// class registry ("QemImage") and reached through its CoordInfo part and
// the side-image interface of engine/base.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "engine/base/qem_base.h"
#include "engine/base/qem_scale_range.h"
#include "engine/project/qem_picture_subimage.h"
#include "platform/core/value_types.h"
#include "util/gfx/style_records.h"
#include "util/core/zu_types.h"

class QemDb;
class QemMetafile;
struct QemSectionDesc;
class RenderParams;

class QemPicture : public QemBase, public CoordInfo {
public:
    // Picture types.
    enum : int32_t {
        kNone = 0,
        kImage = 1,
        kMetafile = 2,
        kPalette = 3,
        kScaleBar = 11,
        kCompass = 12,
        kPaletteSlave = 13,
        kProject = 101,
        kDb = 102,
        kDb2 = 103,
        kViewArea = 201,
    };
    // Attaching modes: the object becomes the picture's content, or is only
    // attached (the picture's own settings stay; how a released object
    // comes back).
    enum : int { kContent = 1, kAttach = 3 };

    QemPicture();
    ~QemPicture() override;
    QemPicture(const QemPicture&) = delete;
    QemPicture& operator=(const QemPicture&) = delete;

    static std::unique_ptr<QemBase> CreateObject();
    static QemPicture* FromId(int32_t id);
    QString GetRuntimeClass() const override { return QStringLiteral("QemPicture"); }
    // The default title: "BkPicture-<id>" ("背景ピクチャー-<id>").
    static QString DefaultTitle(int32_t id);
    // Types 1, 2, 3, 101 and 102: the ones that own a held object.
    static bool IsObjectType(int32_t type);

    // ---- Plain members ----
    int32_t GetLevel() const { return Level; }
    void SetLevel(int32_t level) { Level = level; }
    int32_t GetStatus() const { return Status; }
    int32_t GetTransparent() const { return Transparent; }
    const BitMaskInfo& GetBitMaskInfo() const { return BitMask; }
    uint8_t GetBitMask() const { return BitMask.BitMask; }
    void SetBitMask(uint8_t mask) { BitMask.BitMask = mask; }
    COLORREF GetImageColor() const { return ImageColor; }
    COLORREF GetTpColor() const { return TpColor; }
    int32_t GetAlphaFlag() const { return AlphaFlag; }
    int32_t GetAlpha() const { return Alpha; }
    int32_t GetClearBackground() const { return ClearBackground; }
    void SetClearBackground(int32_t on) { ClearBackground = on; }
    void SetSuspendRotation(int32_t on) { SuspendRotation = on; }
    double GetImageParam() const { return ImageParam; }
    int32_t GetImageDrawFlag() const { return ImageDrawFlag; }
    int32_t GetDrawOrder() const { return DrawOrder; }
    int32_t GetPictureType() const { return Type; }
    int32_t GetMemFixMode() const { return MemFixMode; }
    // 0: not drawn.
    void SetStatus(int32_t status) { Status = status; }
    // 1: the held object is loaded from the path when needed and may go.
    void SetMemFixMode(int32_t mode) { MemFixMode = mode; }
    // 1: drawn without the smoothing and turning renderer.
    void SetNoGdiPlus(int32_t on) { NoGDIPlus = on; }
    int32_t GetNoGdiPlus() const { return NoGDIPlus; }
    void SetScaleDispControl(const ScaleDispControl& scale) { SetScaleDisp(scale); }
    // Both mark the picture only when the value changes.
    void SetDrawOrder(int32_t order);
    void SetScaleDisp(const ScaleDispControl& scale);
    void GetCoordRecord(CoordInfoRecord& out) const { GetRecord(out); }
    void CopyCoordRecord(CoordInfoRecord& out) const { CopyRecordTo(out); }
    void SetCoordRecord(const CoordInfoRecord& in) { SetRecord(in); }
    void SetCoordType(int type);
    // Legends (3, 13) stay upright, scale bars turn; others as set.
    int IsSuspendRotation() const;

    // ---- The held object ----
    QemBase* GetObject() const { return object_.get(); }
    // Each getter: the held object of its type, loaded from the picture's
    // path when it is not held (null when that fails or for another type).
    QemBase* GetImage();
    QemMetafile* GetMetafile();
    RenderParams* GetPalette();
    QemMgr* GetBkProject();
    QemDb* GetDb();
    int EnsureObject();
    // With MemFixMode 1 the held object goes (the cache frees memory).
    void ReleaseObject();
    void DeleteObject();
    void DetachObject(int32_t type);
    // Setters take the object (null allowed) in mode kContent or kAttach.
    void SetImage(QemBase* image, int mode);
    void SetMetafile(QemMetafile* metafile, int mode);
    void SetPalette(RenderParams* params, int mode);
    void SetBkProject(QemMgr* project, int mode);
    void SetDb(QemDb* db, int mode);
    // Loads the held object of the picture's type from a file (mode 3:
    // the picture's settings stay). 1 or 0.
    int LoadObject(const QString& path, int mode);

    // ---- Reduced copies of the image (qem_picture_subimage.cpp) ----
    // The image's header (type 1), from the file without its pixels when
    // not yet known; null when there is none.
    const BITMAPINFOHEADER* GetBitmapInfo();
    // The sub-image for a display ratio (device length of the diagonal /
    // image width), or null when the whole image is to be drawn. Owned by
    // the picture; valid until the next call or the picture goes.
    BITMAPINFOHEADER* GetSubImage(double ratio);
    BITMAPINFOHEADER* GetReducedDib(double ratio) { return GetSubImage(ratio); }
    // 2, 4, 16, 40 or 80 for a ratio below 0.4.
    static int32_t SubImageFactor(double ratio);
    BITMAPINFOHEADER* FindSubImage(int32_t factor);
    // Takes the DIB; the copy in hand (also when the memory budget keeps it
    // out of the map), or null when sub-images are off.
    BITMAPINFOHEADER* AddSubImage(int32_t factor, ZuDibPtr dib, bool writeFile);
    static ZuDibPtr ReduceDibSmooth(const BITMAPINFOHEADER* dib, int32_t factor);
    static ZuDibPtr ReduceDibSample(const BITMAPINFOHEADER* dib, int32_t factor);
    static QString GetCacheFolder();
    // The cache file's name for an image path: the folders joined by "_",
    // the file's base name, the key (empty: none), the factor, the
    // extension.
    static QString MakeCacheName(const QString& path, int32_t factor, const QString& key);
    // The cache file of a factor for the picture's image, keyed by the
    // source's full path, size and modification time; empty when the
    // source is not a regular file.
    QString CacheFilePath(int32_t factor);
    QemSubImageMap SubImages;

    // ---- Linked objects ----
    RenderParams* ResolvePaletteLink();
    QemDb* ResolveDbLink();

    // ---- Files by extension and the XML form ----
    // LoadFile in mode kContent.
    int Load(const QString& path, int* code, ZuProgress* progress) override;
    // The held object from a file, its kind by extension (".qmp" drawing
    // parameters, ".emf"/".wmf" metafile, ".qem" project, ".ndv" table,
    // anything else an image), attached in `mode`. 1 or 0 (the previous
    // object stays when nothing loads).
    int LoadFile(const QString& path, int* code, ZuProgress* progress, int mode);
    // Saves the held object to a file of its own kind.
    int SaveAs(const QString& path, int* code, ZuProgress* progress) override;
    static QString TypeToName(int32_t type);
    // "http://", "https://" or "ftp://": a name that is never looked for
    // among the files of this machine.
    static bool IsInternetAddress(const QString& path);
    static int32_t NameToType(const QString& name);
    int WriteXml(ZuXmlWriter* writer, int level, ZuProgress* progress) override;
    void OnXmlChildBegin(ZuXmlElement* element, QemBaseParser* parser) override;
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;

    // ---- Binary form ----
    static constexpr int32_t kHeaderSize = 1268;
    // The block at the file's position; 0 with code 103 on a write error.
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    // ReadBody with the folder of the file being read.
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    // The current form; referenced files are found from `basePath`. A head
    // of another size is read as one of the older forms (code 0 when one
    // takes it, else 1002).
    int ReadBody(CFile* file, int* code, ZuProgress* progress, const QString& basePath);
    // The block without its held object (marked "@ReadInfo").
    int ReadInfo(CFile* file);
    // The older forms, read only. Each hands a head it does not know to the
    // next older one, from the same position; paths are found from the
    // folder of the file being read.
    int ReadV6(CFile* file, int* code, ZuProgress* progress);
    int ReadV5(CFile* file, int* code, ZuProgress* progress);
    int ReadV4(CFile* file, int* code, ZuProgress* progress);
    // Which form the picture was read from: 700 (also a new picture), 600,
    // 500 or 400.
    int32_t StoredVersion = 700;

    // ---- QemBase behaviour ----
    void SetProject(QemBase* project) override;
    void SetId(int32_t id) override;
    QString GetPathName() override;
    void SetPathName(const QString* path) override;
    // 1 when the held object took the path too.
    int SetPathNameResult(const QString* path);
    QString GetOrgPathName() const override;
    void SetTitle(const QString* title) override;
    using QemBase::SetTitle;
    bool IsUntitled() const override;
    void SetUntitled(int flag) override;
    bool IsModified() const override;
    void SetModified(bool flag) override;

    // ---- Members ----
    BITMAPINFOHEADER BitmapInfoCache{};
    LOGFONTW Font{};
    int32_t SizeFix = 0;
    COLORREF TextColor = 0;
    int32_t Frame = 0;
    COLORREF FrameColor = 0;
    float FrameWidth = 0.5f;
    int32_t Line = 0;
    COLORREF LineColor = 0;
    float LineWidth = 0.25f;
    int32_t Fill = 0;
    uint32_t FillColor = 0x80FFFFFF;
    int32_t FieldName = 0;
    int32_t SelectedRec = 0;
    QString DbLinkPath;
    ZuRotRect ViewRect;
    QString ViewAreaName;
    int32_t ViewAreaReserved = 0;
    int32_t ViewAreaMode = 0;
    ZuRotRect ViewAreaRect;
    double ViewAreaScale = 0;
    int32_t LegendOptions = 3;
    uint32_t PaletteLinkId = 0;
    QString PaletteLinkPath;
    int32_t Status = 1;
    int32_t Type = kNone;
    int32_t Level = 0;
    int32_t Transparent = 0;
    int32_t SuspendRotation = 0;
    double ImageParam = 0;
    int32_t NoGDIPlus = 0;
    int32_t MemFixMode = 0;
    ScaleDispControl ScaleDisp;
    int32_t TransparentEx = 0;
    COLORREF ImageColor = 0x808080;
    COLORREF TpColor = 0xFFFFFF;
    BitMaskInfo BitMask;
    int32_t AlphaFlag = 0;
    int32_t Alpha = 128;
    int32_t ClearBackground = 0;
    int32_t ImageDrawFlag = 0;
    int32_t DrawOrder = 0;

private:
    // The held object when the picture's type is `type` (null otherwise),
    // loaded from the path when missing.
    QemBase* Held(int32_t type);
    void Store(QemBase* object);
    // A held object just read, kept as unchanged; a background project's
    // view and a table's project and font follow from it.
    void AdoptRead(std::unique_ptr<QemBase> object);
    // The background project's full extent as the view when it has none.
    void FitViewRect();
    int ReadCurrent(CFile* file, int* code, ZuProgress* progress, const QString& basePath, bool info);
    // The sections the current and the version-6 forms share (title, path,
    // held object, table style, view, bit mask, scale range); false when
    // the block fails. `held` tells whether an object was read.
    bool ReadSections(CFile* file, int* code, ZuProgress* progress, const QString& basePath, uint64_t start,
                      const QemSectionDesc* d, bool info, bool& held);
    // The older forms behind a head that is not the current one; `code`
    // becomes 0 when one reads.
    int ReadOlder(CFile* file, int* code, ZuProgress* progress, const QString& basePath);
    int ReadV6At(CFile* file, int* code, ZuProgress* progress, const QString& basePath);
    int ReadV5At(CFile* file, int* code, ZuProgress* progress, const QString& basePath);
    // The image steps of LoadFile: from the project's network source, from
    // an internet address, else from the located file.
    int LoadImageFile(const QString& path, const QString& located, const QString& extension, int* code,
                      ZuProgress* progress, int mode);
    // A background project read from an older form shows all of itself
    // when the block gave no view.
    void FitOlderViewRect();

    std::unique_ptr<QemBase> object_;
    bool constructed_ = false;
    // The address whose fetch failed last, and when: not fetched again
    // before kFetchRetryAfter has passed.
    static constexpr std::chrono::seconds kFetchRetryAfter{60};
    QString failedAddress_;
    std::chrono::steady_clock::time_point failedAt_{};
};
