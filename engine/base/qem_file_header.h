#pragma once
// The common header record at the start of every engine binary file, and
// its version 0x602 form. A record is a 96-byte head, a table of 32 section
// descriptors and the sections' data, followed by an 8-byte sum of
// (byte AND 0xE7) over the record.

#include <array>
#include <cstdint>

#include <QtCore/QString>

class CFile;

// Engine I/O codes shared by the readers and writers of engine files.
enum QemIoCode : int {
    kQemIoCannotRead = 100,
    kQemIoNoPath = 101,
    kQemIoReadError = 102,
    kQemIoWriteError = 103,
    kQemIoCannotMove = 111,
    kQemIoBadHeader = 1001,
    kQemIoBadVersion = 1002,
    kQemIoDamaged = 1003,
    kQemIoBadFlags = 1004,
    kQemIoNoPassword = 1005,
    kQemIoChecksum = 1006,
    kQemIoWrongPassword = 1015,
};

// `value` into `code` when the caller asked for one.
inline void QemSetCode(int* code, int value)
{
    if (code) *code = value;
}

// For the catch (...) of a reader's or writer's body: a failed file
// operation becomes `fileError` in `code` (when given), exhausted memory
// `memoryError`, and the result 0; any other exception goes on up.
int QemIoFailure(int* code, int fileError, int memoryError);
// A writer's: both are kQemIoWriteError.
inline int QemWriteFailure(int* code) { return QemIoFailure(code, kQemIoWriteError, kQemIoWriteError); }

// Object kinds of the header's type code.
enum QemFileType : int32_t {
    kQemFileProject = 1,
    kQemFileLayer = 2,
    kQemFileDatabase = 3,
    kQemFileImage = 4,
    kQemFileMeshProject = 5,
    kQemFileTin = 8,
    kQemFileRenderParams = 10,
    kQemFileDispModes = 13,
    kQemFileWideAreaIndex = 101,
};

class QemFileHeader {
public:
    static constexpr int kHeadSize = 96;
    static constexpr int kSectionCount = 32;
    static constexpr int32_t kVersion = 0x700;

    explicit QemFileHeader(int32_t type = 0);

    void Reset();
    void SetString4(const QString* text);

    int Write(CFile* file);
    int WriteRecord(CFile* file);
    int Read(CFile* file, int* code = nullptr);
    int ParseRecord(CFile* file);

    // The identifier of the writing application (text 0 of every new header).
    static QString AppIdentifier();
    static void SetAppIdentifier(const QString& identifier);

    // The sum written after a record.
    static int64_t CheckSum(const uint8_t* bytes, uint64_t count);

    int32_t type = 0;
    int32_t version = kVersion;
    std::array<int32_t, 16> values{};
    int64_t value64 = 0;
    std::array<QString, 8> texts;
    std::array<int64_t, 4> times{};

protected:
    QemFileHeader(int32_t type, bool generation6);
    int ReadRecord(CFile* file, int* code);

    bool generation6_ = false;
};

// Version 0x602: 16-byte descriptors and the older key. Read only.
class QemFileHeader6 : public QemFileHeader {
public:
    static constexpr int32_t kVersion6 = 0x602;

    explicit QemFileHeader6(int32_t type = 0);
    void Reset();
    int Read(CFile* file, int* code = nullptr);
    int ParseRecord(CFile* file);

private:
    int Write(CFile*) = delete;
    int WriteRecord(CFile*) = delete;
};
