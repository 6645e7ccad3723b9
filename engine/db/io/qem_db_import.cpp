// Imports of outside tables into a new, empty database: dBASE files (".dbf"
// with an optional ".cpg" code-page file) and comma-separated text (".csv",
// ".txt" with an optional column-type file named like it with "t" added).
// Neither writes a file; QemDb::Load points the database at a ".ndv" beside
// the source afterwards.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/qem_file_header.h"
#include "engine/db/qem_db.h"
#include "platform/core/file_system.h"
#include "platform/core/win_path.h"
#include "util/core/zu_desktop.h"
#include "util/core/zu_file.h"
#include "util/core/zu_path.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_progress.h"
#include "util/core/zu_str_codepage.h"
#include "util/core/zu_str_token.h"
#include "util/core/zu_text_reader.h"

namespace {

// Reported when a file could be read but gives no columns: a DBF whose descriptor list ends at
// once, or a CSV whose first line splits into no fields.
constexpr int kNoDescriptors = 1010;

// The whole of an open file; false when it cannot be read.
bool ReadWhole(CFile* file, QByteArray& out)
{
    // CFile reports trouble by exceptions; they end here as false, so callers have one failure
    // path.
    try {
        const uint64_t length = file->GetLength();
        // Checked before the narrowing to qsizetype below, so a huge length cannot turn negative
        // or ask for an impossible buffer.
        if (length > uint64_t(std::numeric_limits<qsizetype>::max() / 2)) return false;
        out.resize(qsizetype(length));
        file->SeekToBegin();
        uint64_t got = 0;
        // Read counts in unsigned, so a large file is taken in steps of at most 1 GiB: 2.5 GiB
        // needs at least three reads. A read of 0 bytes ends the loop, which would otherwise spin
        // on a file shorter than its stated length.
        while (got < length) {
            const unsigned step = unsigned(std::min<uint64_t>(length - got, 1u << 30));
            const unsigned n = file->Read(out.data() + got, step);
            if (n == 0) break;
            got += n;
        }
        // Cuts off the part that was never filled. A short read still counts as success, and the
        // caller works with the bytes that came.
        out.resize(qsizetype(got));
        return true;
    } catch (...) {
        return false;
    }
}

// A sidecar beside `path` ("X.DBF" finds "x.cpg"), found without regard to
// case as data sets copied from Windows need.
QString Sidecar(const QString& path)
{
    const QString resolved = NativePath::Resolve(path);
    return resolved.isEmpty() ? path : resolved;
}

QString NamePart(const QString& path)
{
    QString name;
    ZuPath::Split(path, nullptr, nullptr, &name, nullptr);
    return name;
}

// --- DBF ---

struct DbfColumn {
    // The three values come from bytes 11, 16 and 17 of a 32-byte descriptor, so length and
    // decimals lie between 0 and 255.
    char letter = 0;
    int32_t length = 0;
    int32_t decimals = 0;
};

// Turns raw DBF bytes into text. One decoder, set up once from the ".cpg" file, serves column
// names and cell values alike, so both follow the same code page.
class DbfDecoder {
public:
    explicit DbfDecoder(bool utf8) : utf8_(utf8) {}
    // The bytes up to their first NUL.
    QString operator()(const char* bytes, qsizetype n) const
    {
        // DBF names are padded with NULs, so the text stops at the first one. An empty range, or
        // one that starts with NUL, gives an empty string.
        const auto* end = static_cast<const char*>(std::memchr(bytes, 0, size_t(n)));
        if (end) n = end - bytes;
        if (n <= 0) return {};
        if (utf8_) return QString::fromUtf8(bytes, n);
        QString out;
        ZuStr::AnsiToCStringN(bytes, int(n), out);
        return out;
    }

private:
    bool utf8_;
};

// The C library's atof over a column's bytes, without the locale: leading
// blanks, a sign, digits, a fraction and an exponent; no number is 0.
double DbfNumber(const char* p, qsizetype n)
{
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
    // first; a minus sign it reads itself. "   42" starts at index 3 and gives 42, while "12 kg"
    // gives 12 because parsing stops at the first character that does not fit.
    qsizetype i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
    if (i < n && p[i] == '+') ++i;
    double x = 0;
    const auto r = std::from_chars(p + i, p + n, x, std::chars_format::general);
    return r.ec == std::errc() ? x : 0.0;
}

// The type an Integer column needs for `x`; 1 while it fits.
int32_t WiderType(double x)
{
    // The fraction is tested first, since no integer type can hold it: 2.5 asks for Real. Whole
    // numbers are then judged by range: 3000000000 asks for Integer64 and 1e19 for Real.
    if (x != std::trunc(x)) return kFieldReal;
    if (x < -2147483648.0 || x > 2147483647.0)
        return x < -9223372036854775808.0 || x > 9223372036854775808.0 ? kFieldReal : kFieldInteger64;
    return kFieldInteger;
}

int32_t DbfFieldType(const DbfColumn& c)
{
    // An 'N' column without decimals starts as Integer even if its values may be too large;
    // ImportDbf widens it when such a value turns up. Letters not listed here become text.
    switch (c.letter) {
        case 'D':
            return kFieldDateTime;
        case 'F':
            return kFieldReal;
        case 'L':
            return kFieldBool;
        case 'N':
            return c.decimals > 0 ? kFieldReal : kFieldInteger;
        default:
            return kFieldString;
    }
}

// Used to turn a column's length in characters into a display width; never returns 0, so a column
// with a length also gets a width.
int32_t AverageCharWidth(const QemDb& db)
{
    LOGFONTW font;
    db.GetFont(font);
    ZuDesktop* desktop = ZuGetDesktop();
    const int w = desktop ? desktop->AverageCharWidth(font) : 0;
    // Without a screen: the average width of the default 16-pixel cell.
    return w > 0 ? w : 8;
}

// --- CSV ---

constexpr int kLineBuffer = 4194304;
// Above this length JoinQuoted takes no further lines. The column-type line is read into a buffer
// sized from it too.
constexpr int kJoinLimit = 2097150;

// Only whether the count is odd matters. A doubled quote inside a value adds two and changes
// nothing: the line "a ""b"" has five quotes, so its value is still open.
int CountQuotes(const std::u16string& s) { return int(std::count(s.begin(), s.end(), u'"')); }

// The fields of one line (a line feed appended first, as the splitter
// expects).
std::vector<QString> SplitCsv(const std::u16string& line)
{
    // The splitter takes a writable, NUL-terminated buffer, so it gets a copy and the caller's
    // line stays as it was.
    std::vector<char16_t> work(line.begin(), line.end());
    work.push_back(u'\n');
    work.push_back(0);
    std::vector<QString> out;
    // Holds the splitter's place between calls: the first call passes the buffer, later ones pass
    // null and go on from here until null comes back.
    char16_t* position = nullptr;
    for (char16_t* f = ZuStr::NextCsvField(work.data(), &position); f;
         f = ZuStr::NextCsvField(nullptr, &position))
        out.push_back(QString::fromUtf16(f));
    return out;
}

// A column without an entry in the type file keeps these defaults and is text. The meaning of
// style depends on type: packed width and decimals for Real, a format code for dates and times.
struct ColumnType {
    int32_t type = kFieldString;
    int32_t style = 0;
};

// Text that is not a whole decimal number counts as 0, which callers treat as "not given".
int ParseSmallInt(const QString& token)
{
    bool ok = false;
    const int v = token.toInt(&ok, 10);
    return ok ? v : 0;
}

// Splits an entry at blanks, brackets and commas and goes by the first word in any case. An
// unknown or empty entry falls back to text rather than failing the import.
ColumnType ParseColumnType(const QString& entry)
{
    QStringList tokens;
    QString current;
    for (QChar c : entry) {
        if (c == u' ' || c == u'(' || c == u',' || c == u')') {
            if (!current.isEmpty()) tokens << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty()) tokens << current;
    if (tokens.isEmpty()) return {};
    const QString word = tokens[0].toLower();
    if (word == u"integer") return {kFieldInteger, 0};
    if (word == u"real") {
        // Width and decimals share one number: Real(10,3) gives 10 * 100 + 3 = 1003, which
        // ImportCsvData takes apart again with / 100 and % 100. This holds for decimals below 100.
        const int width = tokens.size() > 1 ? ParseSmallInt(tokens[1]) : 0;
        const int decimals = tokens.size() > 2 ? ParseSmallInt(tokens[2]) : 0;
        return {kFieldReal, width * 100 + decimals};
    }
    if (word == u"date") return {kFieldDateTime, 16};
    if (word == u"time") return {kFieldDateTime, 2};
    if (word == u"datetime") return {kFieldDateTime, 18};
    return {};
}

// The reader over a memory file it does not own.
class BorrowedReader {
public:
    // The reader wants to own its file, so the borrowed pointer is wrapped for as long as this
    // object lives.
    explicit BorrowedReader(CFile* file) { reader_.Attach(std::unique_ptr<CFile>(file)); }
    // The file must be taken back and released before the reader is destroyed; otherwise the
    // reader would delete a file that still belongs to the caller.
    ~BorrowedReader() { (void)reader_.Detach().release(); }
    ZuTextReader& operator*() { return reader_; }
    ZuTextReader* operator->() { return &reader_; }

private:
    ZuTextReader reader_;
};

// Hands out one line at a time through a single large buffer that is allocated once and reused,
// because allocating it per line would be costly. The reader must outlive this object.
class LineSource {
public:
    explicit LineSource(ZuTextReader& reader) : reader_(reader), buffer_(kLineBuffer) {}
    bool Next(std::u16string& line)
    {
        if (!reader_.ReadLine(buffer_.data(), kLineBuffer)) return false;
        line.assign(buffer_.data());
        // A line of a lone Ctrl-Z is the end of the file.
        return line != u"\x1A";
    }

private:
    ZuTextReader& reader_;
    std::vector<char16_t> buffer_;
};

// Joins the lines a quoted value runs over (while the quotes are open and
// the line stays below the limit); `keepBreaks` keeps the line feed the
// value holds. False when the file ends inside the quotes.
bool JoinQuoted(LineSource& lines, std::u16string& line, bool keepBreaks)
{
    std::u16string next;
    // The quotes are counted again over the whole joined line on each pass, so a value may run
    // over any number of lines until the count is even.
    while (CountQuotes(line) % 2 == 1 && line.size() < size_t(kJoinLimit)) {
        if (!lines.Next(next)) return false;
        if (keepBreaks) line += u'\n';
        // Caps the joined text at 2097149 characters: a line of 2097000 takes 149 more, and the
        // rest of the next line is dropped. The inner min keeps the unsigned subtraction from
        // wrapping when the line is already longer.
        const size_t room = size_t(kJoinLimit) - 1 - std::min(line.size(), size_t(kJoinLimit) - 1);
        line.append(next, 0, std::min(room, next.size()));
    }
    return true;
}

// Fits the hook signature that QemDb::Load calls; the fixed 1 means that the first line is taken
// as column names.
int ImportCsvHook(QemDb& db, const QString& path, int* code, ZuProgress* progress)
{
    return db.ImportCsv(path, 1, code, progress);
}

int ImportDbfHook(QemDb& db, const QString& path, int* code, ZuProgress* progress)
{
    return db.ImportDbf(path, code, progress);
}

}  // namespace

// Works on the whole file in memory: the fixed header, then the descriptors, which become fields,
// then the rows. The fields are added behind those already present. Progress is not reported.
int QemDb::ImportDbf(const QString& path, int* out, ZuProgress*)
{
    // Cleared first because a return of 1 does not rule out a code: a cut-off row sets one while
    // the import carries on.
    QemSetCode(out, 0);
    std::unique_ptr<CFile> file = ZuFile::LoadToMemory(path);
    QByteArray bytes;
    if (!file || !ReadWhole(file.get(), bytes)) {
        QemSetCode(out, kQemIoCannotRead);
        return 0;
    }
    // The bytes now have their own copy, so the in-memory file is let go before the table grows.
    file.reset();

    QString drive, folder, name;
    ZuPath::Split(path, &drive, &folder, &name, nullptr);
    // UTF-8 is used only if the ".cpg" file is exactly the five characters "UTF-8", in any case.
    // Otherwise, or without the file, text is decoded as ANSI.
    bool utf8 = false;
    QByteArray cpg;
    if (FileSystem::ReadAll(Sidecar(drive + folder + name + QStringLiteral(".cpg")), cpg))
        utf8 = cpg.left(255).compare("UTF-8", Qt::CaseInsensitive) == 0 && cpg.size() == 5;
    const DbfDecoder decode(utf8);

    const qsizetype size = bytes.size();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    // The fixed header fields are read by offset below, so all 32 bytes must be there.
    if (size < 32) return 0;
    // Both low bits of the version byte must be set: 0x03 and 0x83 pass, 0x30 does not.
    if ((p[0] & 3) != 3) {
        QemSetCode(out, kQemIoReadError);
        return 0;
    }
    // The header is little-endian and is put together byte by byte, so neither alignment nor the
    // host's byte order matters: 0x61 0x01 gives 353.
    const int32_t recordLength = p[10] | (p[11] << 8);
    const int32_t headerLength = p[8] | (p[9] << 8);
    const uint32_t recordCount =
        uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;

    std::vector<DbfColumn> columns;
    QStringList names;
    // Descriptors follow the header in steps of 32 bytes up to a 0x0D. The end of the data is
    // tested before each access, so a list without a terminator ends as a read error and not past
    // the buffer.
    qsizetype at = 32;
    for (;;) {
        if (at >= size) {
            QemSetCode(out, kQemIoReadError);
            return 0;
        }
        if (p[at] == 0x0D) {
            ++at;
            break;
        }
        if (at + 32 > size) {
            QemSetCode(out, kQemIoReadError);
            return 0;
        }
        const char* d = bytes.constData() + at;
        names << decode(d, 11);
        columns.push_back({d[11], p[at + 16], p[at + 17]});
        at += 32;
    }
    if (columns.empty()) {
        QemSetCode(out, kNoDescriptors);
        return 0;
    }

    const int32_t width = AverageCharWidth(*this);
    // Column c of the file is field first + c of the database; the row loop relies on this offset.
    const int32_t first = GetFieldCount();
    int32_t wide = 0, sum = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
        const DbfColumn& col = columns[c];
        AddField(DbfFieldType(col), 0, 1);
        const int32_t f = GetFieldCount() - 1;
        SetFieldName(f, &names[qsizetype(c)]);
        QemDbField* field = GetField(f);
        field->CharSize = col.length;
        field->FieldSize = col.length * width;
        field->Disp1 = col.length;
        field->Disp2 = col.decimals;
        field->DateTimeType = 16;
        if (col.length == 254) ++wide;
        sum += col.length;
    }
    // Stays 0 unless the profile setting is on. The setting is consulted only if some column is
    // 254 long, which also keeps the divisor from being 0.
    int32_t extra = 0;
    if (wide > 0 && ZuProfile::GetInt(QStringLiteral("DbfImport"), QStringLiteral("C254"), 0) != 0)
        extra = std::max(0, (recordLength - sum) / wide);

    // Rows start where the header says when it lies behind the descriptors
    // (writers may leave bytes between), else behind the terminator and an
    // end-of-file or NUL byte some writers add there.
    qsizetype start = at;
    if (headerLength >= at && headerLength <= size)
        start = headerLength;
    else if (at < size && (p[at] == 0x1A || p[at] == 0x00))
        ++start;

    // A record length of 0 would put every row at the same place.
    uint32_t rows = recordLength > 0 ? recordCount : 0;
    // The header's count is only an upper bound. The division rounds up so that a cut-off last row
    // is still visited: 250 bytes left at 100 per row give 3 rows.
    if (recordLength > 0)
        rows = uint32_t(std::min<qsizetype>(rows, (size - start + recordLength - 1) / recordLength));
    // Room for all rows is made at once. If that fails, no row is read, but the fields stay and
    // the import still returns 1.
    if (rows > 0 && !EnsureSlots(int32_t(std::min<uint32_t>(rows, INT32_MAX - 512)) + GetCount(0))) rows = 0;

    // Remembers each column's current type so that the row loop need not ask the field for every
    // value.
    std::vector<int32_t> typeNow(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) typeNow[c] = GetField(first + int32_t(c))->Type;
    for (uint32_t k = 0; k < rows; ++k) {
        // Computed afresh from the row number, so whatever the columns of one row consumed cannot
        // shift the next.
        qsizetype pos = start + qsizetype(k) * recordLength;
        if (pos >= size || p[pos] == 0x1A) break;
        // The first byte of a row is its deletion mark. Rows marked '*' are passed over before a
        // record is appended, so they leave no gap.
        const bool deleted = p[pos] == '*';
        ++pos;
        if (deleted) continue;
        AppendRecords(1, 0);
        const int32_t r = GetCount(0);
        for (size_t c = 0; c < columns.size(); ++c) {
            const DbfColumn& col = columns[c];
            const int32_t f = first + int32_t(c);
            qsizetype n = col.length;
            if ((col.letter != 'D' && col.letter != 'F' && col.letter != 'N') && col.length >= 254)
                n += extra;
            const qsizetype avail = std::max<qsizetype>(0, std::min(n, size - pos));
            const char* v = bytes.constData() + pos;
            pos += n;
            // The value runs past the end of the file. Its cell is left unset and the error is
            // noted, but the record and the values already read are kept.
            if (avail < n) {
                QemSetCode(out, kQemIoReadError);
                continue;
            }
            switch (col.letter) {
                case 'D': {
                    // Cuts a piece out of the date, stopping at a NUL or the column's end and
                    // padding with blanks to a fixed width. "20240315" becomes "2024/03/15" for
                    // the text conversion.
                    const auto part = [&](int from, int count) {
                        QByteArray s;
                        for (int i = 0; i < count; ++i) {
                            const char ch = from + i < n ? v[from + i] : 0;
                            if (!ch) break;
                            s += ch;
                        }
                        return s.leftJustified(count, ' ');
                    };
                    const QByteArray text = part(0, 4) + '/' + part(4, 2) + '/' + part(6, 2);
                    SetValueText(f, r, decode(text.constData(), text.size()));
                    break;
                }
                case 'F':
                case 'N': {
                    // The test comes before the value is stored, so the value that does not fit
                    // already goes into the wider column. With 3000000000 the field is replaced by
                    // an Integer64 clone of itself.
                    if (typeNow[c] == kFieldInteger) {
                        const int32_t t = WiderType(DbfNumber(v, n));
                        if (t != kFieldInteger) {
                            std::unique_ptr<QemDbField> clone = GetField(f)->Clone();
                            clone->Type = t;
                            ReplaceField(f, *clone, nullptr);
                            // Must follow the replacement; otherwise later large values would
                            // replace the field again.
                            typeNow[c] = t;
                        }
                    }
                    SetValueText(f, r, decode(v, n));
                    break;
                }
                case 'L': {
                    // Only the first character counts: Y, T or 1 in either case is true, and
                    // anything else, including the "?" of an unset value, is false.
                    const char b = char(std::tolower(static_cast<unsigned char>(v[0])));
                    SetValueInt(f, r, b == 'y' || b == 't' || b == '1' ? 1 : 0);
                    break;
                }
                default: {
                    // Leading NULs are skipped, then the text ends at the next NUL and loses its
                    // trailing blanks; leading blanks stay. Two NULs, "AB" and two blanks give s =
                    // 2, e = 4 and "AB". A column of NULs only goes back to s = 0 and comes out
                    // empty.
                    qsizetype s = 0;
                    while (s < n && v[s] == 0) ++s;
                    if (s == n) s = 0;
                    qsizetype e = n;
                    const auto* nul = static_cast<const char*>(std::memchr(v + s, 0, size_t(n - s)));
                    if (nul) e = nul - v;
                    while (e > s && v[e - 1] == ' ') --e;
                    SetValueText(f, r, decode(v + s, e - s));
                    break;
                }
            }
        }
    }
    ClearRecord(0);
    SetTitle(name);
    return 1;
}

// Finds the data and its optional type file ("x.csv" with "x.csvt") and leaves the parsing to
// ImportCsvData. A missing type file is no error, and the title is set whether or not the parsing
// succeeds.
int QemDb::ImportCsv(const QString& path, int header, int* out, ZuProgress* progress)
{
    std::unique_ptr<CFile> data = ZuFile::LoadToMemory(path);
    if (!data) {
        QemSetCode(out, kQemIoCannotRead);
        return 0;
    }
    std::unique_ptr<CFile> types;
    const QString typePath = Sidecar(path + u't');
    if (FileSystem::Exists(typePath)) types = ZuFile::LoadToMemory(typePath);
    const int result = ImportCsvData(data.get(), types.get(), header, out, progress);
    SetTitle(NamePart(path));
    return result;
}

// The first line fixes the number of columns, with or without a header. Both files stay the
// caller's, as they are only borrowed for reading.
int QemDb::ImportCsvData(CFile* data, CFile* types, int header, int* out, ZuProgress* progress)
{
    if (!data) {
        QemSetCode(out, kQemIoReadError);
        return 0;
    }
    std::vector<ColumnType> columnTypes;
    if (types) {
        BorrowedReader typeReader(types);
        typeReader->Seek(0, 0);
        std::vector<char16_t> line(kJoinLimit + 1);
        if (typeReader->ReadLine(line.data(), kJoinLimit + 1))
            for (const QString& entry : SplitCsv(std::u16string(line.data())))
                columnTypes.push_back(ParseColumnType(entry));
    }

    BorrowedReader reader(data);
    reader->Seek(0, 0);
    // Kept so that a file without a header can be read again from its first line.
    const uint64_t p0 = reader->GetPosition();
    LineSource lines(*reader);
    std::u16string line;
    if (!lines.Next(line)) {
        QemSetCode(out, kQemIoReadError);
        return 0;
    }
    // Field names do not keep the line break a quoted name ran over.
    if (!JoinQuoted(lines, line, false)) {
        QemSetCode(out, kQemIoReadError);
        return 0;
    }
    const std::vector<QString> heads = SplitCsv(line);
    const int32_t first = GetFieldCount();
    for (size_t i = 0; i < heads.size(); ++i) {
        const ColumnType t = i < columnTypes.size() ? columnTypes[i] : ColumnType{};
        AddField(t.type, 0, 1);
        QemDbField* field = GetField(GetFieldCount() - 1);
        // Undoes the packing of ParseColumnType: 1003 becomes width 10 and 3 decimals. A style of
        // 0 leaves the field's own defaults alone.
        if (t.type == kFieldReal && t.style != 0) {
            field->Disp1 = t.style / 100;
            field->Disp2 = t.style % 100;
        } else if (t.type == kFieldDateTime && t.style != 0) {
            field->DateTimeTypeEx = uint8_t(t.style);
        }
        // Names are cut to 255 characters; without a header the columns are numbered from 1, as
        // Field01, Field02 and so on.
        const QString name = header ? heads[i].left(255) : QString::asprintf("Field%02d", int(i + 1));
        SetFieldName(GetFieldCount() - 1, &name);
    }
    const int32_t fieldCount = GetFieldCount() - first;
    if (fieldCount == 0) {
        QemSetCode(out, kNoDescriptors);
        return 0;
    }
    // Without a header the first line was read only to count the columns; going back makes it the
    // first record as well.
    if (!header) reader->Seek(int64_t(p0), 0);

    const uint64_t total = data->GetLength();
    const unsigned mask = progress ? 255u : 0u;
    if (progress) progress->SetCancelable(1);
    unsigned count = 0;
    while (lines.Next(line)) {
        ++count;
        // A non-zero answer from SetPos stops the import. The line just read is dropped, the
        // records so far are kept and the result is still 1. Positions are clamped because SetPos
        // takes int.
        if (progress && ZuProgress::IsReportCount(count, mask) &&
            progress->SetPos(int(std::min<uint64_t>(reader->GetPosition(), INT32_MAX)),
                             int(std::min<uint64_t>(total, INT32_MAX))))
            break;
        // A quoted value may hold line breaks (RFC 4180); at the end of the
        // file an open quote takes what there is.
        JoinQuoted(lines, line, true);
        AppendRecords(1, 0);
        const int32_t r = GetCount(0);
        const std::vector<QString> values = SplitCsv(line);
        // Values beyond the last column are ignored, and a short line leaves its remaining cells
        // as AppendRecords made them.
        for (size_t c = 0; c < values.size() && c < size_t(fieldCount); ++c) {
            QString v = values[c];
            // Spreadsheets write ="00123" to keep a value as text; the wrapping is taken off,
            // leaving 00123.
            if (v.startsWith(QLatin1String("=\""))) {
                v.remove(0, 2);
                if (v.endsWith(u'"')) v.chop(1);
            }
            const int32_t f = first + int32_t(c);
            if (c < columnTypes.size() && columnTypes[c].type != kFieldString)
                SetValueText(f, r, v);
            else
                SetValue(f, r, v.utf16(), 0);
        }
    }
    ClearRecord(0);
    return 1;
}

// Has to run before QemDb::Load meets a ".csv", ".txt" or ".dbf" file; until then the hooks are
// null and Load reports kQemIoBadVersion.
void InstallDbImporters() { QemDb::SetImporters(&ImportCsvHook, &ImportDbfHook); }
