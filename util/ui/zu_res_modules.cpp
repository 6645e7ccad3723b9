/*
 * Finds resources by walking a list of roots and converts the bytes into strings, images, cursors,
 * icons or memory files. SearchRoots fixes the order; ResourceAt reads one path, and FindResource
 * and FindImage return the first hit on top of it. String tables and inflated copies are cached
 * per root or path on first use. FreeAll drops those caches along with the modules, so pointers
 * and uncopied bytes taken from a module must not be used after it.
 */
#include "util/ui/zu_res_modules.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QResource>
#include <QtCore/QtEndian>
#include <QtGui/QPixmap>

#include <algorithm>
#include <vector>

#include "platform/ui/image_list.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_device.h"
#include "util/core/zu_sys_api.h"
#include "util/gfx/zu_compress.h"

namespace {

const QLatin1String kCompressedSuffix("-CPZ");

QString Unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar e = text[++i];
        out += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
    }
    return out;
}

std::optional<Qt::CursorShape> SystemCursorShape(int id)
{
    switch (id) {
        case IDC_ARROW:
            return Qt::ArrowCursor;
        case IDC_IBEAM:
            return Qt::IBeamCursor;
        case IDC_WAIT:
            return Qt::WaitCursor;
        case IDC_CROSS:
            return Qt::CrossCursor;
        case IDC_UPARROW:
            return Qt::UpArrowCursor;
        case IDC_SIZENWSE:
            return Qt::SizeFDiagCursor;
        case IDC_SIZENESW:
            return Qt::SizeBDiagCursor;
        case IDC_SIZEWE:
            return Qt::SizeHorCursor;
        case IDC_SIZENS:
            return Qt::SizeVerCursor;
        case IDC_SIZEALL:
            return Qt::SizeAllCursor;
        case IDC_NO:
            return Qt::ForbiddenCursor;
        case IDC_HAND:
            return Qt::PointingHandCursor;
        case IDC_APPSTARTING:
            return Qt::BusyCursor;
        case IDC_HELP:
            return Qt::WhatsThisCursor;
        default:
            return std::nullopt;
    }
}

// Bits per pixel of a stored strip: the BMP header's count, else what the
// decoded image shows (a 32-bit image without alpha came from 24 bits).
int StripBitsPerPixel(const QByteArray& bytes, const QImage& image)
{
    // The count is a 16-bit field at offset 28, hence at least 30 bytes. The header is preferred
    // because decoding may change the depth.
    if (bytes.size() >= 30 && bytes.startsWith("BM"))
        return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData()) + 28);
    if (image.depth() == 32 && !image.hasAlphaChannel()) return 24;
    return image.depth();
}

unsigned ColorFlags(int bitsPerPixel)
{
    switch (bitsPerPixel) {
        case 8:
            return ILC_COLOR8;
        case 16:
            return ILC_COLOR16;
        case 24:
            return ILC_COLOR24;
        case 32:
            return ILC_COLOR32;
        // Depths without a case of their own, such as 1 and 4, end up here.
        default:
            return ILC_COLOR4;
    }
}

}  // namespace

// Type 10 gives "#10", name 500 gives "500" and "data" gives "DATA". The upper-casing is what
// makes lookups ignore case, provided the stored paths are upper-case.
QString ZuResId::PathPart(bool isType) const
{
    if (IsInt()) return (isType ? QStringLiteral("#") : QString()) + QString::number(id_);
    return name_.toUpper();
}

ZuResModules& ZuResModules::Instance()
{
    static ZuResModules instance;
    return instance;
}

ZuResModules::ZuResModules(QString appRoot) : appRoot_(std::move(appRoot)) {}

void ZuResModules::AddModuleRoot(const QString& root)
{
    modules_.append(root);
    // The empty entry keeps both lists the same length and tells FreeAll that there is no file to
    // unregister.
    registeredFiles_.append(QString());
}

bool ZuResModules::AddModuleFile(const QString& rccPath)
{
    const QFileInfo file(rccPath);
    // Both paths are canonical, so links are resolved before the directories are compared: a link
    // in the program directory that leads elsewhere is refused. A missing file has an empty
    // canonical path.
    const QString canonical = file.canonicalFilePath();
    const QString programDir = QDir(QCoreApplication::applicationDirPath()).canonicalPath();
    if (canonical.isEmpty() || programDir.isEmpty() || !file.isFile()) return false;
    const QFileInfo real(canonical);
    if (real.canonicalPath() != programDir) return false;
    if (real.permissions() & QFileDevice::WriteOther) return false;
    if (QFileInfo(programDir).permissions() & QFileDevice::WriteOther) return false;

    // The serial keeps counting after FreeAll, so a map root is not handed out twice in one run
    // and files cannot collide in the resource tree.
    static int serial = 0;
    const QString mapRoot = QStringLiteral("/kivmod%1").arg(++serial);
    if (!QResource::registerResource(canonical, mapRoot)) return false;
    // Lookups need the path with a leading colon, while registration takes it without; FreeAll
    // strips the colon again with mid(1).
    modules_.append(QLatin1Char(':') + mapRoot);
    registeredFiles_.append(canonical);
    return true;
}

void ZuResModules::FreeAll()
{
    for (qsizetype i = modules_.size() - 1; i >= 0; --i) {
        const QString& root = modules_[i];
        if (!registeredFiles_[i].isEmpty()) QResource::unregisterResource(registeredFiles_[i], root.mid(1));
        stringTables_.remove(root);
        // The slash in the prefix keeps a root such as :/a from also clearing the copies of :/ab.
        // Entries of the application root stay cached.
        inflatedCopies_.removeIf([&root](const auto& it) { return it.key().startsWith(root + u'/'); });
    }
    modules_.clear();
    registeredFiles_.clear();
}

// With modules A and B added in that order this gives B, A, then the application root.
QStringList ZuResModules::SearchRoots() const
{
    QStringList roots(modules_.rbegin(), modules_.rend());
    roots.append(appRoot_);
    return roots;
}

std::optional<QByteArray> ZuResModules::ResourceAt(const QString& root, const QString& type,
                                                   const QString& name) const
{
    const QString path = root + u'/' + type + u'/' + name;
    const QResource resource(path);
    // A directory in the resource tree also counts as a valid QResource, so it is ruled out
    // separately.
    if (!resource.isValid() || QFileInfo(path).isDir()) return std::nullopt;
    // An uncompressed entry is wrapped without a copy, so the array is only a view of the module's
    // memory.
    if (resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
    // Inflated once and kept, so that repeated lookups return the same buffer. Later inserts may
    // move the QByteArray objects in the hash, but not the buffers they point to.
    auto it = inflatedCopies_.find(path);
    if (it == inflatedCopies_.end()) it = inflatedCopies_.insert(path, resource.uncompressedData());
    return *it;
}

// An empty resource still counts as found and ends the search. When nothing is found, *size is
// left as it was.
std::optional<QByteArray> ZuResModules::FindResource(const ZuResId& name, const ZuResId& type,
                                                     uint64_t* size) const
{
    const QString typePart = type.PathPart(true);
    const QString namePart = name.PathPart(false);
    for (const QString& root : SearchRoots()) {
        if (auto bytes = ResourceAt(root, typePart, namePart)) {
            if (size) *size = uint64_t(bytes->size());
            return bytes;
        }
    }
    return std::nullopt;
}

const uint8_t* ZuResModules::LockResourceData(const ZuResId& name, const ZuResId& type, uint64_t* size) const
{
    // The local array ends with this call, but the pointer stays good: the data belongs to the
    // module or to inflatedCopies_.
    const auto bytes = FindResource(name, type, size);
    return bytes ? reinterpret_cast<const uint8_t*>(bytes->constData()) : nullptr;
}

// Parses the table of a root once. A root without a table gets an empty one cached, so it is not
// looked up again. The reference points into stringTables_ and should be used before another table
// is inserted.
const QHash<int, QString>& ZuResModules::StringTable(const QString& root) const
{
    auto it = stringTables_.find(root);
    if (it != stringTables_.end()) return *it;
    QHash<int, QString> table;
    const QResource resource(root + QStringLiteral("/STRINGS"));
    if (resource.isValid() && !QFileInfo(resource.fileName()).isDir()) {
        const QString text = QString::fromUtf8(resource.uncompressedData());
        for (QStringView line : QStringView(text).split(u'\n')) {
            if (line.endsWith(u'\r')) line.chop(1);
            const qsizetype tab = line.indexOf(u'\t');
            // Skips lines without a tab or without an id before it. If an id occurs twice, the
            // later line wins.
            if (tab <= 0) continue;
            bool ok = false;
            const int id = line.left(tab).toInt(&ok);
            if (ok) table.insert(id, Unescape(line.mid(tab + 1)));
        }
    }
    return *stringTables_.insert(root, table);
}

bool ZuResModules::LoadString(int id, char16_t* buffer, int capacity) const
{
    if (!buffer || capacity <= 0) return false;
    // Set before the search, so a failed lookup leaves an empty string and not the old content.
    buffer[0] = 0;
    for (const QString& root : SearchRoots()) {
        const QString text = StringTable(root).value(id);
        // An empty text counts as absent, so a module cannot blank out a string of a root searched
        // after it.
        if (text.isEmpty()) continue;
        const int n = int(std::min<qsizetype>(text.size(), capacity - 1));
        std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), n, buffer);
        buffer[n] = 0;
        return true;
    }
    return false;
}

QString ZuResModules::LoadString(int id) const
{
    std::vector<char16_t> buffer(kStringBuffer);
    if (!LoadString(id, buffer.data(), kStringBuffer)) return QString();
    return QString::fromUtf16(buffer.data());
}

// Unlike FindResource, this goes on to the next root when the bytes do not decode. *bytes is set
// only together with a decoded image, so the two belong to each other.
QImage ZuResModules::FindImage(const QString& kind, const ZuResId& id, QByteArray* bytes) const
{
    const QString namePart = id.PathPart(false);
    for (const QString& root : SearchRoots()) {
        const auto data = ResourceAt(root, kind, namePart);
        if (!data) continue;
        QImage image = QImage::fromData(*data);
        if (image.isNull()) continue;
        if (bytes) *bytes = *data;
        return image;
    }
    return QImage();
}

QImage ZuResModules::LoadBitmap(const ZuResId& id, int flags) const
{
    QImage bitmap = FindImage(QStringLiteral("BITMAP"), id);
    return (flags & kScaleToScreen) ? ScaleBitmapToScreen(std::move(bitmap)) : bitmap;
}

bool ZuResModules::LoadImageList(const ZuResId& id, CImageList& list, int imageWidth, COLORREF mask,
                                 int flags) const
{
    if (imageWidth <= 0) return false;
    QByteArray bytes;
    QImage strip = FindImage(QStringLiteral("BITMAP"), id, &bytes);
    if (strip.isNull()) return false;
    const int bitsPerPixel = StripBitsPerPixel(bytes, strip);
    const int dpi = ScreenDpi();
    if ((flags & kScaleToScreen) && dpi > 96) {
        // The count is taken before scaling, and the new width is built from whole images, so that
        // the cell borders stay on pixel boundaries. At 120 DPI a 100-pixel strip of 16-pixel
        // images has 6 images and becomes 6 * 20 = 120 wide, not 125.
        const int count = strip.width() / imageWidth;
        imageWidth = imageWidth * dpi / 96;
        // Fast transformation does not blend neighbouring pixels, so the mask colour stays exact
        // for Add.
        strip = strip.scaled(imageWidth * count, strip.height() * dpi / 96, Qt::IgnoreAspectRatio,
                             Qt::FastTransformation);
    }
    unsigned listFlags = ColorFlags(bitsPerPixel);
    if (mask != CLR_NONE) listFlags |= ILC_MASK;
    if (!list.Create(imageWidth, strip.height(), listFlags, 0, 0)) return false;
    list.Add(strip, mask);
    return true;
}

std::optional<QCursor> ZuResModules::LoadCursor(const ZuResId& id) const
{
    QByteArray bytes;
    const QImage image = FindImage(QStringLiteral("CURSOR"), id, &bytes);
    if (!image.isNull()) {
        int hotX = -1, hotY = -1;  // centre, unless a cursor file names its hot spot
        const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
        // A cursor file starts with a zero word and type 2, then has the hot spot of its first
        // image at offsets 10 and 12. In icon files those fields mean something else, hence the
        // type check.
        if (bytes.size() >= 22 && qFromLittleEndian<quint16>(b) == 0 &&
            qFromLittleEndian<quint16>(b + 2) == 2) {
            hotX = qFromLittleEndian<quint16>(b + 10);
            hotY = qFromLittleEndian<quint16>(b + 12);
        }
        return QCursor(QPixmap::fromImage(image), hotX, hotY);
    }
    // Reached only when no root has a usable image, so a module can replace a system cursor by
    // using its id.
    if (id.IsInt()) {
        if (const auto shape = SystemCursorShape(id.Id())) return QCursor(*shape);
    }
    return std::nullopt;
}

QIcon ZuResModules::LoadIcon(const ZuResId& id) const
{
    const QImage image = FindImage(QStringLiteral("ICON"), id);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// Tries the exact type in all roots before the compressed one, so a plain copy in the application
// wins over a "-CPZ" copy in a module. Integer types have no compressed twin. A plain result reads
// the module's memory in place and must be gone before FreeAll.
std::unique_ptr<ZuMemFile> ZuResModules::LoadResourceFile(const ZuResId& name, const ZuResId& type) const
{
    ZuResId effective = type;
    auto bytes = FindResource(name, effective);
    if (!bytes && !type.IsInt() && !IsCompressedType(type)) {
        effective = ZuResId(type.Name() + kCompressedSuffix);
        bytes = FindResource(name, effective);
    }
    if (!bytes) return nullptr;
    // The module's memory is read-only; the views below never write to it.
    auto* data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes->constData()));
    if (IsCompressedType(effective)) {
        auto inflated = std::make_unique<ZuMemFile>(true);
        ZuMemFile view(data, uint64_t(bytes->size()), 0, false);
        ZuFileDevice source(&view);
        ZuFileDevice destination(inflated.get());
        int status = 0;
        const uint32_t produced = ZuCompress::InflateFileToFile(&destination, &source, nullptr, &status);
        // Compressed bytes handed out as if plain would only mislead the
        // caller's parser: a stream that does not inflate is absent.
        if (produced == 0 || status != 0) return nullptr;
        // Inflating leaves the position at the end of the written data, while callers expect
        // offset 0.
        inflated->SeekToBegin();
        return inflated;
    }
    return std::make_unique<ZuMemFile>(data, uint64_t(bytes->size()), 0u, false);
}

// Measures again on each call, so a changed screen DPI takes effect with the next load.
int ZuResModules::ScreenDpi()
{
    ZuSysApi& api = ZuSysApi::Instance();
    api.MeasureScreenDpi();
    return api.GetScreenDpi();
}

QImage ZuResModules::ScaleBitmapToScreen(QImage bitmap)
{
    if (bitmap.isNull()) return bitmap;
    const int dpi = ScreenDpi();
    if (dpi <= 96) return bitmap;
    // Multiplying first keeps the fraction: 100 * 120 / 96 is 125, whereas 120 / 96 alone would be
    // cut to 1.
    return bitmap.scaled(bitmap.width() * dpi / 96, bitmap.height() * dpi / 96, Qt::IgnoreAspectRatio,
                         Qt::FastTransformation);
}

bool ZuResModules::IsCompressedType(const ZuResId& type)
{
    const QString& name = type.Name();
    // The length check demands at least one character before the suffix, so "-CPZ" alone is an
    // ordinary type.
    return !type.IsInt() && name.size() > 4 && name.endsWith(kCompressedSuffix, Qt::CaseInsensitive);
}
