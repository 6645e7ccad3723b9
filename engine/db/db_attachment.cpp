/*
 * Reads attachment blocks: it validates the head, finds the data through descriptors, and lists
 * files, opens an embedded database or inflates a sound or capture into a new file. IsValid is the
 * gate: the kind, payload and total size become 0 or null for a bad block, and the other readers
 * build on these instead of testing the head again. Sound and capture share Extract and differ in
 * record size and a few fields. Summary turns the same calls into display text without writing a
 * file.
 */
#include "engine/db/db_attachment.h"

#include <algorithm>
#include <cstring>

#include <QtCore/QFile>

#include "engine/base/qem_record.h"
#include "engine/base/qem_sections.h"
#include "engine/db/qem_db.h"
#include "platform/core/file_system.h"
#include "util/core/zu_file.h"
#include "util/core/zu_zlib_block.h"

namespace {

// Both heads are measured from the block's start. The payload size in the head leaves out these 12
// bytes, and the longer list head takes its other 20 from the payload.
constexpr int kHead = 12;
constexpr int kListHead = 32;
// The record starts at 32 and the descriptor of its data follows directly: at 32 + 88 = 120 for a
// sound, at 32 + 128 = 160 for a capture.
constexpr int kSoundRecord = 88;
constexpr int kCaptureRecord = 128;

int32_t I32(const uint8_t* p) { return LoadRecord<int32_t>(p); }

// Creates `path` exclusively; when it is taken, "-2", "-3"... go before
// the extension. The name used, or empty.
QString CreateExclusive(const QString& path, QFile& file)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    for (int k = 1; k <= 1000; ++k) {
        const QString name = k == 1 ? path : path.left(dot) + QStringLiteral("-%1").arg(k) + path.mid(dot);
        file.setFileName(name);
        // NewOnly makes the test for an existing file and the creation one step, so a file that
        // appears in between is not overwritten.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return name;
        // The open failed though the name is free, for example because the folder is missing;
        // other numbers would not help.
        if (!QFile::exists(name)) return {};
    }
    return {};
}

}  // namespace

DbAttachment::DbAttachment(const void* block, int64_t available)
    : block_(static_cast<const uint8_t*>(block)), available_(available)
{
}

// block_ points into owned_, so owned_ has to be declared, and thus initialised, before it. The
// shared copy keeps the bytes alive after the caller's array is gone.
DbAttachment::DbAttachment(const QByteArray& bytes)
    : owned_(bytes), block_(reinterpret_cast<const uint8_t*>(owned_.constData())), available_(owned_.size())
{
}

bool DbAttachment::IsValid() const
{
    if (!block_) return false;
    if (available_ >= 0 && available_ < kHead) return false;
    if (LoadRecord<uint32_t>(block_) != kMagic) return false;
    const int32_t payload = I32(block_ + 8);
    if (payload < 0) return false;
    // Widened to 64 bits because a payload near the int32 maximum plus 12 would overflow. A
    // payload of 100 needs 112 available bytes; more than that is accepted. A negative
    // `available_` leaves the head's own size as the only bound.
    return available_ < 0 || int64_t(payload) + kHead <= available_;
}

int32_t DbAttachment::GetKind() const { return IsValid() ? I32(block_ + 4) : 0; }

const uint8_t* DbAttachment::GetPayload(int64_t* size) const
{
    if (!IsValid()) {
        if (size) *size = 0;
        return nullptr;
    }
    if (size) *size = I32(block_ + 8);
    return block_ + kHead;
}

int64_t DbAttachment::GetTotalSize() const { return IsValid() ? int64_t(I32(block_ + 8)) + kHead : 0; }

std::unique_ptr<QemDb> DbAttachment::OpenDatabase() const
{
    int64_t size = 0;
    const uint8_t* payload = GetPayload(&size);
    if (!payload || size <= 0) return nullptr;
    // The memory file takes a writable pointer, so it gets a copy and the caller's block stays
    // untouched. The copy must outlive the read.
    QByteArray copy(reinterpret_cast<const char*>(payload), qsizetype(size));
    ZuMemFile file(reinterpret_cast<uint8_t*>(copy.data()), uint64_t(size), 0, false);
    auto db = std::make_unique<QemDb>();
    int code = 0;
    if (!db->ReadBinary(&file, &code, nullptr)) return nullptr;
    return db;
}

int32_t DbAttachment::ItemCount() const
{
    // An invalid block has total size 0 and ends here too, so the count at offset 12 is read only
    // when the whole list head is there.
    if (GetTotalSize() < kListHead) return 0;
    const int32_t count = I32(block_ + 12);
    return count >= 1 ? count : 0;
}

bool DbAttachment::Section(int64_t at, DbAttachmentSection& out) const
{
    // Checks that the descriptor itself lies in the block; what it points to is left to
    // SectionBytes.
    if (at < 0 || at + 16 > GetTotalSize()) return false;
    out.size = I32(block_ + at);
    out.present = I32(block_ + at + 4);
    out.offset = LoadRecord<int64_t>(block_ + at + 8);
    return true;
}

bool DbAttachment::SectionBytes(const DbAttachmentSection& s, const uint8_t** bytes) const
{
    // The offset is checked first, so the subtraction cannot go negative, and no sum of offset and
    // size can overflow. With a total of 200 and offset 150, a size of 60 fails against the
    // remaining 50.
    if (s.present <= 0 || s.size < 0 || s.offset < 0 || s.offset > GetTotalSize() ||
        s.size > GetTotalSize() - s.offset)
        return false;
    *bytes = block_ + s.offset;
    return true;
}

int DbAttachment::GetFileList(QStringList& names, std::vector<DbAttachmentSection>& data) const
{
    names.clear();
    data.clear();
    const int32_t count = ItemCount();
    if (count == 0) return 0;
    const int64_t total = GetTotalSize();
    // Each item has two 16-byte descriptors, name then data. Once the whole table fits, the
    // Section calls in the loop cannot fail, which is why their results are not tested.
    if (int64_t(count) * 32 > total - kListHead) return 0;
    // The block as a file, for the engine's string sections.
    QByteArray copy(reinterpret_cast<const char*>(block_), qsizetype(total));
    ZuMemFile file(reinterpret_cast<uint8_t*>(copy.data()), uint64_t(total), 0, false);
    for (int32_t i = 0; i < count; ++i) {
        const int64_t at = kListHead + int64_t(i) * 32;
        DbAttachmentSection nameDesc, dataDesc;
        Section(at, nameDesc);
        Section(at + 16, dataDesc);
        QString name;
        if (nameDesc.present > 0) {
            QemSectionDesc16 d;
            d.length = nameDesc.size;
            d.count = nameDesc.present;
            d.offset = nameDesc.offset;
            ReadStringSection16Ex(&file, d, name, 0, 0);
            const qsizetype nul = name.indexOf(QChar(0));
            if (nul >= 0) name.truncate(nul);
        }
        // Names and descriptors are added together, so equal indexes belong together. An item
        // without data is left out even if it has a name; one with data but no name is listed with
        // an empty name.
        if (dataDesc.present > 0) {
            names << name;
            data.push_back(dataDesc);
        }
    }
    return int(names.size());
}

int DbAttachment::ListFiles(QStringList& names, std::vector<DbAttachmentSection>& data) const
{
    if (GetKind() != kFileList) {
        names.clear();
        data.clear();
        return 0;
    }
    return GetFileList(names, data);
}

int DbAttachment::Extract(int kind, int recordSize, QString* path, SYSTEMTIME* time, int32_t* milliseconds,
                          BITMAPINFOHEADER* header, int flags, const QString& folder) const
{
    if (GetKind() != kind || ItemCount() == 0) return 0;
    if (GetTotalSize() < kListHead + recordSize) return 0;
    const uint8_t* record = block_ + kListHead;
    if (I32(record) != recordSize) return 0;
    SYSTEMTIME when;
    // Needed even when the caller wants no time, since the file name is built from it. Time,
    // length and picture header are handed out before the data is looked at, so they may be set
    // although the result is 0; the path is set on success only.
    StoredForm::Read(record + 8, StoredForm::kSystemTimeSize, when);
    if (time) *time = when;
    const int32_t length = kind == kSound ? I32(record + 4) : 0;
    if (milliseconds && kind == kSound) *milliseconds = length;
    if (header && kind == kCapture) StoredForm::Read(record + 24, StoredForm::kBitmapInfoHeaderSize, *header);
    if (flags & kDetailsOnly) return 1;

    DbAttachmentSection s;
    const uint8_t* bytes = nullptr;
    if (!Section(kListHead + recordSize, s) || !SectionBytes(s, &bytes)) return 0;
    const QString extension = kind == kCapture        ? QStringLiteral(".jpg")
                              : I32(record + 24) == 1 ? QStringLiteral(".wav")
                                                      : QStringLiteral(".wma");
    int status = 0;
    const QByteArray inflated = ZuZlib::InflateCapped(bytes, s.size, inflateLimit_, &status);
    if (status != 0) return 0;
    QFile file;
    QString name;
    if (!folder.isEmpty()) {
        QString base = folder;
        if (!base.endsWith(u'/') && !base.endsWith(u'\\')) base += u'/';
        base += QString::asprintf("qem%04d%02d%02d-%02d%02d%02d", when.wYear, when.wMonth, when.wDay,
                                  when.wHour, when.wMinute, when.wSecond);
        // The length is padded to three digits and never cut: 5 gives "-005", 65432 gives
        // "-65432".
        if (kind == kSound) base += QString::asprintf("-%03d", length);
        name = CreateExclusive(base + extension, file);
    } else {
        // A name no other process can guess, made exclusively.
        name = FileSystem::CreateTempFile(
            kind == kSound ? QStringLiteral("qem_snd") : QStringLiteral("qem_vcap"), extension);
        // The temporary file already exists under this name; ExistingOnly opens that one and does
        // not create another if it has gone.
        file.setFileName(name);
        if (!name.isEmpty() && !file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly)) name.clear();
    }
    if (name.isEmpty()) return 0;
    const bool written = file.write(inflated) == inflated.size();
    file.close();
    if (!written) {
        QFile::remove(name);
        return 0;
    }
    if (path) *path = name;
    return 1;
}

int DbAttachment::ExtractSound(QString* path, SYSTEMTIME* time, int32_t* milliseconds, int flags,
                               const QString& folder) const
{
    return Extract(kSound, kSoundRecord, path, time, milliseconds, nullptr, flags, folder);
}

int DbAttachment::ExtractCapture(QString* path, SYSTEMTIME* time, BITMAPINFOHEADER* header, int flags,
                                 const QString& folder) const
{
    return Extract(kCapture, kCaptureRecord, path, time, nullptr, header, flags, folder);
}

QString DbAttachment::Summary(int32_t type, const void* block, int64_t available)
{
    const DbAttachment a(block, available);
    const int32_t kind = a.GetKind();
    if (type == 31) {
        if (kind != kDatabase) return QStringLiteral("db??");
        std::unique_ptr<QemDb> db = a.OpenDatabase();
        if (!db) return QStringLiteral("db?");
        return QStringLiteral("%1 %2 X %3")
            .arg(db->GetTitle().left(32))
            .arg(db->GetFieldCount())
            .arg(db->GetCount(4));
    }
    switch (kind) {
        case kFileList: {
            QStringList names;
            std::vector<DbAttachmentSection> data;
            const int n = a.GetFileList(names, data);
            if (n == 0) return QStringLiteral("blob-file?");
            QString list;
            for (int i = 0; i < std::min(n, 10); ++i) {
                QString name = names[i];
                // Either separator may occur in a stored path. Without one `cut` is -1, and mid(0)
                // keeps the whole name.
                const qsizetype cut = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'));
                list += u' ' + name.mid(cut + 1);
            }
            if (n > 10) list += QStringLiteral(" ...");
            return n == 1 ? QStringLiteral("FILE:") + list : QStringLiteral("FILE(%1):").arg(n) + list;
        }
        case kSound: {
            SYSTEMTIME t;
            int32_t ms = 0;
            if (!a.ExtractSound(nullptr, &t, &ms, kDetailsOnly, {})) return {};
            // Whole seconds, rounded down: 65432 ms shows as 65.
            return QString::asprintf("%04d/%02d/%02d %02d:%02d (%d", t.wYear, t.wMonth, t.wDay, t.wHour,
                                     t.wMinute, ms / 1000) +
                   QStringLiteral("秒)");
        }
        case kCapture: {
            SYSTEMTIME t;
            BITMAPINFOHEADER h;
            if (!a.ExtractCapture(nullptr, &t, &h, kDetailsOnly, {})) return {};
            return QString::asprintf("%04d/%02d/%02d %02d:%02d (%d X %d ", t.wYear, t.wMonth, t.wDay, t.wHour,
                                     t.wMinute, int(h.biWidth), int(h.biHeight)) +
                   QStringLiteral("ピクセル秒)");
        }
        case kVectorPattern:
            return QStringLiteral("VPAT");
        default:
            return QStringLiteral("blob??");
    }
}
