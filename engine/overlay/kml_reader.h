#pragma once
// KML and KMZ documents read into memory in one forward pass (no tree):
// containers, placemarks with their geometry and attributes, styles and
// style maps, schemas, ground and screen overlays and network links, which
// are either read at once by a child reader and merged, or kept for loading
// by level of detail. CreateLayers then turns the document into a new
// project (kml_import.cpp).
//
// Documents come from the network. The XML reader loads nothing outside
// the text; every reference resolves against the document's own base (a
// network document may name http and https only, a local one only files
// inside its folder or its archive); links end at a fixed depth with caps
// on fetches and bytes; credentials go only to the origin they were given
// for, over https.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "util/core/zu_types.h"
#include "util/core/zu_xml_reader.h"
#include "util/gfx/style_records.h"
#include "util/gfx/zu_dib.h"

class QemMgr;
class RenderParams;
class ZuProgress;
class QTemporaryDir;

struct KmlPlacemark {
    QString typeName;
    QString name;
    QString description;
    QString styleUrl;
    std::vector<QString> attrNames;
    std::vector<QString> attrValues;
    _FPOINT position;
    std::vector<_FPOINT> coordinates;
    std::vector<std::vector<_FPOINT>> innerRings;
    int32_t isPolygon = 0;
    int32_t groupId = 0;
    int32_t hasName = 0;
    int32_t hasDescription = 0;
};

struct KmlFolder {
    int32_t id = 0;
    int32_t parentId = 0;
    int32_t kind = 1;  // 1 Folder (or an overlay's holder), 2 Document
    int32_t depth = 0;
    int32_t visibility = -1;
    QString name;
    QString description;
    std::vector<KmlPlacemark> placemarks;
    int32_t minLodPixels = 0;
    int32_t maxLodPixels = -1;
    FRect region;
};

struct KmlStyle {
    int32_t importId = 0;
    QString id;
    QString iconHref;
    int32_t hotSpotX = 0;
    int32_t hotSpotY = 0;
    uint32_t polyColor = 0;
    uint32_t lineColor = 0;
    uint32_t labelColor = 0;
    float lineWidth = 0.1f;
    double iconScale = 1.0;
    double labelScale = 1.0;
    int32_t hasLabelStyle = 0;
};

struct KmlStyleMap {
    QString id;
    QString styleUrl;
};

// Element name -> type text, in reading order.
struct KmlFieldMap {
    std::vector<std::pair<QString, QString>> fields;
    bool Has(const QString& name) const;
    void Add(const QString& name, const QString& type);
};

struct KmlGroundOverlay {
    int32_t parentId = 0;
    int32_t visibility = -1;
    QString linkName;
    QString name;
    QString href;
    FRect region;
    _FPOINT quad[4];
    double rotation = 0;
    int32_t drawOrder = 0;
    int32_t iconX = 0, iconY = 0, iconW = 0, iconH = 0;
    int32_t hasQuad = 0;
};

struct KmlScreenOverlay {
    int32_t parentId = 0;
    QString id;
    QString name;
    QString href;
    QString screenX, screenY, screenXUnits, screenYUnits;
    QString overlayX, overlayY, overlayXUnits, overlayYUnits;
    QString sizeX, sizeY, sizeXUnits, sizeYUnits;
    int32_t minLodPixels = 0;
    int32_t maxLodPixels = -1;
    FRect region;
    double rotation = 0;
};

struct KmlNetworkLink {
    int32_t parentId = 0;
    FRect region;
    int32_t minLodPixels = 0;
    int32_t maxLodPixels = -1;
    int32_t visibility = 1;
    QString href;
    QString name;
};

// What one read (a document and all it links) may fetch.
struct KmlFetchLimits {
    int maxDepth = 5;
    int maxFetches = 64;
    int64_t maxBytes = int64_t(64) << 20;  // all fetched and unpacked bytes together
    int64_t maxEntryBytes = int64_t(32) << 20;
    int maxRatio = 200;     // unpacked / packed of a KMZ entry
    int timeoutMs = 60000;  // of one request, connecting included
};

// The bytes of a network address, or false. Tests and fuzzing install a
// fake; the default asks ZuFile::MayContact and downloads over http(s)
// (credentials only to their origin, over https).
using KmlFetcher =
    std::function<bool(const QString& url, const QString& user, const QString& password, QByteArray& out)>;

class KmlReader : public ZuXmlReader {
public:
    KmlReader();
    ~KmlReader() override;

    // 1 when the text was read to its end and the user did not cancel; 2
    // when it was, yet linked documents could not be had or read (what was
    // read stays; `unreadLinks` names them); 0 when the file cannot be
    // opened, is no XML, a handler had to stop (what was read before stays)
    // or the user cancelled. A ".kmz" path is opened as an archive: its
    // first ".kml" entry is the document.
    int Open(const QString& path, ZuProgress* progress = nullptr);
    // The same over bytes in memory (a ".kmz" name: an archive).
    int OpenBytes(const QByteArray& bytes, const QString& name, ZuProgress* progress = nullptr);

    // 1 element start, 2 element end (also right after an empty element's
    // start), 3 CDATA, -1 at the end of the input or on an error.
    virtual int NextNode();
    int NextElement() override;
    int OnElement() override;
    virtual int ReadLink(KmlFolder& container);

    int ReadContainer(const QString& name, KmlFolder& folder);
    int ReadPlacemark(const QString& name, KmlFolder& container, KmlPlacemark& placemark,
                      const KmlFieldMap* fields);
    int ReadMultiGeometry(const QString& name, KmlFolder& container, KmlPlacemark& placemark,
                          const KmlFieldMap* fields);
    int ReadMultiTrack(const QString& name, KmlFolder& container, KmlPlacemark& placemark);
    int ReadTrack(const QString& name, KmlFolder& container, KmlPlacemark& placemark);
    int ReadPolygon(const QString& name, KmlPlacemark& placemark);
    int ReadExtendedData(KmlPlacemark& placemark);
    void StepProgress();

    int ReadStyle(const QString& name, KmlStyle& style);
    int ReadLineStyle(const QString& name, KmlStyle& style);
    int ReadLabelStyle(const QString& name, KmlStyle& style);
    int ReadIconStyle(const QString& name, KmlStyle& style);
    uint32_t ReadPolyStyle(const QString& name);
    int ReadStyleMap(const QString& name, KmlStyleMap& map);
    int ReadSchema(const QString& name);
    int ReadSimpleField(const QString& name, KmlFieldMap& map);
    int ReadGroundOverlay(KmlFolder& container);
    int ReadScreenOverlay(KmlFolder& container);

    void SetCredentials(const QString* user, const QString* password);
    // The origin (scheme://host:port) the credentials belong to; they are
    // sent nowhere else, and only over https.
    void SetCredentialOrigin(const QString& origin) { credentialOrigin_ = origin; }
    void AddExtractedFile(const QString& path) { extractedFiles.insert(path); }
    void SetFetcher(KmlFetcher fetcher) { fetcher_ = std::move(fetcher); }
    void SetLimits(const KmlFetchLimits& limits) { limits_ = limits; }
    // The document's base: a folder or an http(s) address ending in '/'.
    void SetBaseFolder(const QString& base) { baseFolder = base; }
    // Off: no linked document is read; every network link is kept in
    // `networkLinks` with its href as written, for a caller that walks the
    // links itself.
    void SetFollowLinks(bool on) { followLinks_ = on; }

    // The import (kml_import.cpp).
    QemMgr* CreateLayers();
    int GetIconPattern(const QString& url, double scale, RenderParams& params, int patternId);
    // A packed DIB of the image a reference names (null when none), with the
    // colour key (0, or bit 31 with the transparent colour).
    ZuDibPtr LoadOverlayImage(const QString& reference, int32_t& colorKey);
    int GetGroundOverlayCount() const { return static_cast<int>(groundOverlays.size()); }
    QString GetGroundOverlay(int index, FRect& region) const;
    QString GetGroundOverlayName(int index) const;
    int GetNetworkLinks(std::vector<KmlNetworkLink>& out) const;

    // The bytes a reference names, resolved against this document's base
    // under the rules above; false when it is refused or cannot be had.
    bool LoadReference(const QString& reference, QByteArray& out, QString* resolved = nullptr);

    QString filePath;
    QString baseFolder;
    int32_t linkDepth = 0;
    std::set<QString> extractedFiles;
    QString userName;
    QString password;
    ZuProgress* progress = nullptr;
    double progressTotal = 1.0;
    int32_t cancelled = 0;
    int32_t styleCounter = 0;
    std::vector<KmlFolder> folders;
    std::vector<KmlGroundOverlay> groundOverlays;
    std::vector<KmlScreenOverlay> screenOverlays;
    std::map<QString, KmlStyleMap> styleMaps;
    std::map<QString, KmlStyle> styles;
    std::map<QString, KmlFieldMap> schemas;
    KmlFieldMap placemarkFields;
    std::vector<QString> folderLinks;
    std::vector<KmlNetworkLink> networkLinks;
    // The linked documents this read followed and could not read, with
    // those of the documents it read.
    std::vector<QString> unreadLinks;
    std::map<QString, int32_t> iconPatterns;
    int32_t groupCounter = 0;

private:
    // The element's name for matching: the local name for KML's own
    // namespaces (and an unbound "kml:" prefix), "gx:" + local for Google's
    // extensions, anything else left unmatched.
    QString MatchName() const;
    bool Is(const char* name) const;
    // The value of the element just started: its text or CDATA, up to and
    // including its end tag; an empty element gives "" and consumes nothing.
    QString ReadText();
    int ValueInt();
    double ValueReal();
    // Passes over the element just started, up to its end tag.
    int SkipElement();
    // Calls `child` at each node inside the element just started until its
    // end tag: 1 then, -1 at a read error, the document's end or (when
    // `cdataFails`) CDATA.
    int ForEachChild(const std::function<void()>& child, bool cdataFails = true);
    // ForEachChild for the parts of a style, which pass over CDATA (a
    // balloon's text, an extension's value) as the style itself does.
    int ForEachStyleChild(const std::function<void()>& child) { return ForEachChild(child, false); }
    // Reads the element just started up to its end tag: `child` at each
    // start tag inside it (its -1 ends the read with -1), `innerEnd`, when
    // given, at each end tag inside it. CDATA between them is passed over,
    // or ends the read with -1 when `cdataFails`. 1 at the element's end,
    // -1 at a read error or the document's end.
    int ReadChildren(const std::function<int()>& child, const std::function<void()>& innerEnd = {},
                     bool cdataFails = false);
    void EmitMember(KmlFolder& container, KmlPlacemark& placemark);
    void MergeChild(KmlReader& child, const KmlNetworkLink& link, const KmlFolder& container);
    bool Fetch(const QString& url, QByteArray& out);
    // The href of a link that is not read now, made absolute.
    QString AbsoluteLinkHref(const QString& href);
    void ReadLinkHref(const QString& href, KmlNetworkLink& link, const KmlFolder& container, bool& limited);
    bool CredentialsFor(const QString& url) const;
    // A folder of this read's own (mode 0700), made on first use.
    QString WorkFolder();
    // The bytes of an archive's entry, under the caps; false when missing.
    bool ReadArchiveEntry(const QString& archivePath, const QString& entry, QByteArray& out);
    // An icon or image href as the path or address it is read from: an
    // archive's entry unpacked into the reader's folder, else as
    // ResolveIconPath gives it.
    QString ResolveIconPath(const QString& href);
    KmlFolder& ImplicitContainer();
    int ReadPlacemarkChild(KmlPlacemark& placemark, const KmlFieldMap* fields, bool top, bool& geometry);
    // A south, north, east or west element into the region; false for any
    // other element.
    bool ReadRegionEdge(FRect& region);
    bool Budget(int64_t bytes);
    // The bytes of a reference already resolved by this reader.
    bool LoadResolved(const QString& resolved, QByteArray& out);
    void MakeOverlays(QemMgr& project, const std::map<int32_t, const KmlFolder*>& byId,
                      const ScaleDispControl& lastRange);

    int pendingEnd_ = 0;                   // an empty element's start was just returned
    std::unique_ptr<KmlFolder> implicit_;  // holds features written straight under kml
    bool implicitUsed_ = false;
    QString currentName_;
    int32_t lastDepth_ = 0;
    QString credentialOrigin_;
    bool followLinks_ = true;
    KmlFetcher fetcher_;
    KmlFetchLimits limits_;
    // Shared by a reader and its children: what the whole read fetched.
    struct Spent {
        int fetches = 0;
        int64_t bytes = 0;
        std::set<QString> visited;
    };
    std::shared_ptr<Spent> spent_;
    // Where fetched copies and the archive entries a document names are
    // put, shared by a reader and its children and removed with the last.
    std::shared_ptr<QTemporaryDir> workDir_;
    // An archive's document read into the work folder: its path, with the
    // archive remembered for the entries it names; empty when it has none.
    QString OpenArchive(const QString& archivePath);
    // The KMZ the document came from: relative references name its entries
    // (from the document's own folder inside it) before anything else.
    struct Archive {
        QString path;
        QString folder;
    };
    std::shared_ptr<Archive> archive_;

    friend class KmlReaderTestAccess;
};

// a/b/../c -> a/c; a text that starts with "/.." or has none is returned as
// it is.
QString NormalizeDotDot(const QString& text);
// A reference resolved against a base folder or address (RFC 3986).
QString ResolveReference(const QString& base, const QString& reference);
// Splits at blanks, commas, tabs, CR and LF; 0 with fewer than two parts.
int ParseCoordTuple(const QString& text, _FPOINT& out);
// The KML colour text (aabbggrr) as a number; see kml_reader.cpp.
uint32_t ParseKmlColor(const QString& text);
// The HTTP status of a GET into `out` (0 when it failed or was refused).
int HttpGet(QByteArray& out, const QString& url, const QString& user, const QString& password,
            int timeoutMs = 60000);
void SlashToBackslash(QString& text);
// An href against a document's base folder or address (RFC 3986), or the
// document's own folder when the base is empty. An empty text for an href
// a document of that base may not name: a network document names only
// http and https, a local one only files inside its folder (or http and
// https addresses, which the program's consent then governs).
QString ResolveIconPath(const QString& href, const QString& baseFolder, const QString& documentPath);
