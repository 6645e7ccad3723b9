/*
 * Lines are served from, and output gathered in, one block buffer over a CFile, and a second part
 * turns whole files into UTF-16 in memory. A read runs from ReadLine through ReadLineA or
 * ReadLineUtf16 to NextByte, and Refill loads the next block once readPos_ reaches fill_. A write
 * runs from WriteLine through WriteTextA to WriteBytes, where pending_ counts the bytes the file
 * has not yet received. Both directions use the same bytes of buffer_, so Seek must come between
 * them. ConvertToWide works without the reader and picks its decoder from a byte-order mark or an
 * XML declaration.
 */
#include "util/core/zu_text_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/core/code_page.h"
#include "util/core/zu_file.h"

ZuTextReader::ZuTextReader(std::unique_ptr<CFile> file) : buffer_(kBufferSize)
{
    if (file) Attach(std::move(file));
}

ZuTextReader::~ZuTextReader()
{
    // After Detach there is no file here, so a file that was handed back is neither written to nor
    // closed.
    if (!file_) return;
    try {
        Flush();
        file_->Close();
    } catch (...) {
        // A destructor cannot report; the file's own error stays unseen.
    }
    file_.reset();
}

std::unique_ptr<CFile> ZuTextReader::Attach(std::unique_ptr<CFile> file)
{
    std::unique_ptr<CFile> previous = std::move(file_);
    file_ = std::move(file);
    // The mark is looked for at position 0 alone; a file handed over further in keeps its position
    // and is not probed.
    if (file_ && file_->GetLength() > 0 && file_->GetPosition() == 0) {
        uint8_t mark[3] = {0, 0, 0};
        if (file_->Read(mark, 2) == 2) {
            if (mark[0] == 0xFF && mark[1] == 0xFE)
                encoding_ = kUtf16Le;
            else if (mark[0] == 0xFE && mark[1] == 0xFF)
                encoding_ = kUtf16Be;
            else if (mark[0] == 0xEF && mark[1] == 0xBB && file_->Read(mark + 2, 1) == 1 && mark[2] == 0xBF)
                encoding_ = kUtf8;
        }
        // Up to three bytes were read in the search for a mark. Without one they are text and must
        // be read again, while after a recognised mark the file stays just behind it, so the first
        // line does not contain it.
        if (encoding_ == kAnsi) file_->Seek(0, CFile::begin);
    }
    return previous;
}

std::unique_ptr<CFile> ZuTextReader::Detach()
{
    // Must run while file_ is still set, because Flush discards pending bytes when there is no
    // file. After reading, the returned file stands where the last block ended, which can be
    // beyond the last line delivered.
    Flush();
    return std::move(file_);
}

uint64_t ZuTextReader::Seek(int64_t offset, unsigned origin)
{
    // Pending bytes belong at the old file position, so they go out before the move. The buffer is
    // emptied after it, or the next read would still deliver bytes from the old place.
    Flush();
    const uint64_t pos = file_ ? file_->Seek(offset, origin) : 0;
    ResetBuffer();
    return pos;
}

uint64_t ZuTextReader::GetPosition() const
{
    if (!file_) return 0;
    const uint64_t pos = file_->GetPosition();
    // While writing, the file lags behind by pending_ bytes; while reading, it is ahead by the
    // unread rest of the block. With a 21-byte file loaded whole and a first line of 7 bytes
    // taken, this gives 21 - (21 - 7) = 7.
    if (pending_ > 0) return pos + static_cast<uint64_t>(pending_);
    return pos - static_cast<uint64_t>(fill_ - readPos_);
}

void ZuTextReader::ResetBuffer()
{
    fill_ = 0;
    pending_ = 0;
    readPos_ = 0;
}

void ZuTextReader::Flush()
{
    if (pending_ > 0 && file_) file_->Write(buffer_.data(), static_cast<unsigned>(pending_));
    pending_ = 0;
}

bool ZuTextReader::Refill()
{
    // A new block overwrites buffer_ from its start, so it is loaded only when no unread byte is
    // left. At the end of the file fill_ and readPos_ both become 0, and a later call asks the
    // file again.
    if (readPos_ < fill_) return true;
    if (!file_) return false;
    const unsigned n = file_->Read(buffer_.data(), static_cast<unsigned>(readChunk_));
    fill_ = static_cast<int32_t>(n);
    readPos_ = 0;
    return n > 0;
}

int ZuTextReader::NextByte()
{
    if (!Refill()) return -1;
    // The cast keeps a byte 0xFF at 255; as a signed char it would look like the -1 that marks the
    // end.
    return static_cast<uint8_t>(buffer_[static_cast<size_t>(readPos_++)]);
}

int ZuTextReader::ReadBytes(void* out, int count)
{
    auto* dst = static_cast<char*>(out);
    int done = 0;
    while (done < count) {
        // Bytes copied before the file ended stay in the caller's buffer and count as consumed,
        // although the result is 0.
        if (!Refill()) return 0;
        const int n = std::min(count - done, fill_ - readPos_);
        std::memcpy(dst + done, buffer_.data() + readPos_, static_cast<size_t>(n));
        readPos_ += n;
        done += n;
    }
    return 1;
}

int ZuTextReader::ReadLineA(char* buffer, int size)
{
    if (size <= 0) return 1;
    int stored = 0;
    // The room is checked before a byte is taken, so a full piece leaves the next byte for the
    // next call. With size 4, "0123456789" comes as "012", "345", "678" and "9".
    while (stored < size - 1) {
        const int c = NextByte();
        if (c < 0) {
            buffer[stored] = 0;
            // Byte 26 is Ctrl-Z. It counts as the end only when it is the sole byte since the last
            // line end; two of them are returned as a line.
            if (stored == 1 && static_cast<uint8_t>(buffer[0]) == 26) {
                buffer[0] = 0;
                return 0;
            }
            return stored > 0 ? 1 : 0;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') {
            --stored;
            if (stored > 0 && buffer[stored - 1] == '\r') --stored;
            buffer[stored] = 0;
            return 1;
        }
    }
    buffer[stored] = 0;
    return 1;
}

int ZuTextReader::ReadLineUtf16(char16_t* buffer, int size)
{
    int stored = 0;
    while (stored < size - 1) {
        const int a = NextByte();
        // A single byte left at the end of the file cannot form a unit; it is dropped and treated
        // as the end.
        const int b = a < 0 ? -1 : NextByte();
        if (b < 0) {
            buffer[stored] = 0;
            if (stored == 1 && buffer[0] == 26) {
                buffer[0] = 0;
                return 0;
            }
            return stored > 0 ? 1 : 0;
        }
        // The bytes 0x6D 0x77 give 0x6D77 in big-endian order and 0x776D in little-endian order.
        const char16_t unit =
            encoding_ == kUtf16Be ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>(a | (b << 8));
        buffer[stored++] = unit;
        if (unit == u'\n') {
            --stored;
            if (stored > 0 && buffer[stored - 1] == u'\r') --stored;
            buffer[stored] = 0;
            return 1;
        }
    }
    buffer[stored] = 0;
    return 1;
}

namespace {

// Decodes one narrow line into at most size - 1 units and terminates it.
void DecodeInto(unsigned codePage, uint32_t flags, const QByteArray& line, char16_t* buffer, int size,
                bool* invalid)
{
    // Terminated first, so the early returns below leave an empty string and not old buffer
    // contents.
    buffer[0] = 0;
    if (line.isEmpty()) return;
    CodePage::CodePageStatus status = CodePage::CodePageStatus::Ok;
    // The first call has no output buffer and yields the number of units needed; the second fills
    // a vector of that size.
    const int need = CodePage::ToWide(codePage, flags, line.constData(), static_cast<int>(line.size()),
                                      nullptr, 0, &status);
    if (need <= 0) {
        if (invalid) *invalid = status == CodePage::CodePageStatus::NoUnicodeTranslation;
        return;
    }
    std::vector<char16_t> wide(static_cast<size_t>(need));
    CodePage::ToWide(codePage, flags, line.constData(), static_cast<int>(line.size()), wide.data(), need,
                     nullptr);
    const int n = std::min(need, size - 1);
    std::copy(wide.begin(), wide.begin() + n, buffer);
    buffer[n] = 0;
}

}  // namespace

int ZuTextReader::ReadLine(char16_t* buffer, int size)
{
    if (size <= 0) return 1;
    if (encoding_ == kUtf16Le || encoding_ == kUtf16Be) return ReadLineUtf16(buffer, size);
    // ReadLineA may write size bytes including the terminator. The check is needed on each call
    // because WriteLine replaces convert_ with an array of another length.
    if (convert_.size() < size) convert_.resize(size + 2 * convert_.size());
    if (!ReadLineA(convert_.data(), size)) {
        buffer[0] = 0;
        return 0;
    }
    const QByteArray line(convert_.constData(), static_cast<qsizetype>(std::strlen(convert_.constData())));
    if (encoding_ == kUtf8) {
        DecodeInto(CodePage::kUtf8, 0, line, buffer, size, nullptr);
        return 1;
    }
    // CP932 first; bytes that are not CP932 are taken as UTF-8 without a mark.
    bool invalid = false;
    // The flag makes bad bytes a reported failure, which sets invalid. The choice is made anew for
    // each line, so encoding_ stays kAnsi and a later line is tried as CP932 first again.
    DecodeInto(CodePage::kOemCp, CodePage::kErrInvalidChars, line, buffer, size, &invalid);
    if (invalid) DecodeInto(CodePage::kUtf8, 0, line, buffer, size, nullptr);
    return 1;
}

int ZuTextReader::ReadLine(QString& line, int size)
{
    // At least one zeroed unit exists, so with size 0 or less, where ReadLine leaves the buffer
    // untouched, the text still ends up empty.
    std::vector<char16_t> buf(static_cast<size_t>(std::max(size, 1)));
    const int r = ReadLine(buf.data(), size);
    line = QString::fromUtf16(buf.data());
    return r;
}

int ZuTextReader::WriteBytes(const void* bytes, int count)
{
    const auto* src = static_cast<const char*>(bytes);
    while (count > 0) {
        const int n = std::min(count, capacity_ - pending_);
        std::memcpy(buffer_.data() + pending_, src, static_cast<size_t>(n));
        pending_ += n;
        src += n;
        count -= n;
        // Writing out a full buffer at once keeps pending_ below capacity_ at the top of the loop,
        // so n is at least 1 and the loop advances. After 262 chunks of 1000 bytes, the next one
        // adds 144, triggers the write and leaves its other 856 pending.
        if (pending_ == capacity_) {
            file_->Write(buffer_.data(), static_cast<unsigned>(capacity_));
            pending_ = 0;
        }
    }
    return 1;
}

int ZuTextReader::WriteTextA(const char* text)
{
    if (!text) return 0;
    const size_t n = std::strlen(text);
    if (n == 0) return 1;
    return WriteBytes(text, static_cast<int>(n));
}

int ZuTextReader::WriteLine(const char16_t* text)
{
    if (!text) return 0;
    return WriteLine(QString::fromUtf16(text));
}

int ZuTextReader::WriteLine(const QString& text)
{
    if (text.isNull()) return 0;
    if (text.isEmpty()) return 1;
    const unsigned cp = encoding_ == kUtf8 ? CodePage::kUtf8 : CodePage::kOemCp;
    convert_ = CodePage::Encode(cp, text);
    return WriteTextA(convert_.constData());
}

// --- whole files as UTF-16 ---

namespace {

enum class Source { Utf16Be, Utf8, EucJp, Oem };

// The encoding an XML declaration names in the first bytes, if any.
Source DeclaredEncoding(const QByteArray& head)
{
    if (!head.contains("<?xml")) return Source::Oem;
    const qsizetype at = head.indexOf("encoding=");
    // "encoding=" has 9 characters, so the quote is at at + 9 and the value starts at at + 10. The
    // value ends at the next occurrence of that same quote character.
    if (at < 0 || at + 9 >= head.size()) return Source::Oem;
    const char quote = head[at + 9];
    const qsizetype end = head.indexOf(quote, at + 10);
    if (end < 0 || end - (at + 10) > 998) return Source::Oem;
    const QByteArray value = head.mid(at + 10, end - (at + 10)).toUpper();
    if (value == "UTF-8") return Source::Utf8;
    // EUC-JP documents are a supported input; reading them as CP932 would
    // garble every Japanese character.
    if (value == "EUC-JP" || value == "X-EUC-JP" || value == "EUC_JP") return Source::EucJp;
    return Source::Oem;
}

}  // namespace

// Returns the given file itself when it has a UTF-16 LE mark or fewer than two bytes left, a new
// file that the caller must delete after a conversion, or null on failure. The source is never
// deleted here, so callers compare the pointers before taking ownership.
CFile* ZuFile::ConvertToWide(CFile* file)
{
    if (!file) return nullptr;
    try {
        const uint64_t start = file->GetPosition();
        uint8_t mark[3] = {0, 0, 0};
        if (file->Read(mark, 2) < 2) return file;
        Source source = Source::Oem;
        qsizetype skip = 0;
        if (mark[0] == 0xFF && mark[1] == 0xFE) return file;
        if (mark[0] == 0xFE && mark[1] == 0xFF) {
            source = Source::Utf16Be;
            skip = 2;
        } else if (mark[0] == 0xEF && mark[1] == 0xBB && file->Read(mark + 2, 1) == 1 && mark[2] == 0xBF) {
            source = Source::Utf8;
            skip = 3;
        } else {
            file->Seek(static_cast<int64_t>(start), CFile::begin);
            QByteArray head(1023, 0);
            head.truncate(file->Read(head.data(), 1023));
            source = DeclaredEncoding(head);
        }
        // Reading restarts at the original position, mark included; skip then cuts the mark off so
        // that it does not reach the text.
        file->Seek(static_cast<int64_t>(start), CFile::begin);
        const uint64_t length = file->GetLength() - start;
        if (length > static_cast<uint64_t>(INT32_MAX)) return nullptr;
        QByteArray bytes(static_cast<qsizetype>(length), 0);
        uint64_t got = 0;
        // Read may deliver less than asked, so it is repeated; a file that ends early gives null
        // rather than a truncated text.
        while (got < length) {
            const unsigned n = file->Read(bytes.data() + got, static_cast<unsigned>(length - got));
            if (n == 0) break;
            got += n;
        }
        if (got < length) return nullptr;
        const QByteArrayView body = QByteArrayView(bytes).sliced(skip);
        QString text;
        switch (source) {
            case Source::Utf16Be:
                // The units as they are, bytes swapped; nothing is validated.
                text.resize(body.size() / 2);
                // An odd last byte is ignored: 5 bytes give 2 units.
                for (qsizetype i = 0; i + 1 < body.size(); i += 2)
                    text[i / 2] = QChar(static_cast<char16_t>((static_cast<uint8_t>(body[i]) << 8) |
                                                              static_cast<uint8_t>(body[i + 1])));
                break;
            case Source::Utf8:
                text = CodePage::Decode(CodePage::kUtf8, body);
                break;
            case Source::EucJp:
                text = CodePage::Decode(CodePage::kEucJp, body);
                break;
            case Source::Oem:
                text = CodePage::Decode(CodePage::kOemCp, body);
                break;
        }
        auto* out = new ZuMemFile(true);
        out->Write(text.utf16(), static_cast<unsigned>(text.size() * 2));
        // The terminating zero unit lets the contents be used as a string and counts in the file
        // length: "<a" takes 4 + 2 = 6 bytes.
        const char16_t zero = 0;
        out->Write(&zero, 2);
        out->SeekToBegin();
        return out;
    } catch (const CFileException&) {
        return nullptr;
    }
}

std::unique_ptr<CFile> ZuFile::LoadXmlAsWide(const QString& name)
{
    std::unique_ptr<CFile> loaded = LoadToMemory(name);
    if (!loaded) return nullptr;
    CFile* wide = ConvertToWide(loaded.get());
    if (!wide) return nullptr;
    // The same pointer came back, so loaded stays its one owner. Otherwise the narrow copy is
    // destroyed on return and the new file gets its own owner.
    if (wide == loaded.get()) return loaded;
    return std::unique_ptr<CFile>(wide);
}
