/*
 * Reads and writes INI-style settings files, keeping their encoding, line ending, comments and
 * order of lines. parse turns the bytes into a Document of lines, the lookups work on those lines,
 * and save joins and encodes them again. Readers go through load, which reuses a parsed copy while
 * the file's stamp is unchanged. WriteString instead parses the file itself under the process
 * mutex and the folder lock, edits the lines and saves; it leaves the cache alone, since the
 * changed stamp makes the next load parse again. Names match without regard to case, and the first
 * match wins.
 */
#include "platform/core/profile_file.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>

#include "platform/core/code_page.h"
#include "platform/core/crt_parse.h"
#include "platform/core/safe_save.h"

namespace ProfileFile {

namespace {

enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Cp932 };

// The defaults describe a missing or empty file: no lines, UTF-8, CRLF. lines holds the text
// without line ends; endsWithEol remembers whether the last line had one, so that saving does not
// add or lose it.
struct Document {
    QStringList lines;
    Encoding encoding = Encoding::Utf8;
    QString eol = QStringLiteral("\r\n");
    bool endsWithEol = true;
};

// Read-modify-write cycles of this process must not interleave (the folder
// lock keeps other processes out).
std::mutex& writeLock()
{
    static std::mutex m;
    return m;
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Returns a view into the caller's string, which must outlive it. Spaces and tabs are trimmed,
// other white space stays.
QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// Takes off one matching pair: "a" gives a, while "a' and a lone quote stay as they are.
QStringView unquote(QStringView v)
{
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

bool validUtf8(const QByteArray& bytes)
{
    CodePage::CodePageStatus st;
    // An empty file counts as valid here, because the test below would read its length of 0 as a
    // failure.
    if (bytes.isEmpty()) return true;
    int n = CodePage::ToWide(CodePage::kUtf8, CodePage::kErrInvalidChars, bytes.constData(),
                             static_cast<int>(std::min<qsizetype>(bytes.size(), INT32_MAX)), nullptr, 0, &st);
    return n > 0;
}

Document parse(const QString& file);

// Parsed files, reused while the file is unchanged: same inode, size,
// modification and change times. A file changed within the last two
// seconds is always read again, so that a file system with coarse time
// stamps cannot hide an edit of the same size (hand edits are still seen
// at the next read).
struct CacheEntry {
    struct statx stamp;
    Document doc;
};

std::mutex& cacheLock()
{
    static std::mutex m;
    return m;
}

std::map<QString, CacheEntry>& cache()
{
    static std::map<QString, CacheEntry> c;
    return c;
}

// The change time catches edits that put the old modification time back, and the inode catches a
// file replaced by another.
bool sameStamp(const struct statx& a, const struct statx& b)
{
    return a.stx_ino == b.stx_ino && a.stx_dev_major == b.stx_dev_major &&
           a.stx_dev_minor == b.stx_dev_minor && a.stx_size == b.stx_size &&
           a.stx_mtime.tv_sec == b.stx_mtime.tv_sec && a.stx_mtime.tv_nsec == b.stx_mtime.tv_nsec &&
           a.stx_ctime.tv_sec == b.stx_ctime.tv_sec && a.stx_ctime.tv_nsec == b.stx_ctime.tv_nsec;
}

Document load(const QString& file)
{
    struct statx st;
    if (file.isEmpty() ||
        statx(AT_FDCWD, QFile::encodeName(file).constData(), 0, STATX_BASIC_STATS, &st) != 0) {
        // A file that cannot be examined reads as empty, and its old entry goes so that stale
        // settings do not live on.
        std::lock_guard<std::mutex> g(cacheLock());
        cache().erase(file);
        return Document();
    }
    // Whole seconds are compared, so a file stamped at 100 counts as settled from 103 on. Both
    // times must be old enough.
    bool settled =
        std::time(nullptr) - st.stx_mtime.tv_sec > 2 && std::time(nullptr) - st.stx_ctime.tv_sec > 2;
    {
        std::lock_guard<std::mutex> g(cacheLock());
        auto it = cache().find(file);
        if (it != cache().end() && settled && sameStamp(it->second.stamp, st)) return it->second.doc;
    }
    // Parsed without holding cacheLock, so a slow read does not hold up other files; two threads
    // may parse the same file at once and store equal results.
    Document doc = parse(file);
    // The stamp is taken again after reading: if the file changed in between, doc may not belong
    // to st and must not be cached under it.
    struct statx after;
    if (settled && statx(AT_FDCWD, QFile::encodeName(file).constData(), 0, STATX_BASIC_STATS, &after) == 0 &&
        sameStamp(st, after)) {
        std::lock_guard<std::mutex> g(cacheLock());
        // A plain bound instead of an eviction order: the map is emptied once it holds more than
        // 64 files. Documents already returned are copies and are not affected.
        if (cache().size() > 64) cache().clear();
        cache()[file] = CacheEntry{st, doc};
    }
    return doc;
}

Document parse(const QString& file)
{
    Document doc;
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) return doc;
    QByteArray bytes = f.readAll();
    QString text;
    // Byte order marks decide first, then a UTF-8 check, and Shift-JIS takes what is left. Plain
    // ASCII passes the UTF-8 check, so such a file is saved as UTF-8 even when Japanese text is
    // added later.
    if (bytes.startsWith("\xFF\xFE")) {
        doc.encoding = Encoding::Utf16Le;
        text = CodePage::Decode(CodePage::kUtf16Le, QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        doc.encoding = Encoding::Utf16Be;
        text = CodePage::Decode(CodePage::kUtf16Be, QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc.encoding = Encoding::Utf8Bom;
        text = CodePage::Decode(CodePage::kUtf8, QByteArrayView(bytes).sliced(3));
    } else if (validUtf8(bytes)) {
        doc.encoding = Encoding::Utf8;
        text = CodePage::Decode(CodePage::kUtf8, bytes);
    } else {
        doc.encoding = Encoding::Cp932;
        text = CodePage::Decode(CodePage::kShiftJis, bytes);
    }
    // The first line feed sets the line ending for the whole file, so mixed endings become uniform
    // at the next save. Without any line feed the CRLF default stays.
    qsizetype firstLf = text.indexOf(u'\n');
    if (firstLf >= 0 && (firstLf == 0 || text[firstLf - 1] != u'\r')) doc.eol = QStringLiteral("\n");
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    doc.endsWithEol = text.isEmpty() || text.endsWith(u'\n');
    doc.lines = text.split(u'\n');
    // split leaves an empty piece after a final line end: "a\nb\n" gives a, b and "". Dropping it
    // keeps a save from adding a blank line, and an empty text ends up with no lines.
    if (doc.endsWithEol && !doc.lines.isEmpty()) doc.lines.removeLast();
    return doc;
}

bool save(const QString& file, const Document& doc)
{
    QString text = doc.lines.join(doc.eol);
    if (!doc.lines.isEmpty() && doc.endsWithEol) text += doc.eol;
    QByteArray bytes;
    switch (doc.encoding) {
        case Encoding::Utf16Le:
            bytes = "\xFF\xFE" + CodePage::Encode(CodePage::kUtf16Le, text);
            break;
        case Encoding::Utf16Be:
            bytes = "\xFE\xFF" + CodePage::Encode(CodePage::kUtf16Be, text);
            break;
        case Encoding::Utf8Bom:
            bytes = "\xEF\xBB\xBF" + CodePage::Encode(CodePage::kUtf8, text);
            break;
        case Encoding::Cp932: {
            bytes = CodePage::Encode(CodePage::kShiftJis, text);
            // Encoding may lose characters that Shift-JIS lacks, so the bytes are decoded again
            // and compared. On a difference the whole file is written as UTF-8, which the next
            // parse recognises by its check.
            if (CodePage::Decode(CodePage::kShiftJis, bytes) != text)
                bytes = CodePage::Encode(CodePage::kUtf8, text);  // keep every character
            break;
        }
        case Encoding::Utf8:
            bytes = CodePage::Encode(CodePage::kUtf8, text);
            break;
    }
    // Settings hold secrets (the data sets' key, proxy and server
    // passwords): the file is the user's alone, whatever mode it had.
    return FileSystem::SaveBytes(file, bytes, 0600);
}

// Line classification.
bool sectionName(const QString& line, QStringView& name)
{
    QStringView t = trimBlanks(line);
    if (t.isEmpty() || t.front() != u'[') return false;
    qsizetype close = t.indexOf(u']');
    name = trimBlanks(close < 0 ? t.mid(1) : t.mid(1, close - 1));
    return true;
}

// The first '=' divides the line, so a=b=c has the key a and the value b=c. Both views point into
// line and are valid as long as it is.
bool keyValue(const QString& line, QStringView& key, QStringView& value)
{
    qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return false;
    key = trimBlanks(QStringView(line).left(eq));
    value = unquote(trimBlanks(QStringView(line).mid(eq + 1)));
    return true;
}

bool isComment(const QString& line)
{
    QStringView t = trimBlanks(line);
    return !t.isEmpty() && t.front() == u';';
}

bool sameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// [begin, end) of the first section of that name: begin is its header line.
bool findSection(const Document& doc, const QString& section, qsizetype& begin, qsizetype& end)
{
    QStringView name;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        if (!sectionName(doc.lines[i], name) || !sameName(name, section)) continue;
        begin = i;
        end = i + 1;
        while (end < doc.lines.size() && !sectionName(doc.lines[end], name)) ++end;
        return true;
    }
    return false;
}

// Comment lines need no test of their own: ";a=1" parses to the key ";a", which does not match a.
qsizetype findKey(const Document& doc, qsizetype begin, qsizetype end, const QString& key)
{
    QStringView k, v;
    for (qsizetype i = begin + 1; i < end; ++i)
        if (keyValue(doc.lines[i], k, v) && sameName(k, key)) return i;
    return -1;
}

bool lookup(const Document& doc, const QString& section, const QString& key, QString& value)
{
    qsizetype b = 0, e = 0;
    if (!findSection(doc, section, b, e)) return false;
    qsizetype i = findKey(doc, b, e, key);
    if (i < 0) return false;
    QStringView k, v;
    keyValue(doc.lines[i], k, v);
    // Copied out of the document, as callers may pass a temporary one that is gone after the call.
    value = v.toString();
    return true;
}

// A section that appears twice is listed twice, though lookups use the first one.
QStringList sectionNamesOf(const Document& doc)
{
    QStringList names;
    QStringView name;
    for (const QString& line : doc.lines)
        if (sectionName(line, name)) names.append(name.toString());
    return names;
}

QStringList keyNamesOf(const Document& doc, const QString& section)
{
    QStringList names;
    qsizetype b = 0, e = 0;
    if (!findSection(doc, section, b, e)) return names;
    QStringView k, v;
    for (qsizetype i = b + 1; i < e; ++i)
        if (!isComment(doc.lines[i]) && keyValue(doc.lines[i], k, v)) names.append(k.toString());
    return names;
}

int copyList(const QStringList& list, char16_t* buffer, int size)
{
    // Each name terminated, then one more terminator; a list that does not
    // fit ends with its last name cut and two terminators (result size - 2).
    int pos = 0;
    for (const QString& s : list) {
        if (pos + s.size() + 1 > size - 1) {
            // With size 6 and the names ab and cde, ab and its terminator fill three places,
            // leaving room for 6 - 2 - 3 = 1 character: c is copied, two terminators follow and
            // the result is 4.
            int room = std::max(0, size - 2 - pos);
            std::copy_n(s.utf16(), room, buffer + pos);
            pos += room;
            buffer[pos] = 0;
            if (pos + 1 < size) buffer[pos + 1] = 0;
            return std::max(0, size - 2);
        }
        std::copy_n(s.utf16(), s.size(), buffer + pos);
        pos += static_cast<int>(s.size());
        buffer[pos++] = 0;
    }
    buffer[pos] = 0;
    // The count includes the terminator of each name but not the extra one: ab and c give 5.
    return pos == 0 ? 0 : pos;
}

// Trailing blanks alone are removed from a default; leading ones stay, unlike in values read from
// the file.
QString trimmedDefault(const QString& def)
{
    qsizetype n = def.size();
    while (n > 0 && isBlank(def[n - 1])) --n;
    return def.left(n);
}

}  // namespace

int GetString(const QString& section, const QString& key, const QString& defaultValue, char16_t* buffer,
              int size, const QString& file)
{
    if (!buffer || size <= 0) return 0;
    Document doc = load(file);
    // Null and empty differ: a null section asks for the section names and a null key for the key
    // names, while an empty string is looked up as a name.
    if (section.isNull()) return copyList(sectionNamesOf(doc), buffer, size);
    if (key.isNull()) return copyList(keyNamesOf(doc, section), buffer, size);
    QString value;
    if (!lookup(doc, section, key, value)) value = trimmedDefault(defaultValue);
    // One place is kept for the terminator: a value of 10 characters in a buffer of 4 is cut to 3,
    // and 3 is returned.
    int n = static_cast<int>(std::min<qsizetype>(value.size(), size - 1));
    std::copy_n(value.utf16(), n, buffer);
    buffer[n] = 0;
    return n;
}

QString GetString(const QString& section, const QString& key, const QString& defaultValue,
                  const QString& file, int capacity)
{
    Document doc = load(file);
    QString value;
    if (!lookup(doc, section, key, value)) value = trimmedDefault(defaultValue);
    // Cuts as the buffer form does, so a capacity of 4 keeps 3 characters; 0 or less means no
    // limit.
    if (capacity > 0 && value.size() > capacity - 1) value.truncate(capacity - 1);
    return value;
}

bool HasKey(const QString& section, const QString& key, const QString& file)
{
    QString value;
    return lookup(load(file), section, key, value);
}

// The default is for a missing key. A key whose value does not start as a number gives 0 instead.
uint32_t GetInt(const QString& section, const QString& key, int32_t defaultValue, const QString& file)
{
    QString value;
    if (!lookup(load(file), section, key, value)) return static_cast<uint32_t>(defaultValue);
    QStringView v = trimBlanks(value);
    bool negative = false;
    if (!v.isEmpty() && v.front() == u'-') {
        negative = true;
        v = v.mid(1);
    }
    uint32_t n = 0;
    if (v.size() >= 2 && v[0] == u'0' && (v[1] == u'x' || v[1] == u'X'))
        n = CrtParse::ToULong(v.mid(2), nullptr, 16);
    else if (!v.isEmpty() && v.front().isDigit() && v.front().unicode() < 0x80)
        n = CrtParse::ToULong(v, nullptr, 10);
    // Negation wraps in 32 bits: -5 comes back as 0xFFFFFFFB, which a cast to int32_t turns into
    // -5 again.
    return negative ? 0u - n : n;
}

QStringList SectionNames(const QString& file) { return sectionNamesOf(load(file)); }

QStringList KeyNames(const QString& section, const QString& file) { return keyNamesOf(load(file), section); }

// A null key removes the whole section and a null value removes the key; removing what is not
// there succeeds without a write. An empty value that is not null is stored as "key=".
bool WriteString(const QString& section, const QString& key, const QString& value, const QString& file)
{
    if (section.isNull() || file.isEmpty()) return false;
    // A line break or an '=' in a name, or a line break in a value, would
    // change the file's structure (a value could plant other keys).
    auto hasBreak = [](const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); };
    if (hasBreak(section) || section.contains(u']') || hasBreak(key) || key.contains(u'=') || hasBreak(value))
        return false;
    // Taken before the folder lock and, as the earlier local, released after it, so threads of
    // this process queue here first.
    std::lock_guard<std::mutex> guard(writeLock());
    // Another running copy of the program may write the same file: the
    // cycle holds the folder lock and reads the file afresh under it.
    FileSystem::FolderLock folderLock(file);
    bool existed = QFile::exists(file);
    Document doc = parse(file);
    qsizetype b = 0, e = 0;
    bool found = findSection(doc, section, b, e);
    if (key.isNull()) {
        if (!found) return true;
        // The range runs from the header to the line before the next one, so comments and blank
        // lines inside the section go too.
        doc.lines.remove(b, e - b);
        return save(file, doc);
    }
    if (value.isNull()) {
        if (!found) return true;
        qsizetype i = findKey(doc, b, e, key);
        if (i < 0) return true;
        doc.lines.removeAt(i);
        return save(file, doc);
    }
    QString line = key + u'=' + value;
    if (!found) {
        if (!doc.endsWithEol && !doc.lines.isEmpty()) doc.endsWithEol = true;
        doc.lines.append(u'[' + section + u']');
        doc.lines.append(line);
        doc.endsWithEol = true;
    } else {
        qsizetype i = findKey(doc, b, e, key);
        if (i >= 0) {
            // The whole line is replaced, so the key takes the caller's spelling and old blanks
            // around '=' or quotes disappear.
            doc.lines[i] = line;
        } else {
            // The new key goes before the blank lines that close the section. With the header at
            // 0, a key at 1, a blank at 2 and the next header at 3, at moves from 3 to 2. It stops
            // right below the header of an empty section.
            qsizetype at = e;
            while (at > b + 1 && trimBlanks(doc.lines[at - 1]).isEmpty()) --at;
            doc.lines.insert(at, line);
        }
    }
    if (!existed) doc.encoding = Encoding::Utf8;
    return save(file, doc);
}

QString ReadDecoded(const QString& file)
{
    Document doc = load(file);
    // Line ends come out as '\n' whatever the file uses, and a final one is dropped: "a\r\nb\r\n"
    // gives "a\nb".
    QString text = doc.lines.join(u'\n');
    return text;
}

}  // namespace ProfileFile
