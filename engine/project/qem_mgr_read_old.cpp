// The project files of the previous generation, read only: the enciphered
// form (a 180-byte header, a check section, a body that deciphers to a
// version-6 file and the edit stamps) and the entry check of version 6.
// The plain body passes through an unnamed temporary file in the user's
// private temporary folder (or memory), never a named file; passwords read
// from these files are compared, never kept, shown or logged.

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <vector>

#include <QtCore/QCryptographicHash>

#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_sections.h"
#include "engine/base/qem_sign.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_mgr_file_state.h"
#include "engine/project/qem_project_records.h"
#include "util/core/zu_crypt_ex.h"
#include "util/core/zu_file.h"
#include "util/core/zu_scrambler.h"

using namespace QemProjectFile;

namespace {

constexpr int kCryptHeaderSize = 180;
constexpr int32_t kCryptMagic = 5555;
constexpr int kCryptDigestAt = 16;
constexpr int kCryptDescAt = 52;
constexpr int kCheckBuffer = 256;
constexpr int kPasswordBuffer = 1024;
// The cipher branch deciphers each block separately, so this size belongs to the file format as
// well as to memory use. Changing it would move the points where deciphering restarts, and bodies
// longer than one block would come out wrong.
constexpr int64_t kCryptBlock = 4194304;
// Reported when the temporary file cannot be opened and also when the block buffer cannot be
// allocated.
constexpr int kNoTempFile = 104;
constexpr int kTempWriteFailed = 105;

// The text every enciphered project's check section deciphers to.
constexpr char kCheckText[] = "Kv2QemCrypt";
// sizeof counts the closing zero: 11 characters and 1 zero make 12.
static_assert(sizeof kCheckText == 12, "the check text has 11 characters");

// Folds both ways a seek can fail, the kSeekFailed result and the exception, into false, so
// callers have a single test to make.
bool Rewind(CFile* file, uint64_t at)
{
    try {
        return file->Seek(static_cast<int64_t>(at), CFile::begin) != CFile::kSeekFailed;
    } catch (const CFileException&) {
        return false;
    }
}

// The project password as multibyte key bytes (empty when it has none).
QByteArray PasswordKey(const QemBase& project, int size)
{
    std::vector<char> buffer(static_cast<size_t>(size), 0);
    const int n = project.GetPasswordA(buffer.data(), size);
    // A negative count becomes 0 and yields an empty key. The QByteArray holds its own copy, so
    // the buffer can be cleared at once; the caller must pass the returned key to Wipe.
    QByteArray key(buffer.data(), std::max(n, 0));
    std::fill(buffer.begin(), buffer.end(), 0);
    return key;
}

// Overwrites before releasing, because clear() alone would leave the characters in freed memory.
// data() detaches a shared array, so the array must be the only holder of the bytes, or another
// copy keeps them.
void Wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty()) std::memset(bytes.data(), 0, static_cast<size_t>(bytes.size()));
    bytes.clear();
}

}  // namespace

int QemMgr::_ReadCryptOrV6(CFile* file, int* code, ZuProgress* progress)
{
    QemSetCode(code, 0);
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    uint8_t head[kCryptHeaderSize];
    bool crypt = false;
    try {
        // Both marks must match, the size at byte 0 and the magic number at byte 12. A file
        // shorter than 180 bytes, or one whose read throws, leaves crypt false and goes to the
        // version-6 reader.
        crypt = file->Read(head, sizeof head) == sizeof head && QemBytes::GetI32(head) == kCryptHeaderSize &&
                QemBytes::GetI32(head + 12) == kCryptMagic;
    } catch (const CFileException&) {
    }
    if (!Rewind(file, start)) return QemIoFailure(code, kQemIoReadError, kQemIoReadError);
    return crypt ? _ReadCrypt(file, code, progress) : _ReadV6Head(file, code, progress);
}

// Checks the password, deciphers the body into a temporary file while hashing it, compares the
// hash with the header, and only then lets _ReadV6Head parse the result. Section offsets count
// from the position at entry, not from the start of the file.
int QemMgr::_ReadCrypt(CFile* file, int* code, ZuProgress* progress)
{
    QemSetCode(code, 0);
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    uint8_t head[kCryptHeaderSize];
    std::array<QemSectionDesc16, 2> desc{};
    uint64_t end = 0;
    try {
        end = file->GetLength();
        if (file->Read(head, sizeof head) != sizeof head || QemBytes::GetI32(head) != kCryptHeaderSize ||
            QemBytes::GetI32(head + 12) != kCryptMagic) {
            QemSetCode(code, kQemIoBadHeader);
            return 0;
        }
    } catch (const CFileException&) {
        QemSetCode(code, kQemIoBadHeader);
        return 0;
    }
    for (size_t i = 0; i < desc.size(); ++i)
        desc[i] = QemSectionDesc16::Load(head + kCryptDescAt + QemSectionDesc16::kSize * i);
    // The second section selects the form. With offset 1192, count 1 and length 64 the body is
    // enciphered and stamps follow it; with offset 0 it is scrambled and runs to the end of the
    // file.
    const bool cipherMode = desc[1].offset != 0 && desc[1].count == 1 && desc[1].length > 0;

    ZuCryptEx cipher;
    int64_t bodyLength = -1;  // to the end of the file
    uint64_t bodyAt = 0;
    if (cipherMode) {
        QByteArray key = PasswordKey(*this, kCheckBuffer);
        if (key.isEmpty()) {
            QemSetCode(code, kQemIoNoPassword);
            return 0;
        }
        cipher.Init(key.constData(), static_cast<int>(key.size()));
        Wipe(key);
        // The check section must fit its 256-byte buffer with the zero after
        // it: a longer one is refused before anything is read.
        if (desc[0].length >= kCheckBuffer) {
            QemSetCode(code, kQemIoBadHeader);
            return 0;
        }
        uint8_t check[kCheckBuffer] = {};
        // A zero or negative length leaves the check text empty, which cannot match, so the file
        // is refused as having the wrong password.
        const int32_t checkLength = std::max(desc[0].length, 0);
        if (checkLength > 0) {
            ReadSection16(file, desc[0], check, checkLength, 1, start, 0);
            uint32_t length = static_cast<uint32_t>(checkLength);
            cipher.DecryptRaw(1, check, &length);
        }
        check[checkLength] = 0;
        if (std::strcmp(reinterpret_cast<const char*>(check), kCheckText) != 0) {
            QemSetCode(code, kQemIoNoPassword);
            return 0;
        }
        // The body fills the gap between the check section and the stamps. With a check section at
        // offset 180 of length 12 and stamps at 1192, it starts 192 bytes after start and is 1000
        // bytes long.
        bodyAt = start + static_cast<uint64_t>(std::max<int64_t>(desc[0].offset, 0) + checkLength);
        bodyLength = desc[1].offset - static_cast<int64_t>(bodyAt - start);
        if (bodyLength < 0) bodyLength = 0;
    } else {
        QString stored;
        const int read = ReadStringSection16(file, desc[0], stored, start, kQemSectionScrambled);
        const bool match = read && stored == GetPassword();
        // Cleared before the branch, so the stored password is wiped whether or not it matched.
        stored.fill(u'\0');
        if (!match) {
            QemSetCode(code, kQemIoNoPassword);
            return 0;
        }
        // The body begins where reading the string section left the file, so nothing may move the
        // position in between.
        bodyAt = file->GetPosition();
    }

    ZuFile plain;
    plain.OpenTemp(ZuFile::kTempDeleteOnClose);
    if (!plain.IsOpen() && !plain.IsMemory()) {
        QemSetCode(code, kNoTempFile);
        return 0;
    }
    ZuScrambler scrambler;
    {
        QByteArray key = PasswordKey(*this, kCheckBuffer);
        scrambler.Init(reinterpret_cast<const uint8_t*>(key.constData()), static_cast<int>(key.size()), 1);
        Wipe(key);
    }
    QCryptographicHash digest(QCryptographicHash::Sha1);
    if (!Rewind(file, bodyAt)) {
        QemSetCode(code, kQemIoWrongPassword);
        return 0;
    }
    // The comparison keeps the unsigned subtraction from wrapping when the body would start past
    // the end of the file.
    const int64_t rest = static_cast<int64_t>(end > bodyAt ? end - bodyAt : 0);
    int64_t left = bodyLength < 0 ? rest : bodyLength;
    std::vector<uint8_t> buffer;
    try {
        // One block, or less for a smaller body than the file can hold.
        buffer.resize(static_cast<size_t>(std::min({kCryptBlock, left, rest})));
    } catch (const std::bad_alloc&) {
        QemSetCode(code, kNoTempFile);
        return 0;
    }
    try {
        while (left > 0) {
            const unsigned want = static_cast<unsigned>(std::min<int64_t>(left, kCryptBlock));
            // True when the header promises more than the file holds. With left 5000 and rest 1000
            // the buffer has 1000 bytes, so the loop stops before reading and the digest
            // comparison decides.
            if (want > buffer.size()) break;
            const unsigned got = file->Read(buffer.data(), want);
            if (got == 0) break;
            if (cipherMode) {
                // Each block from the start of the key stream.
                uint32_t length = got;
                cipher.DecryptRaw(1, buffer.data(), &length);
            } else {
                scrambler.Process(buffer.data(), got);
            }
            digest.addData(QByteArrayView(reinterpret_cast<const char*>(buffer.data()), got));
            // Caught here because the outer handler treats an exception as the end of the body,
            // and a full disk would then be reported as a wrong password.
            try {
                plain.Write(buffer.data(), got);
            } catch (const CFileException&) {
                QemSetCode(code, kTempWriteFailed);
                return 0;
            }
            left -= got;
        }
    } catch (const CFileException&) {
        // A read that fails ends the body; the digest tells.
    }
    std::fill(buffer.begin(), buffer.end(), 0);
    // The digest covers the plain bytes, so a wrong key, a damaged body and a short one all end
    // here, before anything is parsed.
    if (std::memcmp(digest.result().constData(), head + kCryptDigestAt, 20) != 0) {
        QemSetCode(code, kQemIoWrongPassword);
        return 0;
    }
    int result = 0;
    try {
        plain.Seek(0, CFile::begin);
        result = _ReadV6Head(&plain, code, progress);
    } catch (...) {
        result = QemIoFailure(code, kQemIoReadError, kQemIoDamaged);
    }
    plain.Close();

    if (cipherMode) {
        // The stamps never decide the result.
        try {
            const uint64_t at = file->GetPosition();
            QemSignArray stamps;
            // Uses the cipher already set up with the password. If the seek fails, an empty set of
            // stamps is stored.
            if (Rewind(file, start + static_cast<uint64_t>(desc[1].offset))) stamps.Read(file, &cipher);
            SetEditStamps(stamps);
            Rewind(file, at);
        } catch (const CFileException&) {
        }
    }
    return result;
}

// Also serves files that are not enciphered. A header that is not a project of the version-6 range
// is handed to the older reader from the same start position.
int QemMgr::_ReadV6Head(CFile* file, int* code, ZuProgress* progress)
{
    QemSetCode(code, 0);
    if (!file) return 0;
    const uint64_t start = file->GetPosition();
    QemFileHeader6 header;
    int headerCode = 0;
    if (!header.Read(file, &headerCode) || header.type != kQemFileProject || header.version < kV6VersionLow ||
        header.version > kV6VersionHigh) {
        Rewind(file, start);
        if (!QemProjectIo::ReadOlderThanV6(*this, file, start, code, progress, 0xFFFFFFFF, true)) return 0;
        QemSetCode(code, 0);
        return 1;
    }
    uint8_t bytes[kBlockSizeV6];
    BlockV6 block;
    try {
        if (file->Read(bytes, sizeof bytes) != sizeof bytes || !block.Load(bytes, sizeof bytes)) return 0;
        if (!header.texts[4].isEmpty()) {
            // A stored check of the password: the second block is the
            // first scrambled with it.
            if (header.texts[4] != GetPassword()) {
                QemSetCode(code, kQemIoNoPassword);
                return 0;
            }
            uint8_t pair[kBlockSizeV6];
            if (file->Read(pair, sizeof pair) != sizeof pair) {
                QemSetCode(code, kQemIoNoPassword);
                return 0;
            }
            QByteArray key = PasswordKey(*this, kPasswordBuffer);
            if (key.isEmpty()) {
                QemSetCode(code, kQemIoNoPassword);
                return 0;
            }
            ZuScrambleDecode(pair, sizeof pair, key.constData(), static_cast<int>(key.size()));
            Wipe(key);
            // The stored text alone is not enough: the second block, decoded with the project's
            // password, must equal the first byte for byte.
            if (std::memcmp(pair, bytes, sizeof pair) != 0) {
                QemSetCode(code, kQemIoNoPassword);
                return 0;
            }
        }
    } catch (const CFileException&) {
        return 0;
    }
    header.texts[4].fill(u'\0');
    // The readers below start again at the header, so the position must return to start.
    if (!Rewind(file, start)) return 0;
    int ok = 0;
    // Another Kind leaves ok at 0 and the load fails.
    if (block.head.Kind == 0)
        ok = _Read(file, code, progress, 0xFFFFFFFF);
    else if (block.head.Kind == 1)
        ok = _ReadNetLinked(file, code, progress);
    if (!ok) return 0;
    // Set only after a successful read, so a failed one leaves these three values alone. The whole
    // accepted version range is recorded as 600.
    SetLoadedTime(static_cast<int64_t>(std::time(nullptr)));
    SetLockModeValue(block.head.Options);
    SetStoredVersion(600);
    return 1;
}
