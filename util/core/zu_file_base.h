#pragma once
// The file interface every reader and writer of the system goes through:
// `CFile`, a disk file over a POSIX descriptor, and `CMemFile`, a file held
// in one growable heap block. Callers hold both through `CFile`.
//
// Errors follow the framework these classes stand in for: `Write`, `Seek`,
// `SetLength`, `GetLength`, `GetPosition`, `Flush` and `Close` throw
// `CFileException`; `Open` reports through its result and an optional
// exception record; memory growth throws `CMemoryException`.

#include <cstdint>
#include <new>

#include <QtCore/QString>

class CFileException {
public:
    enum Cause {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    CFileException() = default;
    CFileException(int cause, int32_t osError, const QString& fileName = {})
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName)
    {
    }
    // The framework's cause for an errno value.
    static int CauseFromErrno(int err);

    int m_cause = none;
    int32_t m_lOsError = -1;  // errno, or -1
    QString m_strFileName;
};

class CMemoryException : public std::bad_alloc {};

class CFile {
public:
    enum OpenFlags : uint32_t {
        modeRead = 0x0,
        modeWrite = 0x1,
        modeReadWrite = 0x2,
        shareCompat = 0x0,
        shareExclusive = 0x10,
        shareDenyWrite = 0x20,
        shareDenyRead = 0x30,
        shareDenyNone = 0x40,
        modeNoInherit = 0x80,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
        osTemporary = 0x80000000u,  // delete on close
    };
    enum SeekPosition : unsigned { begin = 0, current = 1, end = 2 };
    static constexpr uint64_t kSeekFailed = ~0ULL;

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    virtual uint64_t GetPosition() const;
    // The name as the system stores it (Windows-style or native), opened
    // through its native form. Sharing modes are not enforced: Linux locks
    // are advisory and would not stop other programs.
    virtual bool Open(const QString& fileName, uint32_t openFlags, CFileException* error = nullptr);
    virtual uint64_t Seek(int64_t offset, unsigned from);
    virtual void SetLength(uint64_t newLength);
    virtual uint64_t GetLength() const;
    virtual unsigned Read(void* buffer, unsigned count);
    virtual void Write(const void* buffer, unsigned count);
    virtual void Abort();
    virtual void Flush();
    virtual void Close();

    uint64_t SeekToBegin() { return Seek(0, begin); }
    uint64_t SeekToEnd() { return Seek(0, end); }
    QString GetFilePath() const { return m_strFileName; }
    QString GetFileName() const;
    bool IsOpen() const { return m_hFile >= 0; }
    int Handle() const { return m_hFile; }

protected:
    [[noreturn]] void ThrowErrno(int err) const;

    int m_hFile = -1;
    bool m_bCloseOnDelete = false;
    QString m_strFileName;
};

// A file in one heap block. The block grows by `growBytes` steps (override
// GrowFile for another rule); the allocation hooks can be overridden too.
class CMemFile : public CFile {
public:
    explicit CMemFile(unsigned growBytes = 1024);
    // Over a caller's block: with growBytes 0 the block's size is the file's
    // length and it cannot grow; otherwise the file starts empty.
    CMemFile(uint8_t* buffer, uint64_t size, unsigned growBytes = 0);
    ~CMemFile() override;

    uint64_t GetPosition() const override { return m_nPosition; }
    bool Open(const QString&, uint32_t, CFileException* = nullptr) override { return false; }
    uint64_t Seek(int64_t offset, unsigned from) override;
    void SetLength(uint64_t newLength) override;
    uint64_t GetLength() const override { return m_nFileSize; }
    unsigned Read(void* buffer, unsigned count) override;
    void Write(const void* buffer, unsigned count) override;
    void Abort() override { Close(); }
    void Flush() override {}
    void Close() override;

    void Attach(uint8_t* buffer, uint64_t size, unsigned growBytes = 0);
    // Hands the block to the caller (free it with free()) and empties the file.
    uint8_t* Detach();
    uint64_t Capacity() const { return m_nBufferSize; }

protected:
    virtual uint8_t* Alloc(uint64_t bytes);
    virtual uint8_t* Realloc(uint8_t* block, uint64_t bytes);
    virtual void Free(uint8_t* block);
    virtual void GrowFile(uint64_t newLength);

    uint8_t* m_lpBuffer = nullptr;
    uint64_t m_nBufferSize = 0;
    uint64_t m_nFileSize = 0;
    uint64_t m_nPosition = 0;
    unsigned m_nGrowBytes = 1024;
    bool m_bAutoDelete = true;
};
