#pragma once
// A QIODevice view of the system's file class, so that the XML parser,
// writer and the binary-block codec (which speak QIODevice) can read and
// write a `CFile` or `CMemFile` directly. Reads and writes go to the file at
// its own position; a write that fails (the file throws) reports -1.

#include <QtCore/QIODevice>

#include "util/core/zu_file_base.h"

class ZuFileDevice : public QIODevice {
public:
    // The file is not owned and must outlive the device.
    explicit ZuFileDevice(CFile* file);

    CFile* File() const { return file_; }
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    CFile* file_;
};
