// The image steps of opening a picture file: from the project's network
// source, from an internet address (http and https only, through the
// download layer with its certificate checks, time-outs and size cap), or
// from a regular file of this machine. Fetched bytes are decoded only by
// the image readers; what is copied to disk for them lies in this user's
// own temporary folder and is deleted at once.

#include <unistd.h>

#include <memory>

#include "engine/base/qem_class_registry.h"
#include "engine/base/qem_sections.h"
#include "engine/base/qem_xml_records.h"
#include "engine/project/qem_metafile.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"

namespace {

// Fetched pictures above this are not taken (the download layer's own cap).
constexpr int64_t kMaxFetchedBytes = int64_t{512} << 20;
// Local picture files above this are not opened.
constexpr int64_t kMaxLocalBytes = int64_t{4} << 30;

bool Is(const QString& extension, const char* name) { return extension == QLatin1String(name); }

// A path of this machine naming a regular file of at most `limit` bytes.
bool IsRegularFile(const QString& path, int64_t limit)
{
    const int fd = QemOpenRegularFile(path, limit);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The whole of an opened file, when it is not above the cap.
QByteArray ReadWhole(CFile* file)
{
    QByteArray bytes;
    try {
        const uint64_t length = file->GetLength();
        if (length == 0 || length > uint64_t(kMaxFetchedBytes)) return {};
        bytes.resize(qsizetype(length));
        file->SeekToBegin();
        qsizetype got = 0;
        while (got < bytes.size()) {
            const unsigned n = file->Read(bytes.data() + got, unsigned(bytes.size() - got));
            if (n == 0) break;
            got += qsizetype(n);
        }
        if (got != bytes.size()) return {};
    } catch (const CFileException&) {
        return {};
    }
    return bytes;
}

// Whether a file name can end in `extension` wherever project files are
// used: the characters that Windows refuses in a name (an address's query
// text, for instance) make the downloaded picture go by its content.
bool NameTakes(const QString& extension)
{
    if (extension.isEmpty()) return false;
    for (const QChar c : extension)
        if (c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c)) return false;
    // "pic", ten digits and the extension within a name's 255 bytes.
    return 13 + extension.toUtf8().size() <= 255;
}

// `bytes` into a new file of this user's temporary folder named from "pic"
// and `extension`; its path, or empty when it could not be made.
QString WriteTemporary(const QByteArray& bytes, const QString& extension)
{
    QString name;
    std::unique_ptr<CFile> out = ZuFile::CreateUniqueTemp(QStringLiteral("pic"), extension, name);
    if (name.isEmpty() || !out) return {};
    try {
        WriteFileBytes(out.get(), bytes.constData(), bytes.size());
        out->Close();
    } catch (const CFileException&) {
        out.reset();
        ZuPath::DeleteFile(name, 0);
        return {};
    }
    return name;
}

// What the PNG reader's transparent value means for the decoded image:
// the colour itself above 8 bits per pixel, else an index into the colour
// table. False when there is none (or the index is outside the table).
bool PngTransparentColour(QemSideImage* side, int32_t value, COLORREF& colour)
{
    if (!(uint32_t(value) & 0x80000000u)) return false;
    const uint32_t low = uint32_t(value) & 0xFFFFFF;
    BITMAPINFOHEADER h{};
    if (!side->GetSideImageHeader(h)) return false;
    if (h.biBitCount > 8) {
        colour = low;
        return true;
    }
    const QByteArray dib = side->GetSideImageDib();
    const uint32_t count = h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount);
    if (low >= count || h.biSize < 40 || uint64_t(dib.size()) < uint64_t(h.biSize) + 4 * (uint64_t(low) + 1))
        return false;
    const auto* entry = reinterpret_cast<const uint8_t*>(dib.constData()) + h.biSize + 4 * low;
    colour = RGB(entry[2], entry[1], entry[0]);
    return true;
}

}  // namespace

int QemPicture::LoadImageFile(const QString& path, const QString& located, const QString& extension,
                              int* code, ZuProgress* progress, int mode)
{
    std::unique_ptr<QemBase> image = QemClassRegistry::Create(QStringLiteral("QemImage"));
    if (!image) return 0;
    auto* side = dynamic_cast<QemSideImage*>(image.get());
    // A picture that came from elsewhere keeps the name it was asked for,
    // so that it is stored by that name and fetched again from it.
    auto attach = [&](bool takeTransparency) {
        image->SetPathName(&path);
        image->SetModified(false);
        QemBase* made = image.release();
        SetImage(made, mode);
        if (takeTransparency && mode == kContent && side) {
            COLORREF colour = 0;
            Transparent = side->GetSideImageTransparent(&colour) ? 1 : 0;
            TpColor = colour;
        }
        return 1;
    };

    // a. The project's network source.
    QemMgr* project = GetProject();
    if (project && project->HasNetSource() && side) {
        const bool decoded =
            Is(extension, ".jpg") || Is(extension, ".jpeg") || Is(extension, ".png") || Is(extension, ".rez");
        if (!decoded) {
            QString copy;
            project->DownloadNetFile(path, copy, 1, nullptr);
            if (!copy.isEmpty()) {
                const int ok = image->Load(copy, nullptr, nullptr);
                ZuPath::DeleteFile(copy, 0);
                if (ok) return attach(false);
            }
        } else if (std::unique_ptr<CFile> in{project->OpenNetFile(&path, 0, nullptr)}) {
            const QByteArray bytes = ReadWhole(in.get());
            in.reset();
            int32_t transparent = 0;
            if (side->DecodeSideImage(
                    bytes, extension == QLatin1String(".jpeg") ? QStringLiteral(".jpg") : extension,
                    QString(), &transparent)) {
                COLORREF colour = 0;
                if (Is(extension, ".png") && PngTransparentColour(side, transparent, colour))
                    side->SetTransparentColor(colour);
                return attach(false);
            }
        }
    }

    // b. An internet address.
    if (side) {
        if (std::unique_ptr<CMemFile> content = ZuFile::DownloadUrl(path)) {
            const QByteArray bytes = ReadWhole(content.get());
            content.reset();
            const QString temporary = NameTakes(extension) ? WriteTemporary(bytes, extension) : QString();
            if (!temporary.isEmpty()) {
                const int ok = image->Load(temporary, code, progress);
                ZuPath::DeleteFile(temporary, 0);
                return ok ? attach(true) : 0;
            }
            // A name the extension cannot end: the picture goes by its
            // content, tried by each reader in turn.
            const QString byContent = WriteTemporary(bytes, QStringLiteral(".pic"));
            if (!byContent.isEmpty()) {
                if (mode == kContent) Transparent = TransparentEx = 0, TpColor = 0;
                int32_t transparent = 0;
                const int ok = side->DecodeSideImage(bytes, QString(), byContent, &transparent);
                ZuPath::DeleteFile(byContent, 0);
                if (!ok) return 0;
                COLORREF colour = 0;
                const bool keyed = PngTransparentColour(side, transparent, colour);
                attach(false);
                if (keyed && mode == kContent) {
                    Transparent = 1;
                    TpColor = colour;
                }
                return 1;
            }
        }
    }

    // c. A regular file of this machine (a device or a pipe would never end).
    if (!IsRegularFile(located, kMaxLocalBytes)) return 0;
    if (!image->Load(located, code, progress)) return 0;
    image->SetModified(false);
    SetImage(image.release(), mode);
    return 1;
}
