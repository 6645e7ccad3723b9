#pragma once
// The engine project: the document object of the engine. It owns the folder
// trees of layers, attribute databases, drawing parameters, display modes,
// pictures and background projects, with its system environment, system
// palette, two undo stacks, quick shapes, bookmarks and link block. Every
// engine object finds its project again by id through the project registry
// (QemMgr::FromId).
//
// Members that belong to later subsystems (images, wide-area and web backgrounds, elevation data, drawing
// overlays, the network source) are absent until their classes join; every
// aggregate treats an absent member as unmodified and skips it.
//
// All work runs on the user-interface thread; only the registry and the
// folder id counters are guarded for other threads' reads.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "engine/base/qem_base.h"
#include "engine/db/qem_db_owner.h"
#include "engine/project/qem_folder.h"
#include "engine/project/qem_print_layout.h"
#include "engine/style/qem_disp_mode.h"

class CFile;
class GLLinkBase;
class NetConnectParams;
class QemBlockData;
class QemBookMarkList;
class QemDb;
class QemLayer;
class QemPicture;
class QemQShape;
class QemSysEnv;
class QemUndoStack;
class QemWMSclient;
class QemWMTSclient;
class QIODevice;
class RenderParams;
class ZuProgress;

// A project's record of one file that it names by path, appended by the
// readers as an account for the caller.
struct QemFileStatus {
    // 1 project (area map), 2 layer, 3 database, 10 drawing parameters, 13
    // display mode, 21 script file.
    int32_t type = 0;
    int32_t found = 0;  // 1 loaded
    int32_t code = 0;   // of the failed load
    int32_t lockMode = 0;
    int32_t lockResult = 0;  // of the lock or the lock probe
    QString storedPath;      // after the numbered-name mapping
    QString resolvedPath;    // what was searched out and used
};

// Scale-display control {control, minimum and maximum denominator}.
struct QemScaleCtrl {
    int32_t Ctrl = 0;
    int32_t MinDenomi = 0;
    int32_t MaxDenomi = 0;
};

using QemDispModeFolder = QemFolder<QemDispMode>;

// A section of the project file whose owner has not joined the project yet,
// kept as read and written back unchanged: a single object whole, a list
// per item (the item table is rebuilt on writing).
struct QemRawSection {
    int32_t Count = 0;
    bool IsList = false;
    QByteArray Data;
    struct Item {
        int32_t Count = 0;
        QByteArray Data;
    };
    std::vector<Item> Items;
};

class QemMgr : public QemBase, public QemDbProject, public QemDispModeProject {
public:
    // ownsDatabases: whether the database folder deletes its databases.
    explicit QemMgr(int ownsDatabases);
    ~QemMgr() override;

    static std::unique_ptr<QemBase> CreateObject();
    QString GetRuntimeClass() const override { return QStringLiteral("QemMgr"); }

    // ---- Registry and system project ----
    static QemMgr* GetSystemProject();
    static void SetSystemProject(QemMgr* project);
    static bool IsSystemProject(const QemMgr* project);
    // True while the registry holds this very object.
    static bool IsAlive(const QemMgr* project);
    static QemMgr* FromId(int32_t id);
    static int GetAllProjects(std::vector<QemMgr*>& array);
    // The default title: "Project-<id>" ("プロジェクト-<id>" for Japanese users).
    static QString DefaultTitle(int32_t id);

    // ---- QemBase behaviour ----
    // A new id already held by another live project is refused; later ids
    // continue above the given one.
    void SetId(int32_t id) override;
    void SetTitle(const QString* text) override;
    using QemBase::SetTitle;
    bool IsModified() const override;
    void SetModified(bool flag) override;
    void ClearModified() override;
    uint32_t GetChangeSerial() const override;
    static uint32_t GetChangeSerial(const QemMgr* project)
    {
        return project ? project->GetChangeSerial() : 0;
    }
    bool SetShowable(uint8_t level, int value) override;
    bool SetEditable(uint8_t level, int value) override;
    void SetAccessFlags(uint8_t level, int flags) override;
    int LoadDeferred(int ignored, ZuProgress* progress) override;

    // ---- Members ----
    QemFolder<QemLayer>* GetLayerFolder() const { return layers_.get(); }
    QemFolder<QemDb>* GetDbFolder() const { return dbs_.get(); }
    QemFolder<QemDb>* GetDbRefFolder() const { return dbRefs_.get(); }
    QemFolder<RenderParams>* GetRenderParamsFolder() const { return renderParams_.get(); }
    QemDispModeFolder* GetDispModeFolder() const { return dispModes_.get(); }
    QemFolder<QemMgr>* GetBkProjectFolder() const { return bkProjects_.get(); }
    QemDispMode* GetDispMode() const { return dispMode_.get(); }
    QemSysEnv* GetSysEnv() const { return sysEnv_.get(); }
    QemBookMarkList* GetBookMarks() const { return bookmarks_.get(); }
    GLLinkBase* GetLinkBlock() const { return linkBlock_.get(); }
    QemUndoStack* GetUndoStack(int role) const { return undo_[role ? 1 : 0].get(); }
    QemMgr* GetAreaMap() const { return areaMap_.get(); }
    // The quick-shape container; null only after SetQShape(nullptr).
    QemQShape* GetQShape() const { return qshape_.get(); }
    std::vector<QemFileStatus>& GetFileStatus() { return fileStatus_; }
    std::vector<std::unique_ptr<RenderParams>>& GetExtraRenderParams() { return extraParams_; }
    QStringList& GetWritePathAliases() { return writeAliases_; }
    QStringList& GetReadPathReplacements() { return readReplacements_; }
    const QemScaleCtrl& GetBkScaleControl() const { return bkScale_; }
    QemScaleCtrl& GetHMeshScaleControl() { return hmeshScale_; }
    QemScaleCtrl& GetTinScaleControl() { return tinScale_; }
    int32_t GetLayerReadOption() const { return layerReadOption_; }
    int32_t GetDbReadOption() const { return dbReadOption_; }
    int32_t GetPathOption() const { return pathOption_; }
    void SetReadOptions(int32_t layer, int32_t db, int32_t path)
    {
        layerReadOption_ = layer;
        dbReadOption_ = db;
        pathOption_ = path;
    }
    double GetPaintScale() const { return paintScale_; }
    void SetPaintScale(double scale) { paintScale_ = scale; }
    double GetPaintAngle() const { return paintAngle_; }
    void SetPaintAngle(double degrees) { paintAngle_ = degrees; }
    // The written name of a path: the name paired with it in the write
    // aliases (compared without regard to case), else the path itself.
    QString MapWritePath(const QString& path) const;

    // Replacing members.
    // Takes the project (null allowed); holding it already does nothing.
    void SetAreaMap(QemMgr* project);
    // Takes the container (null allowed: no quick shapes), which gets the
    // project as owner; holding it already does nothing.
    void SetQShape(QemQShape* shapes);
    // Takes the block; does not mark the project.
    void SetLinkBlock(GLLinkBase* block);

    // ---- Layers ----
    int GetLayerCount() override;
    QemLayer* GetLayerAt(int position);
    QemLayer* GetLayerById(int32_t id) const;
    QemLayer* GetLayer(int32_t key, int byIndex) override;
    QemLayer* FindLayerByTitle(const QString& title) const;
    QemLayer* FindLayer(const QString& name) override;
    QString GetLayerObjectPath(int32_t layerId) override;
    int CountLayerSubFolders(int depth) override;
    // Null project or layer: 0. The layer joins the root layer folder (one
    // whose id is there already stays where it is); returns its id.
    static int32_t AttachLayer(QemMgr* project, QemLayer* layer);
    int32_t AttachLayer(QemLayer* layer) { return AttachLayer(this, layer); }
    int32_t AddLayer(QemLayer* layer);
    int DetachLayer(int32_t key, int byIndex, int deleteLayer);
    int RemoveLayer(int32_t key, int byIndex, int deleteLayer);
    int SetCurLayer(int32_t key, int byIndex);
    bool IsCurLayer(int32_t key, int byIndex);
    // The current layer, else the first layer of the tree (which becomes
    // current). A query: the project is not marked.
    QemLayer* GetCurLayer();
    int32_t GetCurLayerId();
    int GetCurLayerPos();
    // The id remembered as current, without the fallback.
    int32_t GetCurLayerIdValue() const { return curLayerId_; }
    void RebuildLayerIdList() override;
    int GetLayerIdList(std::vector<int32_t>& array);

    // ---- Databases ----
    int GetDbCount() const;
    QemDb* GetDbAt(int position) const;
    QemDb* GetDb(int32_t key, int byIndex) const;
    QemDb* FindDbByTitle(const QString& title) override;
    QemDb* FindDb(const QString& name) override;

    // ---- QemDbProject: what the field calculator reads ----
    QemBase* GetProjectBase() override { return this; }
    QemDbOwnerLayer* FindOwnerLayer(const QString& pathOrTitle) override;
    bool IsCurLayerId(int32_t layerId) override { return IsCurLayer(layerId, 0); }
    double GetDispScaleDenomi() const override { return GetPaintScale(); }
    double GetViewRot() const override { return GetPaintAngle(); }
    int ListProjects(std::vector<QemDbProject*>& out) override;
    QemDbProject* GetSystemDbProject() override { return GetSystemProject(); }
    bool GetRenderCaption(const QString& name, bool byTitle, int32_t kind, int32_t id,
                          QString* caption) override;
    QString GetObjectFullTitle(int tree, int32_t id) override;
    QString GetObjectFolderName(int tree, int32_t id) override;

    // ---- Drawing parameters ----
    static int GetRenderParamsCount(const QemMgr* project);
    int GetRenderParamsCount() const { return GetRenderParamsCount(this); }
    RenderParams* GetRenderParams(int32_t key, int byIndex);
    RenderParams* GetRenderParamsAt(int position);
    RenderParams* FindRenderParamsByTitle(const QString& title) const;
    RenderParams* FindRenderParams(const QString& name) const;
    // 1 and the project owns it; 0 (the caller keeps it) for null or an id
    // already in the tree.
    int AddRenderParams(RenderParams* params);
    int RemoveRenderParams(int32_t key, int byIndex, int deleteParams);
    int RemoveAllRenderParams(int deleteParams);
    RenderParams* GetSystemPalette();
    // The palette held, without making one.
    RenderParams* GetSystemPaletteObject() const { return sysPalette_.get(); }
    // Takes the palette (null: none until the next GetSystemPalette).
    void SetSystemPaletteObject(RenderParams* params);

    // ---- Display modes ----
    int GetDispModeCount() const;
    QemDispMode* GetDispModeItem(int32_t key, int byIndex) const;
    QemDispMode* GetDispModeAt(int position) const;
    // 1 and the project owns it; 0 (the caller keeps it) for null or an id
    // already in the tree.
    int AddDispMode(QemDispMode* mode, int syncWithLayers);
    int RemoveDispMode(int32_t key, int byIndex, int deleteMode);
    int RemoveAllDispModes(int deleteMode);
    // The mode's content becomes the current display mode's; 1 when copied.
    int CopyDispMode(QemDispMode* mode);

    // ---- Background projects ----
    int GetBkProjectCount() const;
    QemMgr* GetBkProject(int position) const;
    QemMgr* GetBkProjectItem(int32_t key, int byIndex) const;
    // 1 and the project owns it; 0 (the caller keeps it) for null or an id
    // already in the tree.
    int AddBkProject(QemMgr* project);
    void SetBkScaleControl(const QemScaleCtrl& control);

    // ---- Pictures ----
    QemFolder<QemPicture>* GetPictureFolder() const { return pictures_.get(); }
    int GetPictureCount() const;
    QemPicture* GetPicture(int32_t key, int byIndex) const;
    // 0 for null; else the folder's answer (it takes the picture and marks
    // itself; the project is not marked).
    int AddPicture(QemPicture* picture);
    // Makes the picture's object available, keeping the cache of held
    // pictures (MemFixMode 1) within its count and weight; non-zero when
    // the object is there.
    int CachePicture(QemPicture* picture);
    // About one unit per MiB held: images by their size, metafiles and
    // legends 1, background projects 16, others 4.
    static int PictureCacheWeight(QemPicture* picture);
    // Ids of the pictures the cache holds, least recently used first.
    const std::vector<int32_t>& GetPictureCacheList() const { return pictureCache_; }

    // ---- System environment ----
    void SetSysEnv(QemSysEnv& env);
    double GetApertureSize() const;
    int GetPictureCacheLimit() const;

    // ---- Links and extent ----
    static int RefreshLinks(QemMgr* project);
    // out: centre x, centre y, width, height, 0 in the current layer's frame.
    static int GetFullExtent(QemMgr* project, double out[5]);

    // ---- Value texts ----
    // Flags: 1 appends the unit text, 2 groups thousands.
    QString& FormatLength(QString& out, double metres, int flags) const;
    QString& FormatArea(QString& out, double squareMetres, int flags) const;
    QString& FormatZ(QString& out, double value, int flags) const;
    QString& FormatCoordPair(QString& out, const double point[2], int kind, int decimals, int withUnit,
                             int grouping) const;

    // ---- Network source ----
    // The project's online source; with `create` a new, empty one replaces
    // the one held before. Null when the project is a local one.
    NetConnectParams* GetNetConnectParams(int create);
    bool HasNetConnectParams() const { return netConnect_ != nullptr; }
    bool HasNetSource() const;
    bool IsNetSourceComplete() const;
    // A file of the source (null path: the source's own project file),
    // owned by the caller; null without a source or when none comes.
    CFile* OpenNetFile(const QString* path, int flags, ZuProgress* progress);
    int64_t DownloadNetFile(const QString& path, QString& outPath, int flags, ZuProgress* progress);

    // ---- Project files ----
    // The binary form (current version 0x700), read and written at the
    // file's position; offsets in it count from there.
    int ReadBinary(CFile* file, int* code, ZuProgress* progress) override;
    // The server-linked form for a ".qeml" file of a project with network
    // connection parameters, else the ordinary form of every section.
    int WriteBinary(CFile* file, int* code, ZuProgress* progress) override;
    // By extension: ".qemex", ".pseax", ".fgdex" the XML form, ".cmb" the
    // import, anything else the binary form (then the read path
    // replacements are applied to the linked layers and databases).
    int Load(const QString& path, int* code, ZuProgress* progress) override;
    // ".qems" (or flags bit 0) writes the enciphered form with the
    // password; every other binary save writes no password.
    int Save(const QString& path, uint32_t* backup, int flags, int* code, ZuProgress* progress) override;
    int _ReadHead(CFile* file, int* code, ZuProgress* progress);
    int _Read(CFile* file, int* code, ZuProgress* progress, uint32_t sectionMask);
    int _ReadNetLinked(CFile* file, int* code, ZuProgress* progress);
    int _Write(CFile* file, int* code, ZuProgress* progress, uint32_t sectionMask);
    int _WriteNetLinked(CFile* file, int* code, ZuProgress* progress, uint32_t sectionMask);
    // One background-project record at the file's position.
    int WriteBkProjectRecord(CFile* file, QemMgr* bkProject);
    // A new project owned by this one, or null.
    QemMgr* ReadBkProjectRecord(CFile* file);
    // The older forms, read only (qem_mgr_read_old.cpp). _ReadCryptOrV6
    // takes what _ReadHead does not: the enciphered form (_ReadCrypt) or
    // the version-6 entry check (_ReadV6Head); _ReadV6 reads a version-6
    // body for _Read. What is older still answers 1002.
    int _ReadCryptOrV6(CFile* file, int* code, ZuProgress* progress);
    int _ReadCrypt(CFile* file, int* code, ZuProgress* progress);
    int _ReadV6Head(CFile* file, int* code, ZuProgress* progress);
    int _ReadV6(CFile* file, int* code, ZuProgress* progress, uint32_t sectionMask);
    // Version 4 (qem_mgr_read_v4.cpp): the id record and the 1548-byte main
    // block into the caller's buffers (496 and 1548 bytes), then the file.
    int _ReadV4Head(CFile* file, uint8_t* idRecord, uint8_t* mainBlock, int* code);
    int _ReadV4(CFile* file, int* code, ZuProgress* progress, uint32_t sectionMask);
    // Version 5 (qem_mgr_read_v5.cpp); a file that is not goes on to _ReadV4.
    // _ReadV5Linked follows a link to a data server first; _ReadV5BkProject
    // reads one background-project entry at the file's position.
    int _ReadV5(CFile* file, int* code, ZuProgress* progress, uint32_t sectionMask);
    int _ReadV5Linked(CFile* file, int* code, ZuProgress* progress);
    QemMgr* _ReadV5BkProject(CFile* file);
    // After a version-4 or -5 read: the layer ids rebuilt, nothing counted as
    // a change; 0 (code 1010) when layers were asked for and none came.
    int _SettleOldRead(int* code, uint32_t sectionMask, int version);
    // A version-6 background-project record at the file's position; fills
    // `status` (type 1) whatever comes of it.
    QemMgr* ReadBkProjectRecordV6(CFile* file, QemFileStatus& status);
    // The form the project was read from: 700, or 600 after a version-6 file.
    int GetStoredVersion() const { return storedVersion_; }
    void SetStoredVersion(int version) { storedVersion_ = version; }
    const QemScaleCtrl& GetBkScaleCtrl() const { return bkScale_; }
    // The ".cmb" import reads nothing in this system: 0, the code untouched.
    int ImportCmb(const QString& path, int* code);

    // ---- Duplicates ----
    // Mode bit 0: linked layers and databases are embedded in the copy; bit
    // 1: layers and databases outside the mask are copied in memory.
    std::unique_ptr<QemMgr> Dup(uint32_t sectionMask, int mode = 2);
    std::unique_ptr<QemMgr> DupThroughFile(CFile* file, uint32_t sectionMask, int mode);
    int WriteForDup(CFile* file, int embedLinked, uint32_t sectionMask);
    // A new document's project: a duplicate of the live system project
    // (null when it cannot be made), else a plain project.
    static std::unique_ptr<QemMgr> CreateNew();

    // ---- Index-map image ----
    // The index-map image (a "QemImage"), or null. The image library sits
    // above this one, so the reader makes it through the class registry;
    // while that class is not registered the section is carried as bytes.
    QemBase* GetIndexImage() const { return indexImage_.get(); }
    // Takes the image (null: none); the previous one is deleted.
    void SetIndexImage(std::unique_ptr<QemBase> image);

    // ---- Triangulated network ----
    // The project's network (a "QemTin", made through the class registry by
    // the relief library above this one), or null; while that class is not
    // registered, or the section does not read as a network, section 17 is
    // carried as bytes.
    QemBase* GetTin() const { return tin_.get(); }
    // Takes the network (null: none) and becomes its project; the previous
    // one is deleted.
    void SetTin(std::unique_ptr<QemBase> tin);

    // ---- Background image layers ----
    // The project's manager of georeferenced background image layers (a
    // "QemWai", made through the class registry by the library above this
    // one), or null while that class is not registered; then its section is
    // carried as bytes.
    QemBase* GetWai() const { return wai_.get(); }
    // The wide-area vector slots (a "QemWaLine", made the same way), or
    // null while that class is not registered.
    QemBase* GetWaLine() const { return waLine_.get(); }
    // ---- Elevation project ----
    // The project's elevation meshes (a "QemHMeshMgr", made through the
    // class registry by the relief library above this one), or null; while
    // that class is not registered, section 15 is carried as bytes.
    QemBase* GetHMeshMgr() const { return hmesh_.get(); }
    // Takes the manager (null: none) and becomes its project; the previous
    // one is deleted.
    void SetHMeshMgr(std::unique_ptr<QemBase> mgr);

    // ---- XML form (".qemex" and its kin) ----
    // Writes the <QemProject> element at `level`; 1.
    int WriteXml(ZuXmlWriter* writer, int level, ZuProgress* progress) override;
    // Refuses (code 103) a project holding a section it cannot write as XML
    // (an elevation project or a network carried as bytes), and logs the
    // parts that have no XML form before writing.
    int SaveXmlFile(const QString& path, int* code, ZuProgress* progress, int flags) override;
    // The reader's side: objects are made as their elements start (the
    // project's own wide-area managers read in place) and the folder trees,
    // current layer, display mode, script and background projects settle as
    // their elements end.
    void OnXmlChildBegin(ZuXmlElement* element, QemBaseParser* parser) override;
    int ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser) override;
    void OnXmlLoaded(QemBaseParser* parser) override;
    // The names of the parts the XML form leaves out that this project
    // holds (the binary form keeps them).
    QStringList GetXmlLeftOut() const;
    // The tile base map (a "QemCJBK", made the same way), or null while
    // that class is not registered.
    QemBase* GetCjbk() const { return cjbk_.get(); }
    // The drawing overlay (a "QemEShape", made the same way), or null while
    // that class is not registered; then its section is carried as bytes.
    QemBase* GetEShape() const { return eshape_.get(); }
    // Takes an overlay read for this project (null: none); the previous one
    // is deleted. The overlay is given the project and left unmodified.
    void SetEShape(std::unique_ptr<QemBase> overlay);

    // Sections carried for later owners, by descriptor index.
    std::map<int, QemRawSection>& GetRawSections() { return rawSections_; }

    // ---- Print layouts and screen overlays ----
    // Both classes sit above this library. Print layouts are made by name
    // ("QemPrintInfo"); screen overlays by the maker their library installs.
    // While a class is missing, its sections are carried as bytes.
    // The project's own layout and the folder tree of more; null without
    // the class.
    QemPrintLayout* GetPrintInfo() const { return printInfo_.get(); }
    QemFolder<QemPrintLayout>* GetPrintInfoFolder() const { return printInfos_.get(); }
    // Copies the layout into the project's own (not itself) and marks the
    // project modified.
    void CopyPrintInfo(const QemPrintLayout* layout);
    void SetPrintInfo(const QemPrintLayout* layout) { CopyPrintInfo(layout); }
    // The overlays, first drawn on top; owned by the project.
    void GetScreenOverlays(std::vector<QemBlockData*>& out) const;
    // Replaces the list; the overlays held before are deleted.
    void SetScreenOverlays(std::vector<std::unique_ptr<QemBlockData>> list);
    using ScreenOverlayMaker = std::unique_ptr<QemBlockData> (*)();
    static void SetScreenOverlayMaker(ScreenOverlayMaker maker);
    static ScreenOverlayMaker GetScreenOverlayMaker();
    // The WMTS background layers (section 43), objects of the web library,
    // which installs how they are made, read, written and deleted; without
    // it the section's bytes are carried as they were read.
    struct WmtsClientOps {
        QemWMTSclient* (*make)() = nullptr;
        int (*read)(QemWMTSclient*, QIODevice*, int64_t) = nullptr;
        int (*write)(const QemWMTSclient*, QIODevice*) = nullptr;
        void (*destroy)(QemWMTSclient*) = nullptr;
    };
    static void SetWmtsClientOps(const WmtsClientOps* ops);
    std::vector<QemWMTSclient*> GetWMTSclients() const;
    // Appends a client made by the installed ops; the project owns it.
    void AddWMTSclient(QemWMTSclient* client);
    // The WMS background layers (section 39), the same way.
    struct WmsClientOps {
        QemWMSclient* (*make)() = nullptr;
        int (*read)(QemWMSclient*, QIODevice*, int64_t) = nullptr;
        int (*write)(const QemWMSclient*, QIODevice*) = nullptr;
        void (*destroy)(QemWMSclient*) = nullptr;
    };
    static void SetWmsClientOps(const WmsClientOps* ops);
    std::vector<QemWMSclient*> GetWMSclients() const;
    void AddWMSclient(QemWMSclient* client);
    // ---- Drawing layers ----
    // The user's drawing layers in a KML dialect (section 45, "CJShape")
    // and a GeoJSON dialect (section 47, "DKShape"), objects of the overlay
    // library, which installs how they are made, read and written; without
    // it the sections' bytes are carried as they were read.
    struct DrawingLayerOps {
        std::unique_ptr<QemBase> (*make)() = nullptr;
        // 1 when the entry's bytes (of the entry count given) read as a
        // layer.
        int (*read)(QemBase* layer, const QByteArray& bytes, int32_t count) = nullptr;
        // The layer's stored form.
        QByteArray (*write)(QemBase* layer) = nullptr;
    };
    static void SetDrawingLayerOps(const DrawingLayerOps* kml, const DrawingLayerOps* geoJson);
    // byIndex non-zero: the layer at that index (null when not below the
    // count); else the layer of that id, the last such one.
    QemBase* GetCJShape(int32_t key, int byIndex) const;
    int GetCJShapeCount() const { return static_cast<int>(cjShapes_.size()); }
    QemBase* GetDKShape(int32_t key, int byIndex) const;
    int GetDKShapeCount() const { return static_cast<int>(dkShapes_.size()); }
    // Takes a layer of the installed class; false (the layer deleted) for
    // another object.
    bool AddCJShape(std::unique_ptr<QemBase> layer);
    bool AddDKShape(std::unique_ptr<QemBase> layer);
    // Takes the layer at that index out of the project (null when none);
    // the caller owns it.
    std::unique_ptr<QemBase> TakeCJShape(int index);
    std::unique_ptr<QemBase> TakeDKShape(int index);

    // The carried bytes of the print and overlay sections into objects
    // (after a read) and back (for a write).
    void AdoptCarriedSections();
    void StoreCarriedSections();
    void DropStoredSections();
    void StoreWebClients();

    // ---- Undo recording ----
    int UndoSaveNode(int32_t layerId, int32_t node);
    int UndoSaveArc(int32_t layerId, int32_t arc);
    int UndoSavePolygon(int32_t layerId, int32_t polygon);
    int UndoSavePoint(int32_t layerId, int32_t point);
    int UndoSaveUnion(int32_t layerId, int32_t memberKind, int32_t unionIndex);
    int UndoSaveDbRecord(int32_t objectId, int32_t elementType, int32_t record,
                         const std::vector<int32_t>* fields = nullptr);
    int UndoSaveQShape(int32_t shape);
    int UndoNodeCreated(int32_t layerId, int32_t node);
    int UndoArcCreated(int32_t layerId, int32_t arc);
    int UndoUnionCreated(int32_t layerId, int32_t memberKind, int32_t unionIndex);
    int UndoQShapeCreated(int32_t shape);
    // Switches both stacks; returns the first stack's previous value.
    int32_t EnableUndo(int32_t on);

private:
    void RenameFolders(const QString& title);
    // A new background image manager (it reads its settings), owned by this project.
    void MakeWai();
    // The background project whose element ended, read from its file or
    // source, with its display modes.
    void AdoptXmlBkProject(const ZuXmlElement* element, QemBaseParser* parser);

    std::vector<QemFileStatus> fileStatus_;
    int32_t curLayerId_ = 0;
    std::unique_ptr<QemFolder<QemLayer>> layers_;
    std::vector<int32_t> layerIds_;
    std::unique_ptr<QemDispMode> dispMode_;
    std::unique_ptr<QemDispModeFolder> dispModes_;
    std::unique_ptr<QemFolder<QemDb>> dbs_;
    std::unique_ptr<QemFolder<QemDb>> dbRefs_;
    std::unique_ptr<QemFolder<RenderParams>> renderParams_;
    std::unique_ptr<QemFolder<QemMgr>> bkProjects_;
    QemScaleCtrl bkScale_;
    std::unique_ptr<QemSysEnv> sysEnv_;
    std::unique_ptr<RenderParams> sysPalette_;
    std::array<std::unique_ptr<QemUndoStack>, 2> undo_;
    std::unique_ptr<QemMgr> areaMap_;
    std::unique_ptr<QemQShape> qshape_;
    std::unique_ptr<QemFolder<QemPicture>> pictures_;
    std::vector<int32_t> pictureCache_;
    QemScaleCtrl hmeshScale_;
    QemScaleCtrl tinScale_;
    std::unique_ptr<QemBookMarkList> bookmarks_;
    std::vector<std::unique_ptr<RenderParams>> extraParams_;
    QStringList writeAliases_;
    QStringList readReplacements_;
    double paintScale_ = 0;
    double paintAngle_ = 0;
    int32_t layerReadOption_ = 0;
    int32_t dbReadOption_ = 0;
    int32_t pathOption_ = 0;
    std::unique_ptr<GLLinkBase> linkBlock_;
    int refreshBusy_ = 0;
    std::map<int, QemRawSection> rawSections_;
    std::unique_ptr<QemBase> indexImage_;
    std::unique_ptr<QemBase> tin_;
    std::unique_ptr<QemBase> hmesh_;
    // While an XML document is read: what takes the elements of classes not
    // here, the background project being read with its display modes, and
    // the thumbnail image until its element ends.
    std::unique_ptr<QemBase> xmlSink_;
    std::unique_ptr<QemMgr> xmlBk_;
    std::vector<std::unique_ptr<QemDispMode>> xmlBkModes_;
    std::unique_ptr<QemBase> xmlThumb_;
    std::unique_ptr<QemBase> wai_;
    std::unique_ptr<QemBase> waLine_;
    std::unique_ptr<QemBase> cjbk_;
    std::unique_ptr<QemBase> eshape_;
    std::unique_ptr<QemPrintLayout> printInfo_;
    std::unique_ptr<QemFolder<QemPrintLayout>> printInfos_;
    std::vector<std::unique_ptr<QemBlockData>> screenOverlays_;
    std::vector<std::unique_ptr<QemWMTSclient, void (*)(QemWMTSclient*)>> wmtsClients_;
    std::vector<std::unique_ptr<QemWMSclient, void (*)(QemWMSclient*)>> wmsClients_;
    std::vector<int> storedSections_;
    std::vector<std::unique_ptr<QemBase>> cjShapes_;
    std::vector<std::unique_ptr<QemBase>> dkShapes_;
    // Entries that did not read as a layer, written back as they were.
    std::vector<QemRawSection::Item> cjUnread_;
    std::vector<QemRawSection::Item> dkUnread_;
    // The entries of WMS and WMTS clients whose definitions did not read,
    // by client: written back as they were read.
    std::map<const void*, QemRawSection::Item> unreadClients_;
    std::unique_ptr<NetConnectParams> netConnect_;
    int storedVersion_ = 700;
    QString saveTarget_;
};

// Formats one number: rounding 1 floor, 2 ceiling at `decimals` (others the
// ordinary rounding); flags 2 groups thousands, 1 appends the unit text.
QString& FormatUnitValue(QString& out, double value, int decimals, int rounding, int flags,
                         const QString* unitText);
// The value texts of QemMgr in the units of a given system environment
// (a project's own, or the defaults where there is no project).
QString& FormatLengthIn(const QemSysEnv& env, QString& out, double metres, int flags);
QString& FormatAreaIn(const QemSysEnv& env, QString& out, double squareMetres, int flags);
QString& FormatZIn(const QemSysEnv& env, QString& out, double value, int flags);
QString& FormatCoordPairIn(const QemSysEnv& env, QString& out, const double point[2], int kind, int decimals,
                           int withUnit, int grouping);

// The credit text of an engine object: its named text "Credit" when not
// empty, else its key pair "Credit".
QString GetCreditText(const QemBase* object);

// The process-wide lookup of a database by link name (QemDb::FindByName).
QemDb* QemProjectFindDbByNameMode(int mode, const QString& name, int32_t excludedId);
