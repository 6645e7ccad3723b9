#pragma once
// Many small values in one growing heap block, addressed by small integer
// handles: NUL-terminated UTF-16 texts by byte offset (string kind), or
// sized byte blocks by 16-byte slot number (blob kind). Each kind reads and
// writes a whole table to a file and can read one entry of a table on
// demand. Handles stay valid while the block moves; pointers returned by
// GetAt and GetBlob only until the next addition.

#include <cstdint>
#include <vector>

#include <QtCore/QString>

class CFile;

class QemStringPool {
public:
    struct BlobKind {};

    QemStringPool();
    explicit QemStringPool(BlobKind);
    ~QemStringPool();
    QemStringPool(const QemStringPool&) = delete;
    QemStringPool& operator=(const QemStringPool&) = delete;

    void Reset();
    void ResetBlobs();
    int Grow(uint32_t extra);
    uint32_t GetLength() const { return used_; }
    void SetLength(uint32_t n);

    // String kind.
    const char16_t* GetAt(uint32_t offset) const;
    QString GetText(uint32_t offset) const;
    uint32_t Add(const char16_t* text);
    uint32_t Add(const QString& text) { return Add(reinterpret_cast<const char16_t*>(text.utf16())); }
    uint32_t AddText(const char16_t* text) { return text ? Add(text) : 0; }

    // Blob kind.
    const uint8_t* GetBlob(int32_t handle, int32_t* size = nullptr) const;
    int32_t AddBlob(const void* data, int32_t size);
    int32_t SetBlob(int32_t handle, const void* data, int32_t size);
    // The stored size of the blob GetBlob handed out at `p`; -1 when `p` is
    // no blob of this pool.
    int32_t BlobSizeAt(const void* p) const;

    // Texts longer than kMaxTableText units are cut there (the length word
    // has no room for more), never inside a surrogate pair.
    static constexpr int kMaxTableText = 32767;
    int Write(CFile* file, const uint32_t* offsets, int count, const char* key = nullptr);
    int Read(CFile* file, uint32_t* offsets, int count, const char* key = nullptr);
    uint32_t ReadAt(CFile* file, int index);
    int WriteBlobs(CFile* file, const int32_t* handles, int count);
    int ReadBlobs(CFile* file, int32_t* handles, int count);
    int32_t ReadBlobAt(CFile* file, int index);

private:
    bool Allocate(uint32_t capacity, uint32_t used);
    bool Inside(const void* p) const;
    int ReadTableHeader(CFile* file);
    int64_t ReadEntryAt(CFile* file, int index, bool blobs, std::vector<uint8_t>& value);

    uint8_t* buffer_ = nullptr;
    uint32_t used_ = 0;
    uint32_t capacity_ = 0;
    std::vector<int64_t> positions_;
    int32_t tableCount_ = 0;
    int32_t last_ = 0;
};
