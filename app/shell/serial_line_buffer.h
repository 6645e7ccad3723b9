#pragma once
// The receive buffer of a serial receiver (the AIS monitor, the GPS monitor
// bar): bytes as they arrive, cut into lines at CR or LF. A line keeps only
// its printable characters, at most 1,023 of them (the rest of a longer
// line is dropped); the CR LF run after it is skipped. A buffer that fills
// up without a line end is emptied, so a stream of garbage never blocks the
// next good line.

#include <QtCore/QByteArray>

class SerialLineBuffer {
public:
    static constexpr int kSize = 4096;
    static constexpr int kMaxLine = 1023;

    // Where received bytes go, and how many fit.
    char* FreeSpace() { return data_ + count_; }
    int FreeCount() const { return kSize - count_; }
    // n bytes were written at FreeSpace.
    void Commit(int n);
    // The next complete line (possibly empty) into line; false when the
    // buffer holds none.
    bool TakeLine(QByteArray& line);
    void Clear() { count_ = 0; }
    int Count() const { return count_; }

private:
    char data_[kSize];
    int count_ = 0;
};
