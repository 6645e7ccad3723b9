#pragma once
// Buffered line reader and writer over any CFile, for the text files the
// system imports and exports (grid headers, CSV tables, lists). Lines come
// back as UTF-16 whatever the file holds: UTF-16 LE or BE or UTF-8 by their
// byte-order mark, else CP932, with UTF-8 taken when the bytes are not
// valid CP932. Lines are written in UTF-8 (a file that began with a UTF-8
// mark) or CP932; no mark is ever written and no line end is added.
//
// The one 256 KB buffer serves reading or writing at a time; switch only
// through Seek, which drops both.

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "util/core/zu_file_base.h"

class ZuTextReader {
public:
    static constexpr int kBufferSize = 262144;
    enum Encoding { kAnsi = 0, kUtf16Le = 1, kUtf16Be = -1, kUtf8 = 2 };

    // Takes the file (may be null).
    explicit ZuTextReader(std::unique_ptr<CFile> file = nullptr);
    ZuTextReader(const ZuTextReader&) = delete;
    ZuTextReader& operator=(const ZuTextReader&) = delete;
    // Writes pending output, then closes and destroys an attached file.
    ~ZuTextReader();

    // Attaches the file and detects its byte-order mark; returns the file
    // attached before, which the reader no longer owns.
    std::unique_ptr<CFile> Attach(std::unique_ptr<CFile> file);
    // Writes pending output and gives the file back.
    std::unique_ptr<CFile> Detach();
    CFile* File() const { return file_.get(); }

    uint64_t Seek(int64_t offset, unsigned origin);
    // The position of the next byte a read would deliver, or behind the
    // last byte written.
    uint64_t GetPosition() const;
    void ResetBuffer();
    void Flush();

    // 1 when all count bytes were delivered, 0 when the file ended first.
    int ReadBytes(void* buffer, int count);
    // One line of raw bytes without its CR LF or LF into a buffer of size
    // bytes (terminated); a longer line comes in pieces of size - 1 bytes.
    // 0 at the end of the file (also for a last line holding only Ctrl-Z).
    int ReadLineA(char* buffer, int size);
    // One line as UTF-16 into a buffer of size characters (terminated).
    int ReadLine(char16_t* buffer, int size);
    // Convenience: the same into a text (lines cut at size - 1 characters).
    int ReadLine(QString& line, int size = 65536);

    int WriteBytes(const void* bytes, int count);
    // Null: 0; empty: 1; else the bytes without a terminator.
    int WriteTextA(const char* text);
    // Null: 0; empty: 1; else the text in UTF-8 (mode 2) or CP932.
    int WriteLine(const char16_t* text);
    int WriteLine(const QString& text);

    int EncodingMode() const { return encoding_; }

private:
    bool Refill();
    int NextByte();  // -1 at the end
    int ReadLineUtf16(char16_t* buffer, int size);

    std::vector<char> buffer_;
    int32_t fill_ = 0;
    int32_t pending_ = 0;
    int32_t readPos_ = 0;
    int32_t readChunk_ = kBufferSize;
    int32_t capacity_ = kBufferSize;
    std::unique_ptr<CFile> file_;
    QByteArray convert_;  // one line in its narrow form
    int32_t encoding_ = kAnsi;
};
