/*
 * Stores a list of edit stamps as an enciphered container and reads it back. A container is a
 * 112-byte enciphered header, a plain table of 16-byte entries, and one separately enciphered
 * block per stamp. Writing reserves the table, appends the blocks and then fills the table in;
 * reading follows the table's offsets back to the blocks. Both sides must handle the header first
 * and then the blocks with the same key. New stamps take their identity from one process-wide
 * record.
 */
#include "engine/base/qem_sign.h"

#include <ctime>
#include <cstring>
#include <memory>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_format_keys.h"
#include "engine/base/qem_sections.h"
#include "util/core/zu_crypt_ex.h"
#include "util/core/zu_file.h"

using namespace QemBytes;

namespace {

struct Identity {
    int32_t id1 = 0, id2 = 0;
    std::array<QString, 3> texts;
};

// A function-local static, so the identity is shared by all lists in the process and is built on
// first use.
Identity& StampIdentity()
{
    static Identity identity;
    return identity;
}

// The caller's cipher, or one over the fixed container key.
ZuCryptEx* CipherOr(ZuCryptEx* cipher, std::unique_ptr<ZuCryptEx>& own)
{
    // A fallback cipher is owned by the caller's `own`, which therefore has to live as long as the
    // returned pointer is used.
    if (cipher) return cipher;
    const QByteArray& key = QemGetFormatKey(QemFormatKey::SignContainer);
    own = std::make_unique<ZuCryptEx>(key.constData(), static_cast<int>(key.size()));
    return own.get();
}

}  // namespace

void QemSignArray::SetStampIdentity(int32_t id1, int32_t id2, const QString& text1, const QString& text2,
                                    const QString& text3)
{
    StampIdentity() = Identity{id1, id2, {text1, text2, text3}};
}

// Zeros hold the place of the 80-byte head while the three texts are written behind it, because
// their descriptors are known only afterwards. WriteBack then puts the finished head at `start`,
// the position the text sections are also given as their base.
int QemSign::WriteBlock(CFile* file)
{
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    uint8_t head[kBlockHead] = {};
    file->Write(head, kBlockHead);
    std::array<QemSectionDesc16, 3> descs{};
    for (size_t i = 0; i < 3; ++i) WriteStringSection16(file, descs[i], &texts[i], start, 0);
    PutI32(head, kHeadSize);
    PutI32(head + 4, 1);
    PutI32(head + 8, 3);
    PutI32(head + 16, id1);
    PutI32(head + 20, id2);
    PutI64(head + 24, time);
    for (size_t i = 0; i < 3; ++i) descs[i].Store(head + kHeadSize + 16 * i);
    WriteBack(file, start, head, kBlockHead);
    return 1;
}

// The length argument is not used; the head decides. A block is refused when its size word is not
// 32 or it announces fewer than three texts, and the members stay untouched in that case.
int QemSign::ReadBlock(CFile* file, int64_t)
{
    if (!file) return 0;
    uint8_t head[kBlockHead];
    uint64_t start = 0;
    try {
        start = file->GetPosition();
        if (file->Read(head, kHeadSize) != kHeadSize) return 0;
        if (GetI32(head) != kHeadSize || GetI32(head + 8) < 3) return 0;
        if (file->Read(head + kHeadSize, 48) != 48) return 0;
    } catch (const CFileException&) {
        return 0;
    }
    id1 = GetI32(head + 16);
    id2 = GetI32(head + 20);
    time = GetI64(head + 24);
    for (size_t i = 0; i < 3; ++i)
        ReadStringSection16Ex(file, QemSectionDesc16::Load(head + kHeadSize + 16 * i), texts[i], start, 0);
    return 1;
}

void QemSignArray::CopyFrom(const QemSignArray& other)
{
    stamps = other.stamps;
    digest = other.digest;
}

// The identity has to match in both numbers and all three texts for the last stamp to be reused.
// Adding time 100 and then 200 under one identity leaves a single stamp with time 200.
int QemSignArray::AddStamp(int64_t time, bool newStamp)
{
    if (time == 0) time = static_cast<int64_t>(std::time(nullptr));
    const Identity& who = StampIdentity();
    if (!stamps.empty() && !newStamp) {
        QemSign& last = stamps.back();
        if (last.id1 == who.id1 && last.id2 == who.id2 && last.texts == who.texts) {
            last.time = time;
            return 1;
        }
    }
    QemSign sign;
    sign.id1 = who.id1;
    sign.id2 = who.id2;
    sign.texts = who.texts;
    sign.time = time;
    stamps.push_back(sign);
    return 1;
}

int QemSignArray::Write(CFile* file, ZuCryptEx* cipher)
{
    if (!file) return 0;
    std::unique_ptr<ZuCryptEx> own;
    cipher = CipherOr(cipher, own);
    const uint64_t start = file->GetPosition();
    const int32_t count = static_cast<int32_t>(stamps.size());
    uint8_t header[kHeaderSize] = {};
    PutI32(header, kHeaderSize);
    PutI32(header + 4, 1);
    PutI32(header + 8, count);
    std::memcpy(header + 16, digest.data(), 20);
    // The count and digest are enciphered along with the size word, so Read can tell a wrong key
    // by a size that does not come out as 112.
    if (cipher->_Encrypt(header, kHeaderSize, kHeaderSize) != kHeaderSize) return 0;
    file->Write(header, kHeaderSize);
    if (count == 0) return 1;

    const uint64_t tablePosition = file->GetPosition();
    std::vector<uint8_t> table(static_cast<size_t>(count) * 16, 0);
    file->Write(table.data(), static_cast<unsigned>(table.size()));
    for (int32_t i = 0; i < count; ++i) {
        // Offsets count from the container's start, so it may sit anywhere in a larger file. With
        // one stamp the first block is at 112 + 16 = 128.
        const uint64_t offset = file->GetPosition() - start;
        ZuMemFile block;
        stamps[static_cast<size_t>(i)].WriteBlock(&block);
        const int64_t size = static_cast<int64_t>(block.GetLength());
        std::vector<uint8_t> out(static_cast<size_t>(size) + 64);
        const int64_t written =
            cipher->Encrypt(block.GetBuffer(), size, out.data(), static_cast<int64_t>(out.size()));
        if (written <= 0) return 0;
        file->Write(out.data(), static_cast<unsigned>(written));
        // The entry records the enciphered length, which is what Read must fetch before it can
        // decipher the block.
        uint8_t* entry = table.data() + 16 * i;
        PutI32(entry, static_cast<int32_t>(written));
        PutI32(entry + 4, 1);
        PutI64(entry + 8, static_cast<int64_t>(offset));
    }
    WriteBack(file, tablePosition, table.data(), static_cast<unsigned>(table.size()));
    return 1;
}

// Stamps are appended to those already in the list. The digest is replaced before the count is
// checked, so an empty container returns 0 but still delivers its digest.
int QemSignArray::Read(CFile* file, ZuCryptEx* cipher)
{
    if (!file) return 0;
    std::unique_ptr<ZuCryptEx> own;
    cipher = CipherOr(cipher, own);
    try {
        const uint64_t start = file->GetPosition();
        const uint64_t length = file->GetLength();
        uint8_t header[kHeaderSize];
        if (file->Read(header, kHeaderSize) != kHeaderSize) return 0;
        if (cipher->_Decrypt(header, kHeaderSize) != kHeaderSize) return 0;
        if (GetI32(header) != kHeaderSize) return 0;
        std::memcpy(digest.data(), header + 16, 20);
        const int32_t count = GetI32(header + 8);
        if (count <= 0) return 0;
        // The table must lie in the file before it is read.
        if (uint64_t(count) * 16 > length - file->GetPosition()) return 0;
        std::vector<uint8_t> table(static_cast<size_t>(count) * 16);
        if (file->Read(table.data(), static_cast<unsigned>(table.size())) != table.size()) return 0;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* entry = table.data() + 16 * i;
            const int32_t size = GetI32(entry);
            const int64_t offset = GetI64(entry + 8);
            // The offset is checked before it is subtracted, so the unsigned remainder cannot
            // wrap. A bad entry costs just its own stamp; the loop goes on and the result is still
            // 1.
            if (size <= 0 || offset < 0 || uint64_t(offset) > length - start ||
                uint64_t(size) > length - start - uint64_t(offset))
                continue;
            file->Seek(static_cast<int64_t>(start) + offset, CFile::begin);
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            if (file->Read(bytes.data(), static_cast<unsigned>(size)) != static_cast<unsigned>(size))
                continue;
            std::vector<uint8_t> plain(static_cast<size_t>(size) + 64);
            const int64_t n =
                cipher->Decrypt(bytes.data(), size, plain.data(), static_cast<int64_t>(plain.size()));
            if (n <= 0) continue;
            ZuMemFile block(plain.data(), static_cast<uint64_t>(n), 0, false);
            QemSign sign;
            if (sign.ReadBlock(&block, n)) stamps.push_back(sign);
        }
    } catch (const CFileException&) {
        return 0;
    }
    return 1;
}
