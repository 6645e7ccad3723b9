/*
 * Adapts a file object to Qt's device interface, turning the file's exceptions into the return
 * values Qt expects.
 */
#include "util/core/zu_file_device.h"

#include <limits>

ZuFileDevice::ZuFileDevice(CFile* file) : file_(file)
{
    // Unbuffered keeps Qt from reading ahead, which would move the file's own position past what
    // the caller consumed.
    if (file_) open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

qint64 ZuFileDevice::size() const
{
    try {
        return static_cast<qint64>(file_->GetLength());
    } catch (const CFileException&) {
        return 0;
    }
}

bool ZuFileDevice::seek(qint64 pos)
{
    try {
        // Failure can arrive as a return value or an exception; Qt's position moves only after the
        // file's has.
        if (file_->Seek(pos, CFile::begin) == CFile::kSeekFailed) return false;
    } catch (const CFileException&) {
        return false;
    }
    return QIODevice::seek(pos);
}

qint64 ZuFileDevice::readData(char* data, qint64 maxSize)
{
    const auto n = static_cast<unsigned>(std::min<qint64>(maxSize, std::numeric_limits<unsigned>::max()));
    try {
        return file_->Read(data, n);
    } catch (const CFileException&) {
        return -1;
    }
}

qint64 ZuFileDevice::writeData(const char* data, qint64 size)
{
    try {
        qint64 done = 0;
        while (done < size) {
            // Write takes an unsigned count, so 2.5 GiB goes out as 1, 1 and 0.5 GiB.
            const auto n = static_cast<unsigned>(std::min<qint64>(size - done, 1 << 30));
            file_->Write(data + done, n);
            done += n;
        }
        return size;
    } catch (const CFileException&) {
        return -1;
    }
}
