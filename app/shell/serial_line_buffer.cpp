/*
 * Keeps the unread bytes at the front of one array: Commit extends them, TakeLine cuts off a line
 * and moves the rest down.
 */
#include "app/shell/serial_line_buffer.h"

#include <cstring>

void SerialLineBuffer::Commit(int n)
{
    if (n <= 0) return;
    count_ = n > FreeCount() ? kSize : count_ + n;
}

bool SerialLineBuffer::TakeLine(QByteArray& line)
{
    int end = 0;
    while (end < count_ && data_[end] != '\r' && data_[end] != '\n') ++end;
    if (end == count_) {
        if (count_ >= kSize) count_ = 0;
        return false;
    }
    line.clear();
    for (int i = 0; i < end && line.size() < kMaxLine; ++i) {
        const auto c = static_cast<unsigned char>(data_[i]);
        if (c >= 0x20 && c < 0x7F) line.append(static_cast<char>(c));
    }
    // If the LF of a CR LF arrives later, the next call returns an empty line for it.
    int next = end;
    while (next < count_ && (data_[next] == '\r' || data_[next] == '\n')) ++next;
    std::memmove(data_, data_ + next, static_cast<size_t>(count_ - next));
    count_ -= next;
    return true;
}
