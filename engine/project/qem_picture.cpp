/*
 * Implements one background item of a project: an image, metafile, legend, nested project or table
 * that it owns, a link to a legend or table owned elsewhere, or something drawn from settings
 * alone. Type says which, and object_ holds the owned object, so the two have to agree. Objects
 * arrive by extension in LoadFile, on first use through Held and LoadObject, or inside the binary
 * or XML form, and Store destroys the previous one. In kContent mode the item also takes title and
 * frame from the new object, while an attach leaves its own settings alone. The binary form is a
 * fixed header with a table of section descriptors, written once to reserve room and again when
 * the offsets are known.
 */
#include "engine/project/qem_picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_record.h"
#include "engine/base/qem_scale_range.h"
#include "engine/base/qem_sections.h"
#include "engine/base/qem_id_registry.h"
#include "engine/base/qem_xml_records.h"
#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_metafile.h"
#include "engine/project/qem_mgr.h"
#include "engine/style/palette_window.h"
#include "engine/style/render_params.h"
#include "platform/core/crt_format.h"
#include "platform/gfx/gdi_types.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_sys.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// Built on the first call, so it is ready whenever the first picture is made. The constructor,
// SetId and the destructor keep it in step with the ids, and FromId looks pictures up in it.
QemIdRegistry<QemPicture>& Registry()
{
    static QemIdRegistry<QemPicture> registry;
    return registry;
}

// Profile section from which the constructor takes its defaults for a new picture.
const QString kSection = QStringLiteral("QemPicture");

int Setting(const char* key, int fallback)
{
    return ZuProfile::GetInt(kSection, QString::fromLatin1(key), fallback);
}

// The stock GUI font's description, written out: making the stock font
// itself needs a running desktop, which reading a project file must not.
LOGFONTW DefaultTableFont()
{
    LOGFONTW f;
    // A negative height asks GDI for the character height without internal leading. At 96 dots per
    // inch, 12 pixels are 12 * 72 / 96 = 9 points, the same conversion the XML form uses.
    f.lfHeight = -12;
    f.lfWeight = FW_NORMAL;
    f.lfCharSet = SHIFTJIS_CHARSET;
    f.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    const QString face = QStringLiteral("MS UI Gothic");
    for (qsizetype i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i)
        f.lfFaceName[i] = WCHAR(face[i].unicode());
    return f;
}

// Returns the extension in lower case with its dot, so "Base.QMP" gives ".qmp" and LoadFile can
// compare exactly. No dot, or a dot as the first character, gives an empty string.
QString ExtensionOf(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // The length counts the dot, so an extension of 256 characters or more is treated as none.
    if (dot <= 0 || path.size() - dot >= 256) return {};
    // A dot inside a folder name is no extension.
    if (path.indexOf(u'/', dot) >= 0 || path.indexOf(u'\\', dot) >= 0) return {};
    return path.mid(dot).toLower();
}

// The frame record of an object that has one.
const CoordInfo* FrameOf(const QemBase* object) { return dynamic_cast<const CoordInfo*>(object); }

}  // namespace

// The id has to come from the registry first, because the default title is built from it. The base
// setters are called directly, since the picture's own SetId would register it a second time.
QemPicture::QemPicture()
{
    QemBase::SetId(Registry().Add(this));
    QemBase::SetTitle(DefaultTitle(GetId()));
    Font = DefaultTableFont();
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
    // Half transparent, but without effect on its own: AlphaFlag decides whether Alpha counts, and
    // the XML writer puts out 255 while the flag is off.
    Alpha = Setting("Alpha", 128);
    ClearBackground = Setting("BkClearFlag", 0);
    // Comes after the title and defaults are set, so a fresh picture does not count as changed.
    QemBase::SetModified(false);
    constructed_ = true;
}

// The picture leaves the registry before its object is destroyed, so FromId cannot hand out one
// that is partly taken down.
QemPicture::~QemPicture()
{
    Registry().RemoveObject(GetId(), this);
    DeleteObject();
}

std::unique_ptr<QemBase> QemPicture::CreateObject() { return std::make_unique<QemPicture>(); }

QemPicture* QemPicture::FromId(int32_t id) { return Registry().Find(id); }

// Id 7 gives "BkPicture-7", or the Japanese word with the same number on a Japanese system.
QString QemPicture::DefaultTitle(int32_t id)
{
    return TextFormat(
        u"%s-%d", ZuSys::IsJapanese() ? QStringLiteral(u"背景ピクチャー") : QStringLiteral("BkPicture"), id);
}

// The types whose object the picture owns. Linked legends and tables are left out because they
// belong to someone else, and the forwarding setters use this test to avoid changing them.
bool QemPicture::IsObjectType(int32_t type)
{
    return type == kImage || type == kMetafile || type == kPalette || type == kProject || type == kDb;
}

// Setting the same order again returns early, so it is not recorded as an edit. The base
// SetModified is used so that the mark stays on the picture and is not passed to the held object.
void QemPicture::SetDrawOrder(int32_t order)
{
    if (order == DrawOrder) return;
    DrawOrder = order;
    QemBase::SetModified(true);
}

void QemPicture::SetScaleDisp(const ScaleDispControl& scale)
{
    // Compares bytes, not values: 0.0 and -0.0 count as different, and an identical NaN counts as
    // unchanged.
    if (std::memcmp(&scale, &ScaleDisp, sizeof scale) == 0) return;
    ScaleDisp = scale;
    QemBase::SetModified(true);
}

// Changes the type on a copy of the frame record and lets a temporary CoordInfo recalculate the
// dependent values before the result is set back. The type is stored in one byte, so only its low
// 8 bits survive.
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

// Legends, owned or linked, report 1 and scale bars 0 whatever is stored. For the other types the
// user's setting counts.
int QemPicture::IsSuspendRotation() const
{
    if (Type == kPalette || Type == kPaletteSlave) return 1;
    if (Type == kScaleBar) return 0;
    return SuspendRotation;
}

// ---- the held object ----

QemBase* QemPicture::Held(int32_t type)
{
    // A mismatch ends here, which is what lets GetMetafile, GetBkProject and GetDb cast the result
    // without a further check.
    if (Type != type) return nullptr;
    const QString path = QemBase::GetPathName();
    if (!object_ && !path.isEmpty()) {
        // Every paint asks again: an address that just failed (a ship out of
        // reach of the network) is not asked again at once, or each repaint
        // would wait for the network.
        const auto now = std::chrono::steady_clock::now();
        // The hold applies to the same path alone. Giving the picture another address leads to an
        // attempt at once, even inside the waiting time.
        if (path == failedAddress_ && now - failedAt_ < kFetchRetryAfter) return nullptr;
        // Attach mode brings back just the data. Title, frame and colours may have been edited or
        // read from the project since, and a content load would overwrite them.
        if (!LoadObject(path, kAttach)) {
            // Failures of local paths are not remembered, so a file that appears later is picked
            // up on the next call.
            if (IsInternetAddress(path)) {
                failedAddress_ = path;
                failedAt_ = now;
            }
            return nullptr;
        }
        // A success forgets the old failure, so if ReleaseObject drops the object the next request
        // loads it again without waiting.
        failedAddress_.clear();
    }
    return object_.get();
}

// Loads an object of the kind Type already names and returns 1 once it is attached. Every failure
// returns before a setter is reached, at least for the kinds built here, so the object held until
// then survives it.
int QemPicture::LoadObject(const QString& path, int mode)
{
    if (Type == kImage) {
        // Images come back the way they first came: from the network
        // source, an address or a file.
        QemMgr* project = GetProject();
        // A stored path is looked for beside the loaded project. Network addresses, and pictures
        // without a loaded project, use the path as it stands. Both forms are passed on below.
        const QString located = project && !project->GetLoadedPath().isEmpty() && !IsInternetAddress(path)
                                    ? ZuPath::LocateFile(path, project->GetLoadedPath())
                                    : path;
        int code = 0;
        return LoadImageFile(path, located, ExtensionOf(path), &code, nullptr, mode);
    }
    std::unique_ptr<QemBase> made;
    switch (Type) {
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
        // Links and items drawn from settings have no file of their own to load.
        default:
            return 0;
    }
    if (!made) return 0;
    int code = 0;
    if (!made->Load(path, &code, nullptr)) return 0;
    // Cleared before the object is attached, because IsModified answers with the held object's
    // flag and loading is not an edit.
    made->SetModified(false);
    // From here until the setter's Store takes it, no smart pointer owns the object, so nothing
    // that can return early belongs in between.
    QemBase* object = made.release();
    switch (Type) {
        case kMetafile:
            SetMetafile(static_cast<QemMetafile*>(object), mode);
            break;
        case kPalette:
            SetPalette(static_cast<RenderParams*>(object), mode);
            break;
        case kProject:
            SetBkProject(static_cast<QemMgr*>(object), mode);
            break;
        // Can only be kDb, since the first switch has already returned for the remaining types.
        default:
            SetDb(static_cast<QemDb*>(object), mode);
            break;
    }
    return 1;
}

// Loads the image if needed and then synchronises both ways on every call: the picture's rotation
// and frame go into the image, and the bitmap header and draw flag come back. The cached header is
// zeroed first, so a failed load leaves no description of an earlier image.
QemBase* QemPicture::GetImage()
{
    std::memset(static_cast<void*>(&BitmapInfoCache), 0, sizeof BitmapInfoCache);
    QemBase* image = Held(kImage);
    if (!image) return nullptr;
    // The image class is made by name through the class registry and known here just as a QemBase,
    // so its image and frame interfaces are asked for by dynamic_cast and may be absent.
    auto* side = dynamic_cast<QemSideImage*>(image);
    if (side) side->SetSideImageRotation(ImageParam);
    if (auto* frame = dynamic_cast<CoordInfo*>(image)) {
        CoordInfoRecord record;
        GetRecord(record);
        frame->SetRecord(record);
    }
    // A failed call may have filled part of the header, so it is zeroed again.
    if (side && !side->GetSideImageHeader(BitmapInfoCache))
        std::memset(static_cast<void*>(&BitmapInfoCache), 0, sizeof BitmapInfoCache);
    if (side) ImageDrawFlag = side->GetDrawFlag();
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

// Brings the content into memory for any type that has some, and reports whether it is there.
// Owned types load from their path, links are looked up, and items drawn from settings give 0.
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

// With MemFixMode 1 the object is given up here, and the next getter loads it again from the
// stored path if there is one. Other values keep it in memory.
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

// Despite its name this destroys the object and does not hand it back. The picture is then an
// empty one of the given type.
void QemPicture::DetachObject(int32_t type)
{
    DeleteObject();
    Type = type;
}

// Takes ownership of the raw pointer, and null just empties the picture. The object passed must
// not be the one already held, because that one is destroyed first.
void QemPicture::Store(QemBase* object)
{
    DeleteObject();
    object_.reset(object);
}

// Takes an object read from inside the picture's own record. Type was set from the header, and
// title and frame are left alone because the record carries them itself.
void QemPicture::AdoptRead(std::unique_ptr<QemBase> object)
{
    object->SetModified(false);
    Store(object.release());
    if (Type == kProject) {
        // An empty rectangle makes FitViewRect choose the project's full extent. If the record has
        // a stored view, ReadSections puts it over this afterwards.
        ViewRect = {};
        FitViewRect();
    } else if (Type == kDb) {
        auto* db = static_cast<QemDb*>(object_.get());
        // The table gets its project before Refresh derives its settings. The font taken from it
        // is a starting value that the stored table style replaces when present.
        db->SetProject(GetProjectObject());
        db->Refresh(0xFFFF);
        db->GetFont(Font);
    }
}

// Takes ownership of the image. In kContent mode the picture becomes an image picture and copies
// title, frame, rotation and transparent colour from it. In attach mode only the object and
// nothing else is exchanged.
void QemPicture::SetImage(QemBase* image, int mode)
{
    // Copies of the previous content must not be drawn for a new one.
    if (mode == kContent) SubImages.Clear();
    Store(image);
    if (mode != kContent) return;
    Type = kImage;
    if (!image) return;
    // An image without a frame record leaves the picture where it was.
    if (const CoordInfo* frame = FrameOf(image)) {
        CoordInfoRecord record;
        frame->GetRecord(record);
        SetRecord(record);
        auto* side = dynamic_cast<QemSideImage*>(image);
        // With fixed corners the image's own rotation is not taken over, and ImageParam keeps its
        // value.
        if (side && !record.CornersFixed) ImageParam = side->GetSideImageRotation();
    }
    QemBase::SetTitle(image->GetTitle());
    if (auto* side = dynamic_cast<QemSideImage*>(image)) {
        COLORREF colour = 0;
        // This can switch transparency on but not off: an image without a transparent colour
        // leaves the picture's setting as it is.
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
    // An attach ends here. In content mode a null metafile still changes the type, leaving an
    // empty metafile picture.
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
    // Attach mode leaves the title and frame alone, while content mode, which GetPalette uses,
    // goes on to copy them from the legend.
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
    // A rectangle with a positive size is a chosen view and is kept. Otherwise the full extent is
    // used, returned as centre x, centre y, width, height and angle. If there is no extent, the
    // rectangle stays as it was.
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
    // Runs whether or not the rectangle changed, because the project may have just been attached.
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
    // Needed in both modes. After an attach the saved view normally has a size and is kept, so
    // reloading does not reset what the user sees.
    FitViewRect();
}

void QemPicture::SetDb(QemDb* db, int mode)
{
    Store(db);
    // An attach keeps the picture's title and font, which may differ from the table's own.
    if (mode == kContent) {
        Type = kDb;
        if (db) {
            QemBase::SetTitle(db->GetTitle());
            db->GetFont(Font);
        }
    }
    // The table's derived settings, as drawing it needs them.
    if (db) db->Refresh(0xFFFF);
}

// ---- linked objects ----

RenderParams* QemPicture::ResolvePaletteLink()
{
    // Finds the legend a linked picture shows, by id if possible and otherwise by path. The result
    // belongs to its project, so it is returned without being stored in object_.
    if (Type != kPaletteSlave) return nullptr;
    // The id still finds the legend after a rename, and the path is then rebuilt from the current
    // project title and folder position. WriteBinary saves the path and not the id, so a picture
    // just read starts with the path.
    if (PaletteLinkId != 0) {
        if (RenderParams* params = RenderParams::FromId(int32_t(PaletteLinkId))) {
            if (QemMgr* project = params->GetProject()) {
                const QString path = project->GetRenderParamsFolder()->GetObjectPath(params->GetId());
                if (!path.isEmpty()) PaletteLinkPath = QStringLiteral("\\\\") + project->GetTitle() + path;
            }
            return params;
        }
    }
    // The path is two backslashes, the project title, then the place in its legend folder. For
    // \\Harbour\Depth\Day the search from index 2 stops at 9, so the title is "Harbour" and the
    // inner path is \Depth\Day with its leading backslash.
    const qsizetype split = PaletteLinkPath.indexOf(u'\\', 2);
    if (PaletteLinkPath.size() < 3 || split < 0) return nullptr;
    const QString title = PaletteLinkPath.mid(2, split - 2);
    const QString inner = PaletteLinkPath.mid(split);
    RenderParams* found = nullptr;
    // Several open projects can have the same title, so the picture's own project is asked first.
    QemMgr* own = GetProject();
    if (own && own->GetTitle() == title) found = own->GetRenderParamsFolder()->FindByPath(inner);
    if (!found) {
        std::vector<QemMgr*> all;
        QemMgr::GetAllProjects(all);
        for (QemMgr* project : all) {
            // A project with the right title but without the legend does not end the search, since
            // another may share that title.
            if (project->GetTitle() != title) continue;
            found = project->GetRenderParamsFolder()->FindByPath(inner);
            if (found) break;
        }
    }
    // Remembering the id lets the next call take the direct way above.
    if (found) PaletteLinkId = uint32_t(found->GetId());
    return found;
}

QemDb* QemPicture::ResolveDbLink()
{
    // Finds the linked table by the text in DbLinkPath: first in the picture's own project, then
    // by title among all tables, then by folder path. The title pass finishes before the path pass
    // begins, so a matching title wins over a matching path.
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
        // A table that belongs to a layer is addressed by the layer's path and its own title. A
        // layer at \Survey with a table "Depths" matches \Survey\Depths.
        if (auto* layer = dynamic_cast<QemLayer*>(db->GetParent())) {
            if (QemMgr* project = layer->GetProject()) {
                const QString path = project->GetLayerFolder()->GetObjectPath(layer->GetId());
                if (!path.isEmpty() && path + u'\\' + db->GetTitle() == DbLinkPath) return db;
            }
        }
        // The same table is also tried by its place in the project's table folder. An empty path
        // means it is not in that folder and cannot match.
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
    // The held object has to follow its picture to the new project. With nothing held there is
    // nothing to tell, and AdoptRead and the loaders deal with later objects.
    if (IsObjectType(Type) && object_) object_->SetProject(project);
}

void QemPicture::SetId(int32_t id)
{
    if (id == GetId()) return;
    // The old entry has to go while GetId still returns the old id, so the base is updated last.
    Registry().RemoveObject(GetId(), this);
    Registry().AddAs(id, this);
    QemBase::SetId(id);
}

QString QemPicture::GetPathName()
{
    // While an object is held, its path is the answer. An object stored inside the project has
    // none, and WriteBinary relies on that empty result to decide that the data must be written
    // into the record.
    if (object_) return IsObjectType(Type) ? object_->GetPathName() : QString();
    return QemBase::GetPathName();
}

QString QemPicture::GetOrgPathName() const
{
    if (object_) return IsObjectType(Type) || Type == kDb2 ? object_->GetOrgPathName() : QString();
    return QemBase::GetOrgPathName();
}

void QemPicture::SetPathName(const QString* path) { SetPathNameResult(path); }

// The base keeps its own copy of the path so that Held can load the object again after it was
// dropped. Returns 1 when a held object took the path too, otherwise 0.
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
    // The held object gets the same title, since that is what it would give back if it were saved
    // or listed by itself.
    if (IsObjectType(Type) && object_) object_->SetTitle(title);
}

bool QemPicture::IsUntitled() const
{
    if (object_) return IsObjectType(Type) ? object_->IsUntitled() : false;
    // These are drawn from settings or linked, with no file of their own, so they count as
    // untitled whatever the flag says. SetUntitled ignores the flag for the same types.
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
    // Suppression comes first, here and in SetModified. After that a held object of an owned type
    // answers for the picture, and the picture's own flag counts when nothing is held.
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

// ---- binary form ----

namespace {

constexpr int kDescriptors = 16;
// The descriptor table runs from here to TransparentEx at 1140. That leaves 384 bytes for 16
// descriptors, 24 bytes each, so the table cannot grow without moving that field.
constexpr int kDescAt = 756;
// This and the two block sizes below are also written as the first four bytes of their blocks, and
// ReadFixed refuses a block whose stored size differs.
constexpr int kTableStyleSize = 204;
constexpr int kViewRectSize = 312;
constexpr int kViewAreaSize = 144;
constexpr int kCodeWriteError = 103;
// Set when the header is not the current form, just before the older readers are tried.
constexpr int kCodeOtherForm = 1002;

// Stores the bit pattern, so every value, including -0.0 and NaN, comes back exactly as it was.
void PutF64(uint8_t* p, double v) { QemBytes::PutU64(p, std::bit_cast<uint64_t>(v)); }
double GetF64(const uint8_t* p) { return std::bit_cast<double>(QemBytes::GetU64(p)); }
void PutF32(uint8_t* p, float v) { QemBytes::PutU32(p, std::bit_cast<uint32_t>(v)); }
float GetF32(const uint8_t* p) { return std::bit_cast<float>(QemBytes::GetU32(p)); }

// Five doubles take 40 bytes. Placed at 16 in the view area block, they end at 56, where the scale
// begins.
void StoreRotRect(uint8_t* p, const ZuRotRect& r)
{
    const double v[5] = {r.cx, r.cy, r.width, r.height, r.angle};
    for (int i = 0; i < 5; ++i) PutF64(p + 8 * i, v[i]);
}

ZuRotRect RotRectAt(const uint8_t* p)
{
    ZuRotRect r;
    r.cx = GetF64(p);
    r.cy = GetF64(p + 8);
    r.width = GetF64(p + 16);
    r.height = GetF64(p + 24);
    r.angle = GetF64(p + 32);
    return r;
}

// The layout is 20 bytes of integers, 8 single bytes and 32 UTF-16 units, 92 bytes in all. In the
// table style it starts at 16 and ends at 108, where the text colour follows. FontAt has to use
// the same offsets.
void StoreFont(uint8_t* p, const LOGFONTW& f)
{
    const int32_t head[5] = {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight};
    for (int i = 0; i < 5; ++i) QemBytes::PutI32(p + 4 * i, head[i]);
    const uint8_t bytes[8] = {f.lfItalic,       f.lfUnderline,     f.lfStrikeOut, f.lfCharSet,
                              f.lfOutPrecision, f.lfClipPrecision, f.lfQuality,   f.lfPitchAndFamily};
    std::memcpy(p + 20, bytes, 8);
    for (int i = 0; i < LF_FACESIZE; ++i) QemBytes::PutU16(p + 28 + 2 * i, uint16_t(f.lfFaceName[i]));
}

LOGFONTW FontAt(const uint8_t* p)
{
    LOGFONTW f;
    f.lfHeight = QemBytes::GetI32(p);
    f.lfWidth = QemBytes::GetI32(p + 4);
    f.lfEscapement = QemBytes::GetI32(p + 8);
    f.lfOrientation = QemBytes::GetI32(p + 12);
    f.lfWeight = QemBytes::GetI32(p + 16);
    f.lfItalic = p[20];
    f.lfUnderline = p[21];
    f.lfStrikeOut = p[22];
    f.lfCharSet = p[23];
    f.lfOutPrecision = p[24];
    f.lfClipPrecision = p[25];
    f.lfQuality = p[26];
    f.lfPitchAndFamily = p[27];
    for (int i = 0; i < LF_FACESIZE; ++i) f.lfFaceName[i] = WCHAR(QemBytes::GetU16(p + 28 + 2 * i));
    // A stored name may fill all 32 units without a terminator, while WriteXml reads the face name
    // up to a zero.
    f.lfFaceName[LF_FACESIZE - 1] = 0;
    return f;
}

// Section offsets count from the start of the picture's record and not of the file, so the record
// can lie anywhere inside a project.
int64_t Rel(CFile* file, uint64_t start) { return int64_t(file->GetPosition()) - int64_t(start); }

// A fixed block read at a descriptor's offset: false when it is not there
// whole or its size field is another.
bool ReadFixed(CFile* file, uint64_t start, const QemSectionDesc& d, uint8_t* out, int size)
{
    // An absent section has a zero descriptor. Offset 0 cannot be valid either, because the header
    // is there.
    if (d.count <= 0 || d.offset <= 0) return false;
    const uint64_t at = start + uint64_t(d.offset);
    if (at >= file->GetLength() || file->Seek(int64_t(at), CFile::begin) == CFile::kSeekFailed) return false;
    // The buffer may already be filled when this fails, so callers may use it just after a true
    // result.
    return file->Read(out, unsigned(size)) == unsigned(size) && QemBytes::GetI32(out) == size;
}

}  // namespace

// Writes the header, then the sections one after another, then the header again with their offsets
// filled in. An object with a path is saved as that path, and one without is written into the
// record. Returns 1, or 0 with code 103 when something throws.
int QemPicture::WriteBinary(CFile* file, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    try {
        // Zero filled, so header bytes that are not assigned below are written as zeros and not as
        // leftovers.
        std::vector<uint8_t> head(kHeaderSize, 0);
        uint8_t* h = head.data();
        QemBytes::PutI32(h, kHeaderSize);
        // Seven integers fill bytes 4 to 31, right up to the image colour at 32. ReadCurrent reads
        // them in the same order.
        const int32_t ints[7] = {Type,        Level,           DrawOrder,      Status,
                                 Transparent, SuspendRotation, ClearBackground};
        for (int i = 0; i < 7; ++i) QemBytes::PutI32(h + 4 + 4 * i, ints[i]);
        QemBytes::PutU32(h + 32, ImageColor);
        QemBytes::PutU32(h + 36, TpColor);
        PutF64(h + 40, ImageParam);
        QemBytes::PutI32(h + 48, BitMask.BitMask);
        QemBytes::PutI32(h + 52, AlphaFlag);
        QemBytes::PutI32(h + 56, Alpha);
        // These three get one byte each, so values above 255 lose their upper bits.
        h[60] = uint8_t(NoGDIPlus);
        h[61] = uint8_t(MemFixMode);
        h[62] = uint8_t(LegendOptions);
        CoordInfoRecord frame;
        GetRecord(frame);
        frame.Store(h + 64);
        QemBytes::PutI32(h + 1140, TransparentEx);
        const uint64_t start = file->GetPosition();
        // Reserves the room for the header. Its descriptors are still empty at this point, because
        // no section has been placed yet.
        file->Write(h, kHeaderSize);
        // A section that is not written keeps a zero descriptor, which the reader's count, offset
        // and length tests take as absent. Entries 7 and 12 to 15 are always left so.
        std::array<QemSectionDesc, kDescriptors> d{};
        const QString title = GetTitle();
        WriteStringSection(file, d[0], &title, start, 0);
        const QString path = GetPathName();
        if (!path.isEmpty()) {
            WriteStringSection(file, d[1], &path, start, 0);
            // The window is saved next to the path, and ReadSections lays it over the one that
            // comes from the legend's file.
            if (Type == kPalette && object_) {
                PaletteWindow window;
                if (static_cast<RenderParams*>(object_.get())->GetPaletteWindow(window)) {
                    uint8_t block[PaletteWindow::kSize] = {};
                    QemWrite(kPaletteWindowLayout, window, block);
                    WriteSection(file, d[3], block, PaletteWindow::kSize, 1, start, 0);
                }
            }
            // The held object keeps its data in its own file.
            SetModified(false);
        } else if (object_ && IsObjectType(Type)) {
            // Here the count carries the object type and is not a number of elements. The reader
            // goes by offset and length, and takes the type from the header.
            d[2].count = Type;
            const int64_t at = Rel(file, start);
            int inner = 0;
            // The exception ends in the handler below, so a failed inner object makes the whole
            // write fail with 103, and its own code is not passed on.
            if (!object_->WriteBinary(file, &inner, progress))
                throw CFileException(CFileException::genericException, -1);
            d[2].offset = at;
            d[2].length = Rel(file, start) - at;
        }
        // A linked table has its style saved as well, because font and colours belong to the
        // picture and not to the table it points to.
        if (Type == kDb || Type == kDb2) {
            uint8_t b[kTableStyleSize] = {};
            QemBytes::PutI32(b, kTableStyleSize);
            StoreFont(b + 16, Font);
            QemBytes::PutU32(b + 108, TextColor);
            QemBytes::PutU32(b + 112, FrameColor);
            PutF32(b + 116, FrameWidth);
            QemBytes::PutU32(b + 120, LineColor);
            PutF32(b + 124, LineWidth);
            QemBytes::PutU32(b + 128, FillColor);
            const int32_t flags[6] = {SizeFix, Frame, Line, Fill, FieldName, SelectedRec};
            // One byte each at 132 to 137. The order of this list is the file layout, so it must
            // match the reader.
            for (int i = 0; i < 6; ++i) b[132 + i] = uint8_t(flags[i]);
            WriteSection(file, d[4], b, kTableStyleSize, 1, start, 0);
        }
        if (Type == kProject) {
            uint8_t b[kViewRectSize] = {};
            QemBytes::PutI32(b, kViewRectSize);
            StoreRotRect(b + 16, ViewRect);
            WriteSection(file, d[5], b, kViewRectSize, 1, start, 0);
        }
        if (Type == kViewArea) {
            uint8_t b[kViewAreaSize] = {};
            QemBytes::PutI32(b, kViewAreaSize);
            QemBytes::PutI32(b + 4, ViewAreaReserved);
            QemBytes::PutI32(b + 8, ViewAreaMode);
            StoreRotRect(b + 16, ViewAreaRect);
            PutF64(b + 56, ViewAreaScale);
            // The name is written ahead of the block, because the block holds the name's
            // descriptor at 64 and its offset has to be known by then.
            QemSectionDesc16 name;
            WriteStringSection16(file, name, &ViewAreaName, start, 0);
            name.Store(b + 64);
            WriteSection(file, d[9], b, kViewAreaSize, 1, start, 0);
        }
        // The mask block writes itself, so its length is measured from the file position
        // afterwards.
        d[6].count = 1;
        d[6].offset = Rel(file, start);
        BitMask.WriteBlock(file);
        d[6].length = Rel(file, start) - d[6].offset;
        uint8_t scale[12];
        QemBytes::PutI32(scale, ScaleDisp.Ctrl);
        PutF32(scale + 4, ScaleDisp.MinDenomi);
        PutF32(scale + 8, ScaleDisp.MaxDenomi);
        WriteSection(file, d[8], scale, 12, 1, start, 0);
        WriteStringSection(file, d[10], &DbLinkPath, start, 0);
        if (Type == kPaletteSlave) {
            // Called for its side effect: it brings PaletteLinkPath up to date with renamed
            // projects or folders before the path is saved.
            ResolvePaletteLink();
            WriteStringSection(file, d[11], &PaletteLinkPath, start, 0);
        }
        for (int i = 0; i < kDescriptors; ++i) d[size_t(i)].Store(h + kDescAt + QemSectionDesc::kSize * i);
        // The descriptors are complete now, so the header replaces the one written at the start.
        WriteBack(file, start, h, kHeaderSize);
    } catch (...) {
        // Whatever was written before the failure stays in the file, so the caller has to discard
        // the output.
        QemSetCode(code, kCodeWriteError);
        return 0;
    }
    QemSetCode(code, 0);
    return 1;
}

int QemPicture::ReadBinary(CFile* file, int* code, ZuProgress* progress)
{
    // The file's own path is the base against which a relative path in the record is resolved.
    return ReadBody(file, code, progress, file ? file->GetFilePath() : QString());
}

int QemPicture::ReadBody(CFile* file, int* code, ZuProgress* progress, const QString& basePath)
{
    return ReadCurrent(file, code, progress, basePath, false);
}

// Reads the header and settings but loads no object and leaves the stored path unresolved.
int QemPicture::ReadInfo(CFile* file) { return ReadCurrent(file, nullptr, nullptr, QString(), true); }

int QemPicture::ReadCurrent(CFile* file, int* code, ZuProgress* progress, const QString& basePath, bool info)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    std::vector<uint8_t> head(kHeaderSize, 0);
    const uint8_t* h = head.data();
    // The first four bytes hold the header size, which is how the current form is told from the
    // older ones.
    if (file->Read(head.data(), kHeaderSize) != unsigned(kHeaderSize) || QemBytes::GetI32(h) != kHeaderSize) {
        QemSetCode(code, kCodeOtherForm);
        // The older readers have to see the record from its first byte.
        file->Seek(int64_t(start), CFile::begin);
        // The older forms have no header-only reading: they are read whole.
        return info ? ReadOlder(file, nullptr, nullptr, file->GetFilePath())
                    : ReadOlder(file, code, progress, basePath);
    }
    if (info) SetKeyPairInt(QStringLiteral("@ReadInfo"), 1);
    Type = QemBytes::GetI32(h + 4);
    Level = QemBytes::GetI32(h + 8);
    DrawOrder = QemBytes::GetI32(h + 12);
    Status = QemBytes::GetI32(h + 16);
    Transparent = QemBytes::GetI32(h + 20);
    SuspendRotation = QemBytes::GetI32(h + 24);
    ClearBackground = QemBytes::GetI32(h + 28);
    ImageColor = QemBytes::GetU32(h + 32);
    TpColor = QemBytes::GetU32(h + 36);
    // A first value from the header. If the record has a mask block, ReadSections reads it over
    // this one.
    BitMask.Init(uint8_t(QemBytes::GetI32(h + 48) & 0xFF));
    AlphaFlag = QemBytes::GetI32(h + 52);
    Alpha = QemBytes::GetI32(h + 56);
    NoGDIPlus = h[60];
    MemFixMode = h[61];
    LegendOptions = h[62];
    TransparentEx = QemBytes::GetI32(h + 1140);
    std::array<QemSectionDesc, kDescriptors> d{};
    for (int i = 0; i < kDescriptors; ++i)
        d[size_t(i)] = QemSectionDesc::Load(h + kDescAt + QemSectionDesc::kSize * i);

    bool held = false;
    if (!ReadSections(file, code, progress, basePath, start, d.data(), info, held)) return 0;
    uint8_t area[kViewAreaSize];
    if (ReadFixed(file, start, d[9], area, kViewAreaSize)) {
        ViewAreaReserved = QemBytes::GetI32(area + 4);
        ViewAreaMode = QemBytes::GetI32(area + 8);
        ViewAreaRect = RotRectAt(area + 16);
        ViewAreaScale = GetF64(area + 56);
        ReadStringSection16Ex(file, QemSectionDesc16::Load(area + 64), ViewAreaName, start, 0);
    }
    // Cleared first, so a picture that is read again does not keep a link the new record lacks.
    DbLinkPath.clear();
    ReadStringSection(file, d[10], DbLinkPath, start, 0);
    // A stored legend link decides the type on its own, whatever the header said.
    if (d[11].length > 0) {
        ReadStringSection(file, d[11], PaletteLinkPath, start, 0);
        Type = kPaletteSlave;
    }
    // Set after the sections on purpose: a legend loaded there brings the frame from its own file,
    // and the one saved with the picture has to win.
    ImageParam = GetF64(h + 40);
    CoordInfoRecord frame;
    frame.Load(h + 64);
    SetCoordRecord(frame);
    // These types have no object, so one left from earlier content of this picture is dropped.
    if (Type == kScaleBar || Type == kCompass || Type == kViewArea) DetachObject(Type);
    QemBase::SetModified(false);
    StoredVersion = 700;
    if (info) return 1;
    const bool drawnFromSettings =
        Type == kScaleBar || Type == kCompass || Type == kViewArea || Type == kDb2 || Type == kPaletteSlave;
    // A record must offer something to draw: a path, an object already read, or a type that needs
    // neither. A path alone is enough even if the file is missing now, because Held tries it
    // later.
    if (QemBase::GetPathName().isEmpty() && !held && !drawnFromSettings) return 0;
    QemSetCode(code, 0);
    return 1;
}

// Reads the sections the descriptors point to. The object comes before the table style and view
// rectangle, since adopting it sets defaults that the stored values then replace. held reports
// whether an object is in memory afterwards.
bool QemPicture::ReadSections(CFile* file, int* code, ZuProgress* progress, const QString& basePath,
                              uint64_t start, const QemSectionDesc* d, bool info, bool& held)
{
    held = false;
    QString title;
    if (ReadStringSection(file, d[0], title, start, 0)) QemBase::SetTitle(&title);
    if (d[1].count > 0) {
        QString path;
        ReadStringSection(file, d[1], path, start, 0);
        if (!info && !basePath.isEmpty() && !IsInternetAddress(path))
            path = ZuPath::LocateFile(path, basePath);
        QemBase::SetPathName(&path);
        // A legend is loaded at once and a failure fails the picture. Other types with a path wait
        // until they are first asked for.
        if (!info && Type == kPalette) {
            QByteArray probe;
            // The bytes in probe are not used. The read checks that the path is a regular file of
            // acceptable size before the legend opens it.
            if (!QemReadRegularFile(path, QemMetafile::kMaxFileBytes, probe) || !LoadObject(path, kContent)) {
                QemSetCode(code, kQemIoCannotRead);
                return false;
            }
            uint8_t block[PaletteWindow::kSize];
            if (ReadSection(file, d[3], block, PaletteWindow::kSize, 1, start, 0) &&
                QemBytes::GetI32(block) == PaletteWindow::kSize) {
                PaletteWindow window;
                QemRead(kPaletteWindowLayout, block, window);
                static_cast<RenderParams*>(object_.get())->SetPaletteWindow(window);
            }
            held = true;
        }
    }
    // A stored object is skipped when only information is wanted, and also for types that do not
    // own one.
    if (!info && d[2].length > 0 && d[2].offset > 0 && IsObjectType(Type)) {
        const uint64_t at = start + uint64_t(d[2].offset);
        // The offset comes from the file, so it is checked against the file's length before the
        // seek.
        if (at >= file->GetLength() || file->Seek(int64_t(at), CFile::begin) == CFile::kSeekFailed)
            return false;
        std::unique_ptr<QemBase> object;
        switch (Type) {
            case kImage:
                object = QemClassRegistry::Create(QStringLiteral("QemImage"));
                break;
            case kMetafile:
                object = std::make_unique<QemMetafile>();
                break;
            case kPalette:
                object = std::make_unique<RenderParams>();
                break;
            case kProject:
                object = std::make_unique<QemMgr>(1);
                break;
            default:
                object = std::make_unique<QemDb>();
                break;
        }
        // An object that reads only in part is destroyed here and the picture's previous one
        // stays.
        if (!object || !object->ReadBinary(file, code, progress)) return false;
        AdoptRead(std::move(object));
        held = true;
    }
    uint8_t table[kTableStyleSize];
    if (ReadFixed(file, start, d[4], table, kTableStyleSize)) {
        Font = FontAt(table + 16);
        TextColor = QemBytes::GetU32(table + 108);
        FrameColor = QemBytes::GetU32(table + 112);
        FrameWidth = GetF32(table + 116);
        LineColor = QemBytes::GetU32(table + 120);
        LineWidth = GetF32(table + 124);
        FillColor = QemBytes::GetU32(table + 128);
        SizeFix = table[132];
        Frame = table[133];
        Line = table[134];
        Fill = table[135];
        FieldName = table[136];
        SelectedRec = table[137];
    }
    uint8_t view[kViewRectSize];
    // Without a valid block the rectangle keeps the full extent that AdoptRead chose.
    if (ReadFixed(file, start, d[5], view, kViewRectSize)) ViewRect = RotRectAt(view + 16);
    if (d[6].count > 0 && d[6].offset > 0 && start + uint64_t(d[6].offset) < file->GetLength() &&
        file->Seek(int64_t(start + uint64_t(d[6].offset)), CFile::begin) != CFile::kSeekFailed)
        BitMask.ReadBlock(file, d[6].length);
    uint8_t scale[12];
    // Twelve bytes: the control value, then the smallest and largest scale denominators as 4-byte
    // floats.
    if (d[8].length > 0 && ReadSection(file, d[8], scale, 12, 1, start, 0)) {
        ScaleDisp.Ctrl = QemBytes::GetI32(scale);
        ScaleDisp.MinDenomi = GetF32(scale + 4);
        ScaleDisp.MaxDenomi = GetF32(scale + 8);
    }
    return true;
}

// ---- files by extension ----

int QemPicture::Load(const QString& path, int* code, ZuProgress* progress)
{
    return LoadFile(path, code, progress, kContent);
}

// Chooses the class by extension, tries the local file and then the project's network source.
// Other extensions, and known ones that neither way delivers, go to the image loader. mode is
// passed to the setter, so a content load also takes title and frame.
int QemPicture::LoadFile(const QString& path, int* code, ZuProgress* progress, int mode)
{
    const QString extension = ExtensionOf(path);
    QemMgr* project = GetProject();
    const QString located = project && !project->GetLoadedPath().isEmpty() && !IsInternetAddress(path)
                                ? ZuPath::LocateFile(path, project->GetLoadedPath())
                                : path;
    std::unique_ptr<QemBase> object;
    int32_t type = kImage;
    if (extension == QLatin1String(".qmp")) {
        object = std::make_unique<RenderParams>();
        type = kPalette;
    } else if (extension == QLatin1String(".emf") || extension == QLatin1String(".wmf")) {
        object = std::make_unique<QemMetafile>();
        type = kMetafile;
    } else if (extension == QLatin1String(".qem")) {
        object = std::make_unique<QemMgr>(1);
        type = kProject;
    } else if (extension == QLatin1String(".ndv")) {
        object = std::make_unique<QemDb>();
        type = kDb;
    }
    // Takes ownership of made. The setters end in Store, so callers release their pointer straight
    // into this.
    auto attach = [&](QemBase* made, int32_t kind) {
        made->SetModified(false);
        switch (kind) {
            case kPalette:
                SetPalette(static_cast<RenderParams*>(made), mode);
                break;
            case kMetafile:
                SetMetafile(static_cast<QemMetafile*>(made), mode);
                break;
            case kProject:
                SetBkProject(static_cast<QemMgr*>(made), mode);
                break;
            case kDb:
                SetDb(static_cast<QemDb*>(made), mode);
                break;
            default:
                SetImage(made, mode);
                break;
        }
        return 1;
    };
    QByteArray probe;
    if (object) {
        // Only regular files: a device or a pipe would never end.
        if (QemReadRegularFile(located, QemMetafile::kMaxFileBytes, probe) &&
            object->Load(located, code, progress))
            return attach(object.release(), type);
        // Asks for the path as it was given, since the located one refers to the local disk.
        if (project && project->HasNetSource()) {
            std::unique_ptr<CFile> in(project->OpenNetFile(&path, type == kPalette ? 0 : 1, nullptr));
            if (in) {
                // A new object is used because the failed local load may have left the first one
                // partly filled.
                auto fresh = type == kPalette    ? std::unique_ptr<QemBase>(std::make_unique<RenderParams>())
                             : type == kMetafile ? std::unique_ptr<QemBase>(std::make_unique<QemMetafile>())
                             : type == kProject  ? std::unique_ptr<QemBase>(std::make_unique<QemMgr>(1))
                                                 : std::unique_ptr<QemBase>(std::make_unique<QemDb>());
                in->SeekToBegin();
                // Once something was fetched, its failure is final and the image loader is not
                // tried.
                if (!fresh->ReadBinary(in.get(), code, nullptr)) return 0;
                return attach(fresh.release(), type);
            }
        }
    }
    return LoadImageFile(path, located, extension, code, progress, mode);
}

int QemPicture::SaveAs(const QString& path, int* code, ZuProgress* progress)
{
    // Saving does not load: a picture whose object is not in memory gives 0, so EnsureObject has
    // to come first.
    if (!object_) return 0;
    switch (Type) {
        case kImage: {
            // The picture's frame may have been moved since loading, so it is copied into the
            // image before the image saves itself.
            if (auto* frame = dynamic_cast<CoordInfo*>(object_.get())) {
                CoordInfoRecord record;
                GetRecord(record);
                frame->SetRecord(record);
                ZuRotRect rect;
                if (GetRotRect(rect)) frame->SetRotRect(rect);
            }
            return object_->SaveAs(path, code, progress);
        }
        case kMetafile:
            // Saved as EMF through its own method, which takes neither code nor progress, so code
            // is left untouched.
            return static_cast<QemMetafile*>(object_.get())->SaveEmfFile(path);
        case kPalette:
        case kProject:
        case kDb:
            return object_->SaveAs(path, code, progress);
        default:
            return 0;
    }
}

// A test of the prefix alone, in any case. Such paths are not resolved beside the project, and
// their failures are held back for a while in Held.
bool QemPicture::IsInternetAddress(const QString& path)
{
    return path.startsWith(u"http://", Qt::CaseInsensitive) ||
           path.startsWith(u"https://", Qt::CaseInsensitive) ||
           path.startsWith(u"ftp://", Qt::CaseInsensitive);
}

QString QemPicture::TypeToName(int32_t type)
{
    switch (type) {
        case kImage:
            return QStringLiteral("Image");
        case kMetafile:
            return QStringLiteral("Metafile");
        case kPalette:
            return QStringLiteral("Palette");
        case kScaleBar:
            return QStringLiteral("ScaleBar");
        case kCompass:
            return QStringLiteral("Compass");
        case kProject:
            return QStringLiteral("Project");
        case kDb:
            return QStringLiteral("DB");
        case kDb2:
            return QStringLiteral("DB2");
        default:
            return {};
    }
}

// Letter case does not matter. An unknown or empty name gives kNone, and WriteXml writes nothing
// for a picture of that type.
int32_t QemPicture::NameToType(const QString& name)
{
    static const std::pair<const char*, int32_t> kNames[] = {
        {"Image", kImage},
        {"Metafile", kMetafile},
        {"Project", kProject},
        {"DB", kDb},
        {"DB2", kDb2},
        {"Palette", kPalette},
        {"PaletteSlave", kPaletteSlave},
        {"ScaleBar", kScaleBar},
        {"Compass", kCompass},
    };
    for (const auto& [text, type] : kNames)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) return type;
    return kNone;
}

// ---- XML form ----

namespace {

// A COLORREF has red in its lowest byte, so 0x0000FF gives "255,0,0".
QString Rgb(COLORREF c) { return TextFormat(u"%d,%d,%d", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

bool IsName(QStringView name, const char* expected)
{
    return name.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

}  // namespace

int QemPicture::WriteXml(ZuXmlWriter* writer, int level, ZuProgress*)
{
    if (!writer || Type == kNone) return 0;
    const int l = level + 1;
    writer->Printf(level, u"<QemPicture>");
    writer->Printf(l, u"<Title>%s</Title>", ZuXml::Escape(GetTitle(), true));
    writer->Printf(l, u"<Type>%s</Type>", ZuXml::Escape(TypeToName(Type), true));
    writer->Printf(l, u"<Status>%d</Status>", Status);
    writer->Printf(l, u"<Level>%d</Level>", Level);
    CoordInfo::WriteXml(*writer, l);
    // The scales it shows at, which the classic form leaves out: a picture
    // limited to some scales would come back shown at every scale.
    if (ScaleDisp.Ctrl != 0 || ScaleDisp.MinDenomi != 0 || ScaleDisp.MaxDenomi != 0)
        WriteScaleDispControlXml(writer, l, ScaleDisp);
    switch (Type) {
        case kImage:
            writer->Printf(l, u"<SuspendRotation>%d</SuspendRotation>", IsSuspendRotation());
            // With AlphaFlag off the alpha is written as 255, which the reader turns back into a
            // flag that is off.
            writer->Printf(
                l,
                u"<Options ImageColor=\"%s\" Transparent=\"%d\" TransparentEx=\"%u\" TpColor=\"%s\" "
                u"BitMask=\"%02X\" Alpha=\"%d\" />",
                Rgb(ImageColor), Transparent, uint32_t(TransparentEx), Rgb(TpColor), int(BitMask.BitMask),
                AlphaFlag ? Alpha : 255);
            break;
        case kMetafile:
            writer->Printf(l, u"<SuspendRotation>%d</SuspendRotation>", IsSuspendRotation());
            writer->Printf(l, u"<ClearBackground>%d</ClearBackground>", ClearBackground);
            break;
        case kProject:
            writer->Printf(l, u"<SuspendRotation>%d</SuspendRotation>", IsSuspendRotation());
            break;
        case kDb: {
            writer->Printf(l, u"<SuspendRotation>%d</SuspendRotation>", IsSuspendRotation());
            const QString face = QString::fromUtf16(reinterpret_cast<const char16_t*>(Font.lfFaceName));
            // The height goes from pixels to points without its sign: -12 gives 12 * 72 / 96 =
            // 9.0. The tag stays open here, and the line with the fill closes it.
            writer->Printf(l,
                           u"<Options FontName=\"%s\" FontHeight=\"%.1f\" SizeFix=\"%d\" TextColor=\"%s\" "
                           u"FieldName=\"%d\" SelectedRec=\"%d\"",
                           ZuXml::Escape(face, true), std::abs(double(Font.lfHeight)) * 72 / 96, SizeFix,
                           Rgb(TextColor), FieldName, SelectedRec);
            writer->Printf(l, u"         Frame=\"%d\" FrameColor=\"%s\" FrameWidth=\"%.2f\"", Frame,
                           Rgb(FrameColor), double(FrameWidth));
            writer->Printf(l, u"         Line=\"%d\" LineColor=\"%s\" LineWidth=\"%.2f\"", Line,
                           Rgb(LineColor), double(LineWidth));
            // The fill keeps its alpha as a fourth component.
            writer->Printf(l, u"         Fill=\"%d\" FillColor=\"%s,%d\" MemFixMode=\"%u\"/>", Fill,
                           Rgb(FillColor), int(FillColor >> 24), uint32_t(MemFixMode));
            break;
        }
        default:
            break;
    }
    // Writes the object only if it is in memory already. A writer with the name "NoData" gets the
    // settings without it.
    if (IsObjectType(Type) && object_ && !writer->FindNameId(QStringLiteral("NoData")))
        object_->WriteXml(writer, l, nullptr);
    writer->Printf(level, u"</QemPicture>\r\n");
    return 1;
}

// Legends, projects and tables are made when their start tag appears and pushed on the parser, so
// the elements inside go to them. Images and metafiles are instead read from the finished element
// in ReadXmlElement.
void QemPicture::OnXmlChildBegin(ZuXmlElement* element, QemBaseParser* parser)
{
    if (!element || !parser || !parser->IsInsideElement(u"QemPicture", 1)) return;
    const QString name = element->GetName();
    QemBase* made = nullptr;
    if (name == QStringLiteral("RenderParams")) {
        Store(made = new RenderParams);
        Type = kPalette;
    } else if (name == QStringLiteral("QemProject")) {
        Store(made = new QemMgr(1));
        Type = kProject;
    } else if (name == QStringLiteral("QemDb")) {
        Store(made = new QemDb);
        Type = kDb;
    }
    if (made) parser->PushObject(made);
}

// Returns 1 for an element it has dealt with and 0 for one it does not know. Values not present in
// the XML keep what the constructor or an earlier read gave them.
int QemPicture::ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser)
{
    if (!element || element->GetObjectType() != ZUXML_ELEMENT) return 0;
    const QString name = element->GetName();
    if (name.isEmpty()) return 0;
    // The picture's own element arrives after its children, so this is the point where loading is
    // complete.
    if (name == QStringLiteral("QemPicture")) {
        OnXmlLoaded(parser);
        return 1;
    }
    if (parser && !parser->IsInsideElement(u"QemPicture", 1)) return 0;
    if (name == QStringLiteral("QemImage") || name == QStringLiteral("QemMetafile")) {
        const bool image = name == QStringLiteral("QemImage");
        std::unique_ptr<QemBase> object = image ? QemClassRegistry::Create(QStringLiteral("QemImage"))
                                                : std::unique_ptr<QemBase>(std::make_unique<QemMetafile>());
        // Without a registered image class the element still counts as handled, and the picture
        // keeps its previous object.
        if (!object) return 1;
        object->ReadXmlElement(element, parser);
        Store(object.release());
        // The element found decides the type, over whatever the Type element said before.
        Type = image ? kImage : kMetafile;
        return 1;
    }
    if (IsName(name, "Title")) {
        const QString title = ZuXml::ElementString(element);
        QemBase::SetTitle(&title);
    } else if (IsName(name, "Status")) {
        Status = ZuXml::ElementInt(element);
    } else if (IsName(name, "Level")) {
        Level = ZuXml::ElementInt(element);
    } else if (IsName(name, "Type")) {
        Type = NameToType(ZuXml::ElementString(element).trimmed());
    } else if (IsName(name, "CoordInfo")) {
        CoordInfo::ReadXml(element);
        // The values just read are raw, and the ones derived from them have to be brought in line.
        Recalc();
    } else if (IsName(name, "ScaleDispControl")) {
        ReadScaleDispControlXml(element, &ScaleDisp);
    } else if (IsName(name, "SuspendRotation")) {
        SuspendRotation = ZuXml::ElementInt(element);
    } else if (IsName(name, "ClearBackground")) {
        ClearBackground = ZuXml::ElementInt(element);
    } else if (IsName(name, "Options")) {
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            const ZuXmlAttribute* a = element->GetAttribute(i);
            const QString an = a->GetName();
            if (IsName(an, "ImageColor"))
                ImageColor = ZuXml::AttrColor(a) & 0xFFFFFF;
            else if (IsName(an, "Transparent"))
                Transparent = ZuXml::AttrInt(a);
            else if (IsName(an, "TransparentEx"))
                TransparentEx = ZuXml::AttrInt(a);
            else if (IsName(an, "TpColor"))
                TpColor = ZuXml::AttrColor(a) & 0xFFFFFF;
            else if (IsName(an, "BitMask"))
                BitMask.BitMask = uint8_t(ZuXml::AttrHex(a));
            else if (IsName(an, "Alpha")) {
                Alpha = ZuXml::AttrInt(a);
                // Values from 1 to 254 switch blending on, so 128 sets the flag. 0 and 255 switch
                // it off.
                AlphaFlag = Alpha > 0 && Alpha < 255 ? 1 : 0;
            } else if (IsName(an, "FontName")) {
                // At most 31 characters are taken and the array is zeroed first, so the name stays
                // terminated and no tail of a longer earlier name remains.
                const QString face = ZuXml::AttrString(a).left(LF_FACESIZE - 1);
                std::fill(std::begin(Font.lfFaceName), std::end(Font.lfFaceName), WCHAR(0));
                for (qsizetype k = 0; k < face.size(); ++k) Font.lfFaceName[k] = WCHAR(face[k].unicode());
            } else if (IsName(an, "FontHeight")) {
                // Back from points to pixels, and negative to mean character height: 9.0 gives 9 *
                // 96 / 72 = 12 and is stored as -12.
                Font.lfHeight = LONG(-std::trunc(std::abs(ZuXml::AttrDouble(a)) * 96 / 72));
            } else if (IsName(an, "SizeFix"))
                SizeFix = ZuXml::AttrInt(a);
            else if (IsName(an, "TextColor"))
                TextColor = ZuXml::AttrColor(a) & 0xFFFFFF;
            else if (IsName(an, "FieldName"))
                FieldName = ZuXml::AttrInt(a);
            else if (IsName(an, "SelectedRec"))
                SelectedRec = ZuXml::AttrInt(a);
            else if (IsName(an, "Frame"))
                Frame = ZuXml::AttrInt(a);
            else if (IsName(an, "FrameColor"))
                FrameColor = ZuXml::AttrColor(a) & 0xFFFFFF;
            else if (IsName(an, "FrameWidth"))
                FrameWidth = float(ZuXml::AttrDouble(a));
            else if (IsName(an, "Line"))
                Line = ZuXml::AttrInt(a);
            else if (IsName(an, "LineColor"))
                LineColor = ZuXml::AttrColor(a) & 0xFFFFFF;
            else if (IsName(an, "LineWidth"))
                LineWidth = float(ZuXml::AttrDouble(a));
            else if (IsName(an, "Fill"))
                Fill = ZuXml::AttrInt(a);
            else if (IsName(an, "FillColor")) {
                // Three components (older files): an opaque fill.
                const QStringList parts = ZuXml::AttrString(a).split(u',');
                const COLORREF rgb = ZuXml::AttrColor(a) & 0xFFFFFF;
                // The fourth part goes into the top byte. WriteXml puts out 0x800000FF as
                // "255,0,0,128", and 128 returns here as 0x80. Text that is no number counts as 0.
                const uint32_t alpha = parts.size() >= 4 ? uint32_t(parts[3].trimmed().toInt() & 0xFF) : 0xFF;
                FillColor = rgb | alpha << 24;
            } else if (IsName(an, "MemFixMode"))
                MemFixMode = ZuXml::AttrInt(a);
        }
    } else {
        // Tells the parser that this name is not one of the picture's elements.
        return 0;
    }
    return 1;
}
