#pragma once
// The system's file classes and the factories every subsystem opens files
// with. A `ZuFile` is a disk file, or (memory mode) a file served wholly
// from an owned `ZuMemFile`; callers hold either through `CFile`.
//
// Disk `Read` never throws: a failure reads as 0 bytes, and the file
// remembers it (`ReadFailed`) so that copies do not pass a truncated copy
// off as complete. `Write` throws `CFileException`; `Seek` answers
// `CFile::kSeekFailed` instead of throwing.

#include <cstdint>
#include <functional>
#include <memory>

#include <QtCore/QString>

#include "util/core/zu_file_base.h"

class ZuProgress;
namespace FileSystem {
class SafeSave;
}

class ZuMemFile : public CMemFile {
public:
    explicit ZuMemFile(bool autoDelete = true);
    ZuMemFile(uint8_t* buffer, uint64_t size, unsigned growBytes, bool autoDelete);
    ~ZuMemFile() override = default;

    void SetAutoDelete(bool autoDelete) { m_bAutoDelete = autoDelete; }
    // The bytes written so far; valid until the next growing write or Close.
    uint8_t* GetBuffer() const { return m_lpBuffer; }

protected:
    // Grows to required + 2 x capacity, else capacity + required + 256.
    void GrowFile(uint64_t required) override;
};

class ZuFile : public CFile {
public:
    // Temporary flags of OpenTemp / CreateTemp.
    static constexpr int kTempDeleteOnClose = 1;
    static constexpr int kTempRetryPlain = 2;
    // OpenRead flag: exclusive instead of deny-write.
    static constexpr int kReadExclusive = 0x1000;

    // Type 1: memory mode; anything else: a closed disk file.
    explicit ZuFile(int type = 0);
    ~ZuFile() override;

    uint64_t GetPosition() const override;
    bool Open(const QString& fileName, uint32_t openFlags, CFileException* error = nullptr) override;
    uint64_t Seek(int64_t offset, unsigned from) override;
    void SetLength(uint64_t newLength) override;
    uint64_t GetLength() const override;
    unsigned Read(void* buffer, unsigned count) override;
    void Write(const void* buffer, unsigned count) override;
    void Abort() override;
    void Flush() override;
    void Close() override;

    bool IsMemory() const { return mem_ != nullptr; }
    int Type() const { return type_; }
    QString TempName() const { return tempName_; }
    // Whether a disk read failed (rather than reaching the end) since the
    // file was opened.
    bool ReadFailed() const { return readFailed_; }

    // Opens a new temporary file on this object, or switches it to memory
    // mode when none can be made. Always 1. A file deleted when closed has
    // no name (TempName is empty).
    int OpenTemp(int tempFlags);
    // Memory mode: the block, detached (the file is left empty). A closed
    // disk file: null. Otherwise a copy of the whole file (free() it).
    uint8_t* DetachBuffer(uint64_t* size = nullptr);
    // Copies from the current position to the end, in 1 MB blocks.
    uint64_t CopyTo(CFile& target);
    uint64_t CopyFrom(CFile& source);

    // --- factories: the caller owns the result; null on failure ---
    static std::unique_ptr<CFile> OpenRead(const QString& name, int flags = 0);
    static std::unique_ptr<CFile> OpenReadRetry(const QString& name, int flags = 0);
    static std::unique_ptr<CFile> OpenReadDefault(const QString& name);
    static std::unique_ptr<CFile> OpenReadShare(const QString& name, int sharing);
    // A new, empty file of that name, opened read/write. The file is made
    // under a temporary name beside the target and put in the target's
    // place when it is closed, flushed to disk, so that neither a failed
    // save nor a crash leaves a half-written file under the name (nor
    // destroys the user's previous file). A temporary of a save in progress
    // in this process is written in place.
    static std::unique_ptr<ZuFile> CreateNew(const QString& name, int type = 0);
    static std::unique_ptr<ZuFile> CreateNewRetry(const QString& name, int type = 0);
    static std::unique_ptr<ZuFile> CreateDefault(const QString& name);
    static std::unique_ptr<ZuFile> CreateTemp(int tempFlags);
    static std::unique_ptr<CFile> CreateTempFile(QString& outName);
    static std::unique_ptr<CFile> CreateUniqueTemp(const QString& baseName, const QString& extension,
                                                   QString& outName);
    static std::unique_ptr<CFile> LoadToMemory(const QString& name);
    // The body of an http or https GET (status 200 only), positioned at 0;
    // null otherwise. Certificates are verified and time and size limited.
    static std::unique_ptr<CMemFile> DownloadUrl(const QString& address);
    // An ftp download (passive, binary), positioned at 0; null otherwise.
    static std::unique_ptr<CMemFile> DownloadFtp(const QString& address);
    // The program's say on an address that a file names, asked before each
    // download (null: every address may be fetched). Installed once at
    // start-up.
    using AddressConsent = std::function<bool(const QString& address)>;
    static void SetAddressConsent(AddressConsent consent);
    // Whether the installed say lets the program contact an address or
    // server ("tcp://host:port") that a file names.
    static bool MayContact(const QString& address);

    static void PushDeleteFlags(int flags);
    static void PopDeleteFlags();
    static int DeleteFlags();

    // Text loading (see zu_text_reader.cpp).
    // A file or internet address as UTF-16 text in a memory file ending in
    // one zero unit (or the loaded file itself when it is UTF-16 LE already,
    // positioned behind its mark); null when it cannot be loaded.
    static std::unique_ptr<CFile> LoadXmlAsWide(const QString& name);
    // The same file (UTF-16 LE already, positioned behind its mark; or a
    // file of fewer than two bytes) or a new UTF-16 memory file that the
    // caller owns, decoded by its byte-order mark or XML encoding
    // declaration (UTF-8, EUC-JP, else CP932). Null when the file cannot be
    // read completely. The source stays the caller's either way.
    static CFile* ConvertToWide(CFile* file);

private:
    // A file made by CreateNew is renamed over its target when closed;
    // false when that failed (the old file is then untouched).
    bool CommitPending();
    void DiscardPending();
    // A temporary file without a name in the temporary folder; false when
    // none can be made.
    bool OpenUnnamedTemp();

    std::unique_ptr<ZuMemFile> mem_;
    QString tempName_;
    std::unique_ptr<FileSystem::SafeSave> pending_;  // CreateNew: the save being written
    int type_ = 0;
    bool readFailed_ = false;
};

// Closes the file, catching what Close throws: false when the close failed
// (a written file's last bytes may then be missing).
bool CloseFile(CFile& file);

// Copies count bytes (all ones: to the end) in blocks of at most 16 MB.
// 1 when every byte was copied; 0 otherwise, also after a read error.
int CopyFileData(CFile& source, CFile& target, uint64_t count);

// Reads size x count bytes in chunks of at most 64 MB, reporting after each
// chunk; stops early when the progress object asks to stop. Returns the
// bytes read (0 when size or count is 0).
uint64_t ReadFileChunked(CFile& file, void* buffer, uint64_t size, uint64_t count, ZuProgress* progress);
uint64_t WriteFileChunked(CFile& file, const void* buffer, uint64_t size, uint64_t count,
                          ZuProgress* progress);
