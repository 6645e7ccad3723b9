#pragma once
// The link record a project keeps in its file: who last linked it (login
// and host name), when (seconds since 1970 in 32 bits), and one value kept
// as read. Current form: a 416-byte head with 24-byte descriptors; the
// 288-byte older form with 16-byte descriptors is read only.

#include <cstdint>

#include <QtCore/QString>

class CFile;

class GLLinkBase {
public:
    static constexpr int32_t kSize = 416;
    static constexpr int32_t kOldSize = 288;
    static constexpr int32_t kVersion = 0x600;
    static constexpr int kMaxName = 1024;

    // A new record is stamped at once.
    GLLinkBase();
    virtual ~GLLinkBase() = default;

    // 1 when the head read; the record is filled only when it carried data.
    virtual int Read(CFile* file);
    virtual int Write(CFile* file);
    virtual void Stamp();
    virtual int ReadOld(CFile* file);

    // Whether the last read found link data (otherwise the record still
    // describes this machine).
    bool IsFilled() const { return filled; }

    QString userName;
    QString computerName;
    int32_t time = 0;
    int32_t value = 0;
    bool filled = false;

private:
    int ReadData(CFile* file, uint64_t start, int64_t offset, int32_t count);
};
