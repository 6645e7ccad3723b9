// The password-enciphered form of an engine file:
//   body (the object's binary form, enciphered) | stamp block (the edit
//   stamps, enciphered, carrying the SHA-1 of the plain body) | L (int64,
//   the stamp block's length) | "%6-al#*\0".
// The cipher is RC4 keyed from the SHA-1 of the password's CP932 bytes,
// without salt, because that is what every reader of these files expects;
// it hides the data from casual reading, not from an attacker.
//
// Reading tells apart: no trailer (0, a plain file), no password, a stamp
// block that cannot lie where the trailer says (damaged), a stamp block or
// body digest that does not match the password (wrong password), and a
// correctly deciphered body that its reader refused (with the reader's code).

#include <cstring>
#include <memory>
#include <new>

#include "engine/base/qem_base.h"
#include "engine/base/qem_bytes.h"
#include "engine/base/qem_file_header.h"
#include "engine/base/qem_sign.h"
#include "platform/core/code_page.h"
#include "util/core/zu_crypt_ex.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_device.h"
#include "util/core/zu_path.h"

namespace {

constexpr uint8_t kTrailer[8] = {'%', '6', '-', 'a', 'l', '#', '*', 0};
constexpr int kTailSize = 16;
// The password as the cipher takes it: CP932 bytes in a 1024-byte buffer.
constexpr int kPasswordBuffer = 1024;

// The cipher keyed with the password; null when the password has no bytes
// that fit the buffer.
std::unique_ptr<ZuCryptEx> MakeCipher(const QString& password)
{
    const QByteArray bytes = CodePage::Encode(CodePage::kAcp, password);
    if (bytes.isEmpty() || bytes.size() + 1 > kPasswordBuffer) return nullptr;
    return std::make_unique<ZuCryptEx>(bytes.constData(), static_cast<int>(bytes.size()));
}

}  // namespace

int QemBase::WriteEncryptedFile(const QString& path, int, int* code, ZuProgress* progress)
{
    std::unique_ptr<ZuCryptEx> cipher = password_.isEmpty() ? nullptr : MakeCipher(password_);
    if (!cipher) {
        QemSetCode(code, kQemIoNoPassword);
        return 0;
    }
    if (path.isEmpty()) {
        QemSetCode(code, kQemIoNoPath);
        return 0;
    }
    const bool existed = ZuPath::FileExists(path) != 0;
    std::unique_ptr<ZuFile> target = ZuFile::CreateNewRetry(path);
    if (!target) {
        QemSetCode(code, kQemIoNoPath);
        return 0;
    }
    auto fail = [&]() {
        target->Abort();
        target.reset();
        if (!existed) ZuPath::DeleteFile(path, 0);
        return 0;
    };
    std::unique_ptr<ZuFile> temporary = ZuFile::CreateTemp(ZuFile::kTempDeleteOnClose);
    if (!temporary) {
        QemSetCode(code, kQemIoNoPath);
        return fail();
    }
    try {
        if (!WriteBinary(temporary.get(), code, progress)) return fail();
        temporary->SeekToBegin();
        ZuFileDevice source(temporary.get());
        ZuFileDevice sink(target.get());
        const int64_t bodyLength = static_cast<int64_t>(temporary->GetLength());
        if (bodyLength <= 0 || cipher->EncryptFile(&source, &sink, bodyLength, progress) != bodyLength) {
            QemSetCode(code, kQemIoWriteError);
            return fail();
        }

        AddEditStamp(0, false);
        std::memcpy(stamps_->digest.data(), cipher->LastDigest().data(), stamps_->digest.size());

        const uint64_t start = target->GetPosition();
        if (!stamps_->Write(target.get(), cipher.get())) {
            QemSetCode(code, kQemIoWriteError);
            return fail();
        }
        const int64_t stampLength = static_cast<int64_t>(target->GetPosition() - start);
        uint8_t tail[kTailSize];
        QemBytes::PutI64(tail, stampLength);
        std::memcpy(tail + 8, kTrailer, sizeof kTrailer);
        target->Write(tail, kTailSize);
        target->Close();
    } catch (const CFileException&) {
        QemSetCode(code, kQemIoWriteError);
        return fail();
    } catch (const std::bad_alloc&) {
        QemSetCode(code, kQemIoWriteError);
        return fail();
    }
    return 1;
}

int QemBase::ReadEncryptedFile(CFile* file, const QString& password, int, int* code, ZuProgress* progress)
{
    if (!file) return 0;
    int64_t length = 0;
    uint8_t tail[kTailSize];
    try {
        length = static_cast<int64_t>(file->GetLength());
        if (length < kTailSize) return 0;
        if (file->Seek(length - kTailSize, CFile::begin) == CFile::kSeekFailed) return 0;
        if (file->Read(tail, kTailSize) != kTailSize) return 0;
    } catch (const CFileException&) {
        return 0;
    }
    if (std::memcmp(tail + 8, kTrailer, sizeof kTrailer) != 0) return 0;
    if (password.isEmpty()) {
        QemSetCode(code, kQemIoNoPassword);
        return kEncNoPassword;
    }
    std::unique_ptr<ZuCryptEx> cipher = MakeCipher(password);
    if (!cipher) {
        QemSetCode(code, kQemIoWrongPassword);
        return kEncWrongPassword;
    }

    // The stamp block holds at least its head, and a body precedes it.
    const int64_t stampLength = QemBytes::GetI64(tail);
    const int64_t room = length - kTailSize;
    if (stampLength < QemSignArray::kHeaderSize || stampLength >= room) {
        QemSetCode(code, kQemIoDamaged);
        return kEncDamaged;
    }
    const int64_t bodyLength = room - stampLength;

    QemSignArray stamps;
    try {
        file->Seek(bodyLength, CFile::begin);
    } catch (const CFileException&) {
        QemSetCode(code, kQemIoReadError);
        return kEncDamaged;
    }
    // The stamp head deciphers to its size field only under the right key,
    // so a head that does not read means a wrong password.
    if (!stamps.Read(file, cipher.get())) {
        QemSetCode(code, kQemIoWrongPassword);
        return kEncWrongPassword;
    }

    std::unique_ptr<ZuFile> temporary = ZuFile::CreateTemp(ZuFile::kTempDeleteOnClose);
    if (!temporary) {
        QemSetCode(code, kQemIoNoPath);
        return kEncNoTemp;
    }
    try {
        file->SeekToBegin();
        ZuFileDevice source(file);
        ZuFileDevice sink(temporary.get());
        if (cipher->DecryptFile(&source, &sink, bodyLength, progress) != bodyLength) {
            QemSetCode(code, kQemIoReadError);
            return kEncBodyFailed;
        }
    } catch (const CFileException&) {
        QemSetCode(code, kQemIoReadError);
        return kEncBodyFailed;
    }
    if (cipher->LastDigest() != stamps.digest) {
        QemSetCode(code, kQemIoWrongPassword);
        return kEncWrongPassword;
    }
    SetEditStamps(stamps);

    int result = 0;
    try {
        temporary->SeekToBegin();
        result = ReadBinary(temporary.get(), code, progress);
    } catch (const CFileException&) {
        QemSetCode(code, kQemIoReadError);
        return kEncBodyFailed;
    }
    if (result > 0) return result;
    if (code && *code == 0) *code = kQemIoDamaged;
    return kEncBodyFailed;
}
