#include "engine/project/qem_picture.h"

#include <cstring>
#include <vector>

#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_id_registry.h"
#include "engine/base/qem_xml_records.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_metafile.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/render_params.h"
#include "platform/core/crt_format.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/gdi_types.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_sys.h"

namespace {

QemIdRegistry<QemPicture>& Registry()
{
    static QemIdRegistry<QemPicture> registry;
    return registry;
}

const QString kSection = QStringLiteral("QemPicture");

int Setting(const char* key, int fallback)
{
    return ZuProfile::GetInt(kSection, QString::fromLatin1(key), fallback);
}

// The frame record of an object that has one.
const CoordInfo* FrameOf(const QemBase* object) { return dynamic_cast<const CoordInfo*>(object); }

}  // namespace

QemPicture::QemPicture()
{
    QemBase::SetId(Registry().Add(this));
    QemBase::SetTitle(DefaultTitle(GetId()));
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof Font, &Font);
    Frame = Setting("Frame", 0);
    Line = Setting("Line", 0);
    Fill = Setting("Fill", 0);
    Transparent = Setting("TP", 0);
    SuspendRotation = Setting("SuspendRot", 0);
    NoGDIPlus = Setting("NoGDIPlus", 0);
    TransparentEx = Setting("TPEx", 0);
    ImageColor = ZuProfile::GetColor(kSection, QStringLiteral("Color"), 0x808080);
    TpColor = ZuProfile::GetColor(kSection, QStringLiteral("ColorTP"), 0xFFFFFF);
    AlphaFlag = Setting("AlphaFlag", 0);
    Alpha = Setting("Alpha", 128);
    ClearBackground = Setting("BkClearFlag", 0);
    QemBase::SetModified(false);
    constructed_ = true;
}

QemPicture::~QemPicture()
{
    Registry().RemoveObject(GetId(), this);
    DeleteObject();
}

std::unique_ptr<QemBase> QemPicture::CreateObject() { return std::make_unique<QemPicture>(); }

QemPicture* QemPicture::FromId(int32_t id) { return Registry().Find(id); }

QString QemPicture::DefaultTitle(int32_t id)
{
    return TextFormat(
        u"%s-%d", ZuSys::IsJapanese() ? QStringLiteral(u"背景ピクチャー") : QStringLiteral("BkPicture"), id);
}

bool QemPicture::IsObjectType(int32_t type)
{
    return type == kImage || type == kMetafile || type == kPalette || type == kProject || type == kDb;
}

void QemPicture::SetDrawOrder(int32_t order)
{
    if (order == DrawOrder) return;
    DrawOrder = order;
    QemBase::SetModified(true);
}

void QemPicture::SetScaleDisp(const ScaleDispControl& scale)
{
    if (std::memcmp(&scale, &ScaleDisp, sizeof scale) == 0) return;
    ScaleDisp = scale;
    QemBase::SetModified(true);
}

void QemPicture::SetCoordType(int type)
{
    CoordInfoRecord record;
    GetRecord(record);
    record.Type = uint8_t(type);
    CoordInfo temporary;
    temporary.SetRecord(record);
    temporary.Recalc();
    temporary.GetRecord(record);
    SetRecord(record);
}

int QemPicture::IsSuspendRotation() const
{
    if (Type == kPalette || Type == kPaletteSlave) return 1;
    if (Type == kScaleBar) return 0;
    return SuspendRotation;
}

// ---- the held object ----

QemBase* QemPicture::Held(int32_t type)
{
    if (Type != type) return nullptr;
    if (!object_ && !QemBase::GetPathName().isEmpty()) {
        if (!LoadObject(QemBase::GetPathName(), kAttach)) return nullptr;
    }
    return object_.get();
}

int QemPicture::LoadObject(const QString& path, int mode)
{
    std::unique_ptr<QemBase> made;
    switch (Type) {
        case kImage:
            made = QemClassRegistry::Create(QStringLiteral("QemImage"));
            break;
        case kMetafile:
            made = std::make_unique<QemMetafile>();
            break;
        case kPalette:
            made = std::make_unique<RenderParams>();
            break;
        case kProject:
            made = std::make_unique<QemMgr>(1);
            break;
        case kDb:
            made = std::make_unique<QemDb>();
            break;
        default:
            return 0;
    }
    if (!made) return 0;
    int code = 0;
    if (!made->Load(path, &code, nullptr)) return 0;
    made->SetModified(false);
    QemBase* object = made.release();
    switch (Type) {
        case kImage:
            SetImage(object, mode);
            break;
        case kMetafile:
            SetMetafile(static_cast<QemMetafile*>(object), mode);
            break;
        case kPalette:
            SetPalette(static_cast<RenderParams*>(object), mode);
            break;
        case kProject:
            SetBkProject(static_cast<QemMgr*>(object), mode);
            break;
        default:
            SetDb(static_cast<QemDb*>(object), mode);
            break;
    }
    return 1;
}

QemBase* QemPicture::GetImage()
{
    std::memset(static_cast<void*>(&BitmapInfoCache), 0, sizeof BitmapInfoCache);
    QemBase* image = Held(kImage);
    if (!image) return nullptr;
    auto* side = dynamic_cast<QemSideImage*>(image);
    if (side) side->SetSideImageRotation(ImageParam);
    if (auto* frame = dynamic_cast<CoordInfo*>(image)) {
        CoordInfoRecord record;
        GetRecord(record);
        frame->SetRecord(record);
    }
    if (side && !side->GetSideImageHeader(BitmapInfoCache))
        std::memset(static_cast<void*>(&BitmapInfoCache), 0, sizeof BitmapInfoCache);
    return image;
}

QemMetafile* QemPicture::GetMetafile() { return static_cast<QemMetafile*>(Held(kMetafile)); }

RenderParams* QemPicture::GetPalette()
{
    if (Type != kPalette) return nullptr;
    // A legend loaded from its file takes its frame and title from it.
    if (!object_ && !QemBase::GetPathName().isEmpty() && !LoadObject(QemBase::GetPathName(), kContent))
        return nullptr;
    return static_cast<RenderParams*>(object_.get());
}

QemMgr* QemPicture::GetBkProject() { return static_cast<QemMgr*>(Held(kProject)); }

QemDb* QemPicture::GetDb() { return static_cast<QemDb*>(Held(kDb)); }

int QemPicture::EnsureObject()
{
    switch (Type) {
        case kImage:
            return GetImage() ? 1 : 0;
        case kMetafile:
            return GetMetafile() ? 1 : 0;
        case kPalette:
            return GetPalette() ? 1 : 0;
        case kProject:
            return GetBkProject() ? 1 : 0;
        case kDb:
            return GetDb() ? 1 : 0;
        case kPaletteSlave:
            return ResolvePaletteLink() ? 1 : 0;
        case kDb2:
            return ResolveDbLink() ? 1 : 0;
        default:
            return 0;
    }
}

void QemPicture::ReleaseObject()
{
    if (MemFixMode == 1) DeleteObject();
}

void QemPicture::DeleteObject()
{
    // Everything held is the picture's own (linked objects are never held),
    // so it goes whatever the type.
    object_.reset();
}

void QemPicture::DetachObject(int32_t type)
{
    DeleteObject();
    Type = type;
}

void QemPicture::Store(QemBase* object)
{
    DeleteObject();
    object_.reset(object);
}

void QemPicture::SetImage(QemBase* image, int mode)
{
    Store(image);
    if (mode != kContent) return;
    Type = kImage;
    if (!image) return;
    if (const CoordInfo* frame = FrameOf(image)) {
        CoordInfoRecord record;
        frame->GetRecord(record);
        SetRecord(record);
        auto* side = dynamic_cast<QemSideImage*>(image);
        if (side && !record.CornersFixed) ImageParam = side->GetSideImageRotation();
    }
    QemBase::SetTitle(image->GetTitle());
    if (auto* side = dynamic_cast<QemSideImage*>(image)) {
        COLORREF colour = 0;
        if (side->GetSideImageTransparent(&colour)) {
            Transparent = 1;
            TpColor = colour;
        }
        if (!side->GetSideImageHeader(BitmapInfoCache))
            std::memset(static_cast<void*>(&BitmapInfoCache), 0, sizeof BitmapInfoCache);
    }
}

void QemPicture::SetMetafile(QemMetafile* metafile, int mode)
{
    Store(metafile);
    if (mode != kContent) return;
    Type = kMetafile;
    if (!metafile) return;
    CoordInfoRecord record;
    metafile->GetRecord(record);
    SetRecord(record);
    QemBase::SetTitle(metafile->GetTitle());
}

void QemPicture::SetPalette(RenderParams* params, int mode)
{
    Store(params);
    if (mode != kContent) return;
    Type = kPalette;
    if (!params) return;
    CoordInfoRecord record;
    params->GetRecord(record);
    SetRecord(record);
    QemBase::SetTitle(params->GetTitle());
}

void QemPicture::FitViewRect()
{
    auto* project = static_cast<QemMgr*>(object_.get());
    if (!project || Type != kProject) return;
    if (ViewRect.width <= 0 || ViewRect.height <= 0) {
        double extent[5] = {};
        if (QemMgr::GetFullExtent(project, extent)) {
            ViewRect.cx = extent[0];
            ViewRect.cy = extent[1];
            ViewRect.width = extent[2];
            ViewRect.height = extent[3];
            ViewRect.angle = extent[4];
        }
    }
    QemMgr::RefreshLinks(project);
}

void QemPicture::SetBkProject(QemMgr* project, int mode)
{
    Store(project);
    if (mode == kContent) {
        Type = kProject;
        if (project) {
            // A project without layers leaves the picture's frame as it was.
            if (QemLayer* layer = project->GetCurLayer()) {
                CoordInfoRecord record;
                layer->GetRecord(record);
                SetRecord(record);
            }
            QemBase::SetTitle(project->GetTitle());
        }
    }
    FitViewRect();
}

void QemPicture::SetDb(QemDb* db, int mode)
{
    Store(db);
    if (mode == kContent) {
        Type = kDb;
        if (db) {
            QemBase::SetTitle(db->GetTitle());
            db->GetFont(Font);
        }
    }
}

// ---- linked objects ----

RenderParams* QemPicture::ResolvePaletteLink()
{
    if (Type != kPaletteSlave) return nullptr;
    if (PaletteLinkId != 0) {
        if (RenderParams* params = RenderParams::FromId(int32_t(PaletteLinkId))) {
            if (QemMgr* project = params->GetProject()) {
                const QString path = project->GetRenderParamsFolder()->GetObjectPath(params->GetId());
                if (!path.isEmpty()) PaletteLinkPath = QStringLiteral("\\\\") + project->GetTitle() + path;
            }
            return params;
        }
    }
    const qsizetype split = PaletteLinkPath.indexOf(u'\\', 2);
    if (PaletteLinkPath.size() < 3 || split < 0) return nullptr;
    const QString title = PaletteLinkPath.mid(2, split - 2);
    const QString inner = PaletteLinkPath.mid(split);
    RenderParams* found = nullptr;
    QemMgr* own = GetProject();
    if (own && own->GetTitle() == title) found = own->GetRenderParamsFolder()->FindByPath(inner);
    if (!found) {
        std::vector<QemMgr*> all;
        QemMgr::GetAllProjects(all);
        for (QemMgr* project : all) {
            if (project->GetTitle() != title) continue;
            found = project->GetRenderParamsFolder()->FindByPath(inner);
            if (found) break;
        }
    }
    if (found) PaletteLinkId = uint32_t(found->GetId());
    return found;
}

QemDb* QemPicture::ResolveDbLink()
{
    if (Type != kDb2) return nullptr;
    if (QemMgr* project = GetProject()) {
        if (QemDb* db = project->FindDb(DbLinkPath)) {
            db->LoadDeferred(0, nullptr);
            return db;
        }
    }
    std::vector<QemDb*> all;
    QemDb::GetAll(all);
    for (QemDb* db : all)
        if (db->GetTitle() == DbLinkPath) return db;
    for (QemDb* db : all) {
        if (auto* layer = dynamic_cast<QemLayer*>(db->GetParent())) {
            if (QemMgr* project = layer->GetProject()) {
                const QString path = project->GetLayerFolder()->GetObjectPath(layer->GetId());
                if (!path.isEmpty() && path + u'\\' + db->GetTitle() == DbLinkPath) return db;
            }
        }
        if (QemMgr* project = db->GetProject()) {
            const QString path = project->GetDbFolder()->GetObjectPath(db->GetId());
            if (!path.isEmpty() && path == DbLinkPath) return db;
        }
    }
    return nullptr;
}

// ---- QemBase behaviour ----

void QemPicture::SetProject(QemBase* project)
{
    QemBase::SetProject(project);
    if (IsObjectType(Type) && object_) object_->SetProject(project);
}

void QemPicture::SetId(int32_t id)
{
    if (id == GetId()) return;
    Registry().RemoveObject(GetId(), this);
    Registry().AddAs(id, this);
    QemBase::SetId(id);
}

QString QemPicture::GetPathName()
{
    if (object_) return IsObjectType(Type) ? object_->GetPathName() : QString();
    return QemBase::GetPathName();
}

QString QemPicture::GetOrgPathName() const
{
    if (object_) return IsObjectType(Type) || Type == kDb2 ? object_->GetOrgPathName() : QString();
    return QemBase::GetOrgPathName();
}

void QemPicture::SetPathName(const QString* path) { SetPathNameResult(path); }

int QemPicture::SetPathNameResult(const QString* path)
{
    QemBase::SetPathName(path);
    if (IsObjectType(Type) && object_) {
        object_->SetPathName(path);
        return 1;
    }
    return 0;
}

void QemPicture::SetTitle(const QString* title)
{
    QemBase::SetTitle(title);
    if (IsObjectType(Type) && object_) object_->SetTitle(title);
}

bool QemPicture::IsUntitled() const
{
    if (object_) return IsObjectType(Type) ? object_->IsUntitled() : false;
    if (Type == kScaleBar || Type == kCompass || Type == kDb2 || Type == kViewArea) return true;
    return QemBase::IsUntitled();
}

void QemPicture::SetUntitled(int flag)
{
    if (!object_ && (Type == kScaleBar || Type == kCompass || Type == kDb2 || Type == kViewArea)) return;
    QemBase::SetUntitled(flag);
    if (IsObjectType(Type) && object_) object_->SetUntitled(flag);
}

bool QemPicture::IsModified() const
{
    if (GetSuppressModified()) return false;
    if (!object_) return QemBase::IsModified();
    return IsObjectType(Type) ? object_->IsModified() : false;
}

void QemPicture::SetModified(bool flag)
{
    if (GetSuppressModified()) return;
    QemBase::SetModified(flag);
    if (!object_ || !IsObjectType(Type)) return;
    if (Type == kProject && !flag)
        object_->ClearModified();
    else
        object_->SetModified(flag);
}
