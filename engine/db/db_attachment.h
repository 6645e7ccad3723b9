#pragma once
// Attachment blocks, the values of BLOB and DbInDb fields: a 12-byte head
// {uint32 magic 0x017E2FA7, int32 kind, int32 payload size} and the
// payload. Kinds 1 (file list), 6 (sound) and 7 (camera capture) continue
// the head to 32 bytes (an item count at 12) and reach their data through
// 16-byte descriptors {int32 size, int32 present (> 0), int64 offset from
// the block's start}; kind 4 holds a database in its binary form; kind 3
// (vector pattern) is shown by name only.
//
// The reader looks into a block of known size (the stored blob's): a head
// that claims more than that is not a valid block, and every descriptor is
// checked against the block before it is followed.

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "platform/core/value_types.h"

class QemDb;

// The 16-byte data descriptor of an attachment.
struct DbAttachmentSection {
    int32_t size = 0;
    int32_t present = 0;
    int64_t offset = 0;
};

class DbAttachment {
public:
    static constexpr uint32_t kMagic = 0x017E2FA7;
    enum Kind : int32_t { kFileList = 1, kVectorPattern = 3, kDatabase = 4, kSound = 6, kCapture = 7 };
    // Sound and capture data inflate to at most this many bytes (an hour
    // of CD-quality sound is 635 MB).
    static constexpr int64_t kMaxInflated = int64_t(1) << 30;

    // A block at `block` of `available` bytes (-1: as its head says); the
    // reader does not own it.
    DbAttachment(const void* block, int64_t available);
    // A reader that owns its copy of the bytes.
    explicit DbAttachment(const QByteArray& bytes);

    bool IsValid() const;
    int32_t GetKind() const;
    // Payload address (block + 12) and size; null and 0 for an invalid block.
    const uint8_t* GetPayload(int64_t* size) const;
    int64_t GetTotalSize() const;

    // The embedded database (kind 4 payload); null when there is none or it
    // cannot be read. The caller owns it.
    std::unique_ptr<QemDb> OpenDatabase() const;

    // Names and data descriptors of the listed files (both cleared first);
    // the number of names, 0 for any failure. ListFiles: kind 1 only.
    int GetFileList(QStringList& names, std::vector<DbAttachmentSection>& data) const;
    int ListFiles(QStringList& names, std::vector<DbAttachmentSection>& data) const;

    // Flag bit 0 asks for the details only. Otherwise the recording or
    // capture is inflated into a new file: in `folder` under its
    // time-stamped name (a "-2", "-3"... before the extension when that
    // name is taken: nothing is written over), or without a folder under
    // a unique name in the process's private temporary folder. 1 on
    // success, 0 on failure.
    static constexpr int kDetailsOnly = 1;
    int ExtractSound(QString* path, SYSTEMTIME* time, int32_t* milliseconds, int flags,
                     const QString& folder) const;
    int ExtractCapture(QString* path, SYSTEMTIME* time, BITMAPINFOHEADER* header, int flags,
                       const QString& folder) const;

    // The display text of a BLOB (type 30) or DbInDb (type 31) value.
    static QString Summary(int32_t type, const void* block, int64_t available);

    // A lower limit for the inflated data (tests).
    void SetInflateLimit(int64_t limit) { inflateLimit_ = limit; }

private:
    // The 32-byte head of kinds 1, 6 and 7: its item count, 0 when short.
    int32_t ItemCount() const;
    bool Section(int64_t at, DbAttachmentSection& out) const;
    bool SectionBytes(const DbAttachmentSection& s, const uint8_t** bytes) const;
    int Extract(int kind, int recordSize, QString* path, SYSTEMTIME* time, int32_t* milliseconds,
                BITMAPINFOHEADER* header, int flags, const QString& folder) const;

    QByteArray owned_;
    const uint8_t* block_ = nullptr;
    int64_t available_ = -1;
    int64_t inflateLimit_ = kMaxInflated;
};
