#pragma once
// The one place the program loads its resources from: strings, bitmaps,
// image lists, icons, cursors and custom data. Extra modules are searched
// before the application's own resources, the module added last first, so
// that a later module overrides any resource by type and name.
//
// A module is a root of the Qt resource tree (compiled in with rcc, or an
// .rcc file registered at run time). Inside it a resource lives at
// <root>/<TYPE>/<NAME>: names and types upper-cased as the Windows
// resource compiler stored them, integer identifiers in decimal and
// integer types as "#<n>". Bitmaps, icons and cursors sit under BITMAP,
// ICON and CURSOR in any format QImage reads; strings in one UTF-8 table
// <root>/STRINGS of "<id><TAB><text>" lines (\n, \t and \\ escaped).
//
// A custom type whose name ends in "-CPZ" holds one bare zlib stream
// (RFC 1950, no size prefix); LoadResourceFile inflates it, so callers
// never see whether a resource was stored plain or compressed.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QCursor>
#include <QtGui/QIcon>
#include <QtGui/QImage>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/value_types.h"

class CImageList;
class ZuMemFile;

// A resource name or an integer identifier (below 65536).
class ZuResId {
public:
    ZuResId(int id) : id_(id) {}  // NOLINT: both forms stand in the same place
    ZuResId(const QString& name) : name_(name) {}
    ZuResId(const char* name) : name_(QString::fromUtf8(name)) {}
    bool IsInt() const { return id_ >= 0; }
    int Id() const { return id_; }
    const QString& Name() const { return name_; }
    // The path component under which the resource is stored.
    QString PathPart(bool isType) const;

private:
    int id_ = -1;
    QString name_;
};

// Windows system cursor identifiers answered when no module has the cursor.
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_UPARROW = 32516;
constexpr int IDC_SIZENWSE = 32642;
constexpr int IDC_SIZENESW = 32643;
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_SIZENS = 32645;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;
constexpr int IDC_APPSTARTING = 32650;
constexpr int IDC_HELP = 32651;

class ZuResModules {
public:
    // LoadBitmap / LoadImageList flag: enlarge for screens above 96 DPI.
    static constexpr int kScaleToScreen = 1;
    // The string loader's buffer, in characters.
    static constexpr int kStringBuffer = 8192;

    static ZuResModules& Instance();

    explicit ZuResModules(QString appRoot = QStringLiteral(":/kiv"));
    ~ZuResModules() { FreeAll(); }
    ZuResModules(const ZuResModules&) = delete;
    ZuResModules& operator=(const ZuResModules&) = delete;

    // A module already in the resource tree (compiled in).
    void AddModuleRoot(const QString& root);
    // Registers an .rcc file as a module. Only files in the program's own
    // directory that others cannot write are taken: a module overrides
    // every resource, so it must never come from data or the working
    // directory. False when refused or unreadable.
    bool AddModuleFile(const QString& rccPath);
    int GetModuleCount() const { return int(modules_.size()); }
    // Frees the modules, last first, and empties the list.
    void FreeAll();

    // The bytes (without copy where the module allows), or nothing.
    std::optional<QByteArray> FindResource(const ZuResId& name, const ZuResId& type,
                                           uint64_t* size = nullptr) const;
    // Pointer valid while the module is loaded; null when absent.
    const uint8_t* LockResourceData(const ZuResId& name, const ZuResId& type, uint64_t* size) const;
    // True when a non-empty string was found; copies at most capacity - 1
    // characters and a terminating zero.
    bool LoadString(int id, char16_t* buffer, int capacity) const;
    // Empty when absent; cut to kStringBuffer - 1 characters.
    QString LoadString(int id) const;
    // Null image when absent.
    QImage LoadBitmap(const ZuResId& id, int flags = 0) const;
    bool LoadImageList(const ZuResId& id, CImageList& list, int imageWidth, COLORREF mask, int flags) const;
    // Falls back to the system cursors for the IDC_ identifiers.
    std::optional<QCursor> LoadCursor(const ZuResId& id) const;
    // Null icon when absent.
    QIcon LoadIcon(const ZuResId& id) const;
    // A memory file at offset 0 (inflated for "-CPZ" types; a plain type
    // also finds its "-CPZ" copy), or null. A compressed resource that does
    // not inflate gives null rather than its compressed bytes.
    std::unique_ptr<ZuMemFile> LoadResourceFile(const ZuResId& name, const ZuResId& type) const;

    // Enlarges by screen DPI / 96 (integer arithmetic) above 96 DPI.
    static QImage ScaleBitmapToScreen(QImage bitmap);
    static bool IsCompressedType(const ZuResId& type);
    static int ScreenDpi();

private:
    QStringList SearchRoots() const;
    // Bytes at root/type/name, or nothing.
    std::optional<QByteArray> ResourceAt(const QString& root, const QString& type, const QString& name) const;
    // The first module's bytes of a standard kind, decoded as an image.
    QImage FindImage(const QString& kind, const ZuResId& id, QByteArray* bytes = nullptr) const;
    const QHash<int, QString>& StringTable(const QString& root) const;

    QString appRoot_;
    QStringList modules_;
    QStringList registeredFiles_;                        // parallel to modules_; empty for compiled-in roots
    mutable QHash<QString, QByteArray> inflatedCopies_;  // keeps pointers of rcc-compressed entries valid
    mutable QHash<QString, QHash<int, QString>> stringTables_;
};
