/*
 * Moves one picture, its coordinate frame and its title between memory and three stored forms: a
 * binary record, a metafile file and an XML element. Readers first build a new handle from bytes
 * and pass it to SetHandle only when that worked, so a failed read leaves the earlier picture in
 * place. Load tries the binary record, then a metafile file, where enhanced bytes are tried before
 * translation from WMF. File contents named by a path come through QemReadRegularFile, which
 * bounds what is opened and held in memory. Reading a stored title or element is kept from marking
 * the object as modified.
 */
#include "engine/project/qem_metafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/base/qem_base_parser.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_id_registry.h"
#include "engine/base/qem_legacy_id.h"
#include "engine/project/wmf_to_emf.h"
#include "platform/core/crt_format.h"
#include "util/core/zu_native_path.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_sys.h"
#include "util/core/zu_xml_node.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// The local static is built on first use, inside the first constructor to run. It therefore
// outlives even a QemMetafile with static storage, whose destructor still needs it.
QemIdRegistry<QemMetafile>& Registry()
{
    static QemIdRegistry<QemMetafile> registry;
    return registry;
}

// Each entry is 8 bytes, a length and then an offset, and the table closes both headers: 700 + 32
// * 8 = 956 and 428 + 32 * 8 = 684.
constexpr int kEntries = 32;
constexpr int kTableAt = 700;
constexpr int kOldTableAt = 428;

// A position at or past the end gives 0; the plain unsigned difference would wrap to a huge count.
uint64_t Left(CFile* file)
{
    const uint64_t pos = file->GetPosition();
    const uint64_t end = file->GetLength();
    return end > pos ? end - pos : 0;
}

// The metafile data of a header that states n bytes; empty when they are
// not all there.
QByteArray ReadData(CFile* file, uint32_t n)
{
    // The stated size is compared with the bytes left before anything is allocated, so a damaged
    // header cannot ask for up to 4 GB. A stated size of 0 gives the same empty result as a
    // failure.
    if (n == 0 || n > Left(file)) return {};
    QByteArray bytes(qsizetype(n), Qt::Uninitialized);
    if (file->Read(bytes.data(), n) != n) return {};
    return bytes;
}

// A header whose first field is its own size, then the metafile data of
// the n bytes it states; empty when either is not all there.
template <size_t kSize>
QByteArray ReadHeadAndData(CFile* file, std::array<uint8_t, kSize>& head)
{
    // The size field also tells the two forms apart: a 684-byte header is refused where 956 is
    // expected, and the other way round. The file position has already moved when this fails.
    if (file->Read(head.data(), kSize) != unsigned(kSize) || QemBytes::GetI32(head.data()) != int32_t(kSize))
        return {};
    return ReadData(file, QemBytes::GetU32(head.data() + 4));
}

// The bytes of entry 0 (the title) at p + offset, at most what the file
// holds there.
QByteArray ReadEntry(CFile* file, uint64_t p, const uint8_t* table)
{
    const int32_t length = QemBytes::GetI32(table);
    const int32_t offset = QemBytes::GetI32(table + 4);
    if (length <= 0 || offset < 0) return {};
    // Added in 64 bits, so a large offset lands beyond the file length and is refused instead of
    // wrapping.
    const uint64_t at = p + uint64_t(offset);
    if (at >= file->GetLength() || file->Seek(int64_t(at), CFile::begin) == CFile::kSeekFailed) return {};
    const uint64_t n = std::min<uint64_t>(uint64_t(length), Left(file));
    QByteArray bytes(qsizetype(n), '\0');
    // Cut to the count really read, so no filler zeros pass for stored text.
    bytes.resize(qsizetype(file->Read(bytes.data(), unsigned(n))));
    return bytes;
}

// Reading a stored form is no change of the object.
void TakeTitle(QemBase& object, const QString& title)
{
    // A flag that was already set stays set; only the mark that setting the title may leave is
    // taken back.
    const bool modified = object.QemBase::IsModified();
    object.QemBase::SetTitle(&title);
    if (!modified) object.QemBase::SetModified(false);
}

}  // namespace

int QemOpenRegularFile(const QString& path, int64_t limit, int64_t* size)
{
    if (path.isEmpty() || ZuPath::UrlScheme(path) >= 2) return -1;
    const QByteArray native = ZuNativeName(ZuPath::ToLongPath(path));
    if (native.isEmpty()) return -1;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // Type and size are checked on the open descriptor, not on the path, so the file examined is
    // the one the caller reads even if the name is pointed elsewhere meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) {
        ::close(fd);
        return -1;
    }
    if (size) *size = st.st_size;
    return fd;
}

bool QemReadRegularFile(const QString& path, int64_t limit, QByteArray& out)
{
    out.clear();
    int64_t size = 0;
    const int fd = QemOpenRegularFile(path, limit, &size);
    if (fd < 0) return false;
    out.resize(qsizetype(size));
    qsizetype got = 0;
    // One read may return fewer bytes than asked. A file that shrank after its size was taken ends
    // the loop early and fails; one that grew yields just the first `size` bytes. An empty file
    // succeeds with empty output.
    while (got < out.size()) {
        const ssize_t r = ::read(fd, out.data() + got, size_t(out.size() - got));
        if (r <= 0) break;
        got += r;
    }
    const bool ok = got == out.size();
    if (!ok) out.clear();
    ::close(fd);
    return ok;
}

QemMetafile::QemMetafile()
{
    // The id comes first because the default title contains it; the flag is cleared last, after
    // both setters.
    QemBase::SetId(Registry().Add(this));
    QemBase::SetTitle(DefaultTitle(GetId()));
    QemBase::SetModified(false);
}

QemMetafile::~QemMetafile()
{
    SetHandle(nullptr);
    Registry().RemoveObject(GetId(), this);
}

std::unique_ptr<QemBase> QemMetafile::CreateObject() { return std::make_unique<QemMetafile>(); }

QString QemMetafile::DefaultTitle(int32_t id)
{
    return TextFormat(u"%s-%d",
                      ZuSys::IsJapanese() ? QStringLiteral(u"メタファイル") : QStringLiteral("MetaFile"), id);
}

void QemMetafile::SetHandle(HENHMETAFILE handle)
{
    // Without this test, setting the handle already held would delete it and then keep it.
    if (handle == handle_) return;
    if (handle_) DeleteEnhMetaFile(handle_);
    handle_ = handle;
}

QByteArray QemMetafile::GetEnhMetafileBytes() const { return handle_ ? handle_->bytes : QByteArray(); }

int QemMetafile::WriteBinary(CFile* file, int*, ZuProgress*)
{
    if (!file) return 0;
    const uint64_t p = file->GetPosition();
    std::array<uint8_t, kHeaderSize> head{};
    const QByteArray data = GetEnhMetafileBytes();
    QemBytes::PutI32(head.data(), kHeaderSize);
    QemBytes::PutU32(head.data() + 4, uint32_t(data.size()));
    CoordInfoRecord frame;
    GetRecord(frame);
    frame.Store(head.data() + 8);
    // Holds the header's place for now: the title's offset is known only once the metafile bytes
    // are out.
    file->Write(head.data(), kHeaderSize);
    if (!data.isEmpty()) file->Write(data.constData(), unsigned(data.size()));
    const QString title = GetTitle();
    // Length in bytes with the closing zero: "Sea" gives 2 * 3 + 2 = 8.
    QemBytes::PutI32(head.data() + kTableAt, int32_t(2 * title.size() + 2));
    QemBytes::PutI32(head.data() + kTableAt + 4, int32_t(file->GetPosition()));
    std::vector<uint8_t> text(size_t(2 * title.size() + 2), 0);
    for (qsizetype i = 0; i < title.size(); ++i) QemBytes::PutU16(&text[size_t(2 * i)], title[i].unicode());
    file->Write(text.data(), unsigned(text.size()));
    const uint64_t end = file->GetPosition();
    // Offsets count from the header.
    for (int i = 0; i < kEntries; ++i) {
        uint8_t* offset = head.data() + kTableAt + 8 * i + 4;
        // With the header at 100 and 50 metafile bytes, the title starts at 100 + 956 + 50 = 1106
        // and is stored as 1006. ReadEntry adds the header position back, so a record can sit
        // anywhere in a file.
        QemBytes::PutI32(offset, int32_t(int64_t(QemBytes::GetI32(offset)) - int64_t(p)));
    }
    // The finished header replaces the first one, then the position returns to the record's end so
    // that whatever is written next follows it.
    file->Seek(int64_t(p), CFile::begin);
    file->Write(head.data(), kHeaderSize);
    file->Seek(int64_t(end), CFile::begin);
    return 1;
}

int QemMetafile::ReadBinary(CFile* file, int*, ZuProgress*)
{
    if (!file) return 0;
    const uint64_t p = file->GetPosition();
    std::array<uint8_t, kHeaderSize> head{};
    const QByteArray data = ReadHeadAndData(file, head);
    if (data.isEmpty()) return 0;
    HENHMETAFILE made = SetEnhMetaFileBits(data);
    if (made) {
        SetHandle(made);
        CoordInfoRecord frame;
        frame.Load(head.data() + 8);
        SetRecord(frame);
        Recalc();
    }
    // The title is taken even if the bytes made no metafile; the result still reports only the
    // picture.
    const QByteArray title = ReadEntry(file, p, head.data() + kTableAt);
    if (!title.isEmpty()) {
        QString text;
        // Two bytes form one unit, low byte first, up to the first zero; an odd last byte is
        // ignored. 53 00 65 00 00 00 gives "Se".
        for (qsizetype i = 0; i + 1 < title.size(); i += 2) {
            const char16_t c = char16_t(uint8_t(title[i]) | uint8_t(title[i + 1]) << 8);
            if (!c) break;
            text += QChar(c);
        }
        TakeTitle(*this, text);
    }
    return made ? 1 : 0;
}

int QemMetafile::ReadBinaryOld(CFile* file)
{
    if (!file) return 0;
    const uint64_t p = file->GetPosition();
    std::array<uint8_t, kOldHeaderSize> head{};
    const QByteArray data = ReadHeadAndData(file, head);
    if (data.isEmpty()) return 0;
    HENHMETAFILE made = SetEnhMetaFileBits(data);
    if (made) {
        SetHandle(made);
        std::array<uint8_t, CoordInfoRecord::kSize> record{};
        // The 420-byte frame is converted to the current record layout first, so both forms load
        // through CoordInfoRecord.
        ConvertCoordRecord420(record.data(), head.data() + 8, nullptr);
        CoordInfoRecord frame;
        frame.Load(record.data());
        SetRecord(frame);
        Recalc();
    }
    const QByteArray title = ReadEntry(file, p, head.data() + kOldTableAt);
    if (!title.isEmpty()) {
        // The 8-bit title ends at its first zero byte, or at the end of the entry if it has none.
        const qsizetype end = title.indexOf('\0');
        const QByteArray bytes = end < 0 ? title : title.left(end);
        QString text;
        if (!bytes.isEmpty()) ZuStr::AnsiToCStringN(bytes.constData(), int(bytes.size()), text);
        TakeTitle(*this, text);
    }
    return made ? 1 : 0;
}

int QemMetafile::Load(const QString& path, int* code, ZuProgress* progress)
{
    QByteArray probe;
    // Only regular files: the binary reader would read a device for ever.
    if (!QemReadRegularFile(path, kMaxFileBytes, probe)) {
        QemSetCode(code, kQemIoCannotRead);
        return 0;
    }
    int ok = QemBase::Load(path, code, progress);
    if (!ok) ok = LoadMetafileFile(path);
    if (!ok) return 0;
    // Reached only after a successful load, so a failed one does not set the path here.
    QemBase::SetPathName(&path);
    return 1;
}

int QemMetafile::LoadMetafileFile(const QString& path)
{
    QByteArray bytes;
    if (!QemReadRegularFile(path, kMaxFileBytes, bytes)) return 0;
    HENHMETAFILE made = SetEnhMetaFileBits(bytes);
    // Translation is the fallback for bytes that are not an enhanced metafile; it reads the file
    // again by path.
    if (!made) made = LoadWmfFile(path);
    if (!made) return 0;
    SetHandle(made);
    return 1;
}

HENHMETAFILE QemMetafile::LoadWmfFile(const QString& path, int* code)
{
    QByteArray bytes;
    if (!QemReadRegularFile(path, kMaxFileBytes, bytes)) {
        if (code) *code = kWmfNotWmf;
        return nullptr;
    }
    int why = kWmfOk;
    const QByteArray emf = TranslateWmfToEmf(bytes, &why);
    // The code reports the translation alone; whether a picture was made shows in the returned
    // handle.
    if (code) *code = why;
    return emf.isEmpty() ? nullptr : SetEnhMetaFileBits(emf);
}

int QemMetafile::SaveEmfFile(const QString& path)
{
    if (!handle_) return 0;
    HENHMETAFILE copy = CopyEnhMetaFileW(handle_, path);
    if (!copy) return 0;
    // Releases only the handle of the copy; the written file and the picture held here stay.
    DeleteEnhMetaFile(copy);
    return 1;
}

int QemMetafile::WriteXml(ZuXmlWriter* writer, int level, ZuProgress*)
{
    if (!writer) return 0;
    writer->Printf(level, u"<QemMetafile>");
    writer->Printf(level + 1, u"<Title>%s</Title>", ZuXml::Escape(GetTitle(), true));
    CoordInfo::WriteXml(*writer, level + 1);
    QString path;
    WriteMetafileSideFile(writer, path, this);
    // The path stays empty when no side file was named, and the element is then left out.
    if (!path.isEmpty())
        writer->Printf(level + 1, u"<MetafilePath>%s</MetafilePath>", ZuXml::Escape(path, true));
    writer->Printf(level, u"</QemMetafile>");
    return 1;
}

int QemMetafile::ReadXmlElement(ZuXmlElement* element, QemBaseParser* parser)
{
    if (!element || element->GetObjectType() != ZUXML_ELEMENT ||
        element->GetName() != QStringLiteral("QemMetafile"))
        return 0;
    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlNode* node = element->GetChild(i);
        if (!node || node->GetObjectType() != ZUXML_ELEMENT) continue;
        const auto* child = static_cast<const ZuXmlElement*>(node);
        const QString name = child->GetName();
        if (name == QStringLiteral("Title")) {
            const QString title = ZuXml::ElementString(child);
            QemBase::SetTitle(&title);
        } else if (name == QStringLiteral("MetafilePath")) {
            const QString stored = ZuXml::ElementString(child).trimmed();
            QString path = stored;
            // A path the parser cannot resolve skips this element, not the rest. Neither that nor
            // an unreadable picture changes the result of 1.
            if (parser && !parser->GetFullPath(path, stored)) continue;
            LoadMetafileFile(path);
        }
    }
    SetModified(false);
    return 1;
}

void QemMetafile::OnXmlLoaded(QemBaseParser*) { SetModified(false); }
