/*
 * Turns lines, number lists, CDATA blocks and a stack of elements into encoded XML and hands the
 * bytes to a device. Text passes through WriteIndentedLine for indent and line end, then
 * WriteChars, Encode and WriteBytes, while WriteAsciiLine puts its bytes straight into output_.
 * Both routes share that buffer, so it is flushed before any direct write to keep the order of the
 * document. A file and an encoding have to be set before the first write, since without a file the
 * text is dropped. Elements stay on the stack until their first child or their end, which is when
 * their tags are written.
 */
#include "util/core/zu_xml_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QtCore/QDateTime>
#include <QtCore/QFileDevice>
#include <QtCore/QIODevice>

#include "platform/core/code_page.h"
#include "util/core/zu_file.h"
#include "util/core/zu_file_device.h"

#ifndef KIV_VERSION_MAJOR
// Only the major number is tested, so a build that defines it has to define the other three as
// well. With these fallbacks the text reads "Version 0.000".
#define KIV_VERSION_MAJOR 0
#define KIV_VERSION_MINOR 0
#define KIV_VERSION_PATCH 0
#define KIV_VERSION_TWEAK 0
#endif

namespace {

// Whether XML 1.0 can carry the unit (surrogates are judged in pairs by the caller).
bool IsXmlChar(char16_t c)
{
    if (c < 0x20) return c == u'\t' || c == u'\n' || c == u'\r';
    return c != 0xFFFE && c != 0xFFFF;
}

// Appends text without markup escaping, dropping what XML cannot carry.
// Returns the index after a surrogate pair or the unit itself.
inline qsizetype CopyXmlUnit(QString& out, QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c)) {
        if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[i + 1];
            return i + 2;
        }
        // Only the lone half is skipped. The unit after it is judged on its own in the next step,
        // so a stray high surrogate before "A" still leaves the "A".
        return i + 1;
    }
    if (QChar::isLowSurrogate(c) || !IsXmlChar(c)) return i + 1;
    out += text[i];
    return i + 1;
}

bool IsAscii(const char16_t* chars, int count)
{
    // Gathers the bits of all units and tests once at the end: a single unit of 0x80 or more
    // leaves a bit that makes the result too large.
    char16_t any = 0;
    for (int i = 0; i < count; ++i) any |= chars[i];
    return any < 0x80;
}

void AppendCharRef(QString& out, char32_t c)
{
    out += QLatin1String("&#x");
    out += QString::number(static_cast<uint>(c), 16).toUpper();
    out += u';';
}

// The text with every character that a strict Shift_JIS reader would not
// read back as itself written as a character reference; the stored files
// keep their "Shift_JIS" declaration and lose nothing. `scratch` holds the
// result when one is needed.
QStringView HeldByShiftJis(QStringView text, QString& scratch)
{
    qsizetype i = 0;
    while (i < text.size() && CodePage::ShiftJisHolds(text[i].unicode())) ++i;
    // The usual case costs no copy. The returned view points either into the caller's text or into
    // the scratch string, so it holds no longer than both stay unchanged.
    if (i == text.size()) return text;
    scratch.resize(0);
    scratch += text.first(i);
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        if (CodePage::ShiftJisHolds(c)) {
            scratch += QChar(c);
            ++i;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // A pair becomes one reference to the whole character, such as "&#x1F600;", because
            // references to the two halves would not be well-formed. Encode runs this after the
            // markup was escaped, so the new ampersand is not escaped again.
            AppendCharRef(scratch, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            i += 2;
        } else {
            // A lone surrogate has no character to refer to.
            AppendCharRef(scratch, QChar::isSurrogate(c) ? 0xFFFD : c);
            ++i;
        }
    }
    return scratch;
}

QString LocalStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // The month comes first and, like the hour, has no leading zero; day and minute take two
    // digits.
    return TextFormat(u"%d/%02d/%04d %d:%02d", d.month(), d.day(), d.year(), t.hour(), t.minute());
}

}  // namespace

// Makes one pass over the source, so the ampersands it writes are not escaped themselves. Calling
// it on text already escaped would do that: "&lt;" would turn into "&amp;lt;".
QString ZuXml::Escape(QStringView text, bool /*dropControls*/)
{
    QString out;
    if (text.isEmpty()) return out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype i = 0;
    while (i < text.size()) {
        switch (text[i].unicode()) {
            case u'<':
                out += QLatin1String("&lt;");
                ++i;
                break;
            case u'>':
                out += QLatin1String("&gt;");
                ++i;
                break;
            case u'\'':
                out += QLatin1String("&apos;");
                ++i;
                break;
            case u'"':
                out += QLatin1String("&quot;");
                ++i;
                break;
            case u'&':
                out += QLatin1String("&amp;");
                ++i;
                break;
            // A reader turns raw TAB, CR and LF in an attribute into blanks,
            // and a CR anywhere into LF: references keep them.
            case u'\t':
                out += QLatin1String("&#9;");
                ++i;
                break;
            case u'\n':
                out += QLatin1String("&#10;");
                ++i;
                break;
            case u'\r':
                out += QLatin1String("&#13;");
                ++i;
                break;
            default:
                i = CopyXmlUnit(out, text, i);
                break;
        }
    }
    return out;
}

// Only the first number is set off by a dot: 1, 2, 3 and 4 give "Version 1.234".
QString ZuXml::GetVersionText()
{
    return TextFormat(u"Version %d.%d%d%d", KIV_VERSION_MAJOR, KIV_VERSION_MINOR, KIV_VERSION_PATCH,
                      KIV_VERSION_TWEAK);
}

namespace {

// Output reaches the file in blocks of this size: one write call per block
// instead of one per text piece.
constexpr qsizetype kOutputBlock = 64 * 1024;

}  // namespace

ZuXmlWriter::ZuXmlWriter() = default;
// Collected bytes would be lost without this, so the device has to outlive the writer.
ZuXmlWriter::~ZuXmlWriter() { Flush(); }

void ZuXmlWriter::SetFile(QIODevice* file)
{
    // The collected bytes belong to the old file and have to leave before anything changes. Flush
    // may also write through fileDevice_, which the next line destroys.
    Flush();
    fileDevice_.reset();
    file_ = file;
    collect_ = false;
}

void ZuXmlWriter::SetFile(CFile* file)
{
    Flush();
    fileDevice_.reset(file ? new ZuFileDevice(file) : nullptr);
    file_ = fileDevice_.get();
    // Memory gains nothing from collecting.
    const auto* zu = dynamic_cast<const ZuFile*>(file);
    // A null file gives false here, and the casts above accept null. Without collecting, text goes
    // to the file piece by piece, while WriteAsciiLine still gathers its lines in output_.
    collect_ = file && !dynamic_cast<const CMemFile*>(file) && !(zu && zu->IsMemory());
}

void ZuXmlWriter::Flush() const
{
    // Const, with the buffer and the error flag mutable, because GetFile and HasWriteError call it
    // from const methods.
    if (output_.isEmpty()) return;
    if (file_ && file_->write(output_.constData(), output_.size()) != output_.size()) writeError_ = true;
    // The buffer is emptied even if the write failed or fell short, and nothing is tried again.
    // The error flag stays set as the trace of it.
    output_.truncate(0);
}

void ZuXmlWriter::WriteBytes(const char* data, qint64 size)
{
    if (size <= 0) return;
    if (!collect_) {
        // ASCII lines collected so far come first.
        Flush();
        if (file_->write(data, size) != size) writeError_ = true;
        return;
    }
    output_.append(data, size);
    // Tested after appending, so a block may exceed the limit by the last piece.
    if (output_.size() >= kOutputBlock) Flush();
}

void ZuXmlWriter::Encode(QStringView text, QByteArray& out)
{
    switch (encoding_) {
        case kUtf16: {
            // UTF-16 goes out low byte first whatever the machine's own order: U+3042 becomes the
            // bytes 42 30.
            out.resize(text.size() * 2);
            char* p = out.data();
            for (const QChar c : text) {
                *p++ = static_cast<char>(c.unicode() & 0xFF);
                *p++ = static_cast<char>(c.unicode() >> 8);
            }
            break;
        }
        case kUtf8:
            out = text.toUtf8();
            break;
        case kShiftJis:
            out = CodePage::Encode(CodePage::kOemCp, HeldByShiftJis(text, held_));
            break;
        // SetEncoding takes any int; a value outside the enum produces no bytes for the text.
        default:
            out.clear();
            break;
    }
}

void ZuXmlWriter::WriteChars(const char16_t* chars, int count)
{
    if (!file_ || !chars || count <= 0) return;
    // The shortcut holds for UTF-8 alone: UTF-16 needs two bytes per unit, and Shift_JIS has to
    // pass HeldByShiftJis even for ASCII, as some of its characters are written as references.
    if (encoding_ == kUtf8 && IsAscii(chars, count)) {
        // Most lines: their UTF-8 bytes are their units.
        encoded_.resize(count);
        char* p = encoded_.data();
        for (int i = 0; i < count; ++i) p[i] = static_cast<char>(chars[i]);
    } else {
        Encode(QStringView(chars, count), encoded_);
    }
    WriteBytes(encoded_.constData(), encoded_.size());
}

void ZuXmlWriter::WriteAsciiLine(int depth, std::string_view line)
{
    if (!file_) return;
    // The encoded indent character is kept between calls and made again only when the character or
    // the encoding has changed. An indent character of 0 gives no bytes and so no indent.
    if (indentOf_ != indent_ || indentEncoding_ != encoding_) {
        const char16_t unit = indent_;
        Encode(QStringView(&unit, indent_ ? 1 : 0), indentBytes_);
        indentOf_ = indent_;
        indentEncoding_ = encoding_;
    }
    const qsizetype indent = depth > 0 ? std::min(depth, 512) : 0;
    const qsizetype unit = encoding_ == kUtf16 ? 2 : 1;
    const qsizetype start = output_.size();
    // Room for indent, text and CR LF is made at once. Depth 2 with a tab and 5 characters takes 2
    // + 7 = 9 bytes in UTF-8 and 4 + 14 = 18 in UTF-16.
    output_.resize(start + indent * indentBytes_.size() + (static_cast<qsizetype>(line.size()) + 2) * unit);
    // Taken after the resize, which may move the buffer.
    char* p = output_.data() + start;
    for (qsizetype i = 0; i < indent; ++i, p += indentBytes_.size())
        std::memcpy(p, indentBytes_.constData(), static_cast<size_t>(indentBytes_.size()));
    const auto put = [&](std::string_view text) {
        if (unit == 1) {
            std::memcpy(p, text.data(), text.size());
            p += text.size();
            return;
        }
        // A zero high byte is right for ASCII only, which is why the line must hold nothing else.
        for (const char c : text) {
            *p++ = c;
            *p++ = 0;
        }
    };
    put(line);
    put("\r\n");
    if (output_.size() >= kOutputBlock) Flush();
}

void ZuXmlWriter::Reserve(int count)
{
    if (count > 0 && line_.capacity() < count) line_.reserve(count);
}

void ZuXmlWriter::WriteIndentedLine(int depth, int maxIndent, QStringView text)
{
    if (!file_) return;
    // The text must not be a view of line_ itself, as it would be gone before it is appended.
    line_.clear();
    // The fill also sets the length, and the cap keeps a deep nesting from producing endless
    // indents: 255 for WriteLine and stack elements, 512 for Printf, string arrays and the CDATA
    // markers.
    if (depth > 0 && indent_ != 0) line_.fill(QChar(indent_), std::min(depth, maxIndent));
    line_ += text;
    line_ += QLatin1String("\r\n");
    WriteChars(line_);
}

void ZuXmlWriter::WriteLine(int depth, QStringView text) { WriteIndentedLine(depth, 255, text); }

// XML allows the declaration only at the very start of a document, so this has to be the first
// write. It names the encoding set at that moment; changing it later would make the declaration
// untrue.
void ZuXmlWriter::WriteDeclaration()
{
    const char16_t* name = encoding_ == kUtf16 ? u"UTF-16" : encoding_ == kUtf8 ? u"utf-8" : u"Shift_JIS";
    Printf(0, u"<?xml version=\"1.0\" encoding=\"%s\"?>", name);
}

void ZuXmlWriter::WriteGeneratedByComment(const QString& programWord)
{
    // XML forbids "--" inside a comment, so a program word "a--b" goes out as "a- -b". All three
    // values are filled in by a single arg call, which keeps a "%2" within the program word from
    // being taken for a place marker.
    WriteLine(0, QStringLiteral("<!-- Generated by %1 %2 on %3 -->")
                     .arg(ZuXml::Escape(programWord).replace(QLatin1String("--"), QLatin1String("- -")),
                          ZuXml::GetVersionText(), LocalStamp()));
}

void ZuXmlWriter::WriteGeneratedComment()
{
    WriteLine(0, QStringLiteral("<!-- Generated on %1 -->").arg(LocalStamp()));
}

void ZuXmlWriter::WriteVersionTag(int depth)
{
    // The tag is written once per writer. A call without a file does not use up that one time.
    if (versionWritten_ || !file_) return;
    versionWritten_ = true;
    Printf(depth, u"<QemEx Version=\"%d.%02d\" />", versionMajor_, versionMinor_);
}

// Writes ten numbers to a line. The comma is decided by the whole count and not by the line, so 12
// values give a first line ending in ", " and a second with two numbers and no comma at its end.
void ZuXmlWriter::WriteIntArray(int depth, const int* values, int count)
{
    if (!values || !file_) return;
    std::string line;
    for (int start = 0; start < count; start += 10) {
        line.clear();
        const int end = std::min(count, start + 10);
        for (int i = start; i < end; ++i) {
            // "%5d", and ", " after every value but the last.
            char digits[16];
            const auto r = std::to_chars(digits, digits + sizeof digits, values[i]);
            const size_t n = static_cast<size_t>(r.ptr - digits);
            // Pads to a width of five, so 42 gets three blanks in front; longer numbers are
            // written in full.
            if (n < 5) line.append(5 - n, ' ');
            line.append(digits, n);
            if (i != count - 1) line += ", ";
        }
        WriteAsciiLine(depth, line);
    }
    // A file that is not collected gets the whole list here instead of waiting for the next write.
    if (!collect_) Flush();
}

void ZuXmlWriter::WriteStringArray(int depth, const QStringList& strings)
{
    const int count = static_cast<int>(strings.size());
    for (int start = 0; start < count; start += 10) {
        QString line;
        const int end = std::min(count, start + 10);
        for (int i = start; i < end; ++i) {
            // Strings may hold any character, so they are escaped and take the converting route,
            // not WriteAsciiLine.
            line += ZuXml::Escape(strings[i]);
            if (i != count - 1) line += QLatin1String(", ");
        }
        WriteIndentedLine(depth, 512, line);
    }
}

namespace {

// Whether the first form of a CDATA text reads back exactly: its reader
// takes every LF for CR LF and "\\]\\]" for "]]", and the file must hold
// every character.
bool FitsPlainCData(QStringView text, bool shiftJis)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')) return false;
        // A lone LF would come back as CR LF, so plain CDATA suits only text whose line ends are
        // all CR LF.
        if (c == u'\n' && (i == 0 || text[i - 1] != u'\r')) return false;
        if (c == u']' && text.mid(i).startsWith(u"]]]")) return false;
        // Text that already holds this sequence would come back as "]]", the pair it stands for.
        if (c == u'\\' && text.mid(i).startsWith(u"\\]\\]")) return false;
        if (c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // CDATA does not expand character references, so what Shift_JIS cannot hold rules out
            // the plain form.
            if (shiftJis) return false;
            // Steps over the low half, which the loop would otherwise take for a lone surrogate.
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c)) return false;
        if (shiftJis && !CodePage::ShiftJisHolds(c)) return false;
    }
    return true;
}

}  // namespace

void ZuXmlWriter::WriteCData(int depth, QStringView text)
{
    if (text.isEmpty()) return;
    QString body;
    body.reserve(text.size() + 16);
    qsizetype i = 0;
    if (FitsPlainCData(text, encoding_ == kShiftJis)) {
        // The form every reader of these files knows.
        WriteIndentedLine(depth + 1, 512, u" <![CDATA[");
        while (i < text.size()) {
            // "]]>" within the text would end the section early. "a]]>b" becomes "a\]\]>b", while
            // a single bracket is copied as it is.
            if (text[i] == u']' && i + 1 < text.size() && text[i + 1] == u']') {
                body += QLatin1String("\\]\\]");
                i += 2;
                continue;
            }
            i = CopyXmlUnit(body, text, i);
        }
    } else {
        // The escaped form, marked by a backslash after the opening bracket:
        // "\\\\", "\\r" and "\\]" stand for a backslash, a CR and a ']',
        // "\\u" hex ";" for a character the file cannot hold; LF stays LF.
        WriteIndentedLine(depth + 1, 512, u" <![CDATA[\\");
        while (i < text.size()) {
            const char16_t c = text[i].unicode();
            // With a backslash before each bracket, "]]>" cannot arise in the body. Doubling the
            // backslash itself keeps it apart from the escapes.
            if (c == u'\\' || c == u']') {
                body += u'\\';
                body += QChar(c);
            } else if (c == u'\r') {
                body += QLatin1String("\\r");
            } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate() &&
                       encoding_ != kShiftJis) {
                body += text[i];
                body += text[i + 1];
                // Together with the step at the end of the loop this passes both halves of the
                // pair.
                ++i;
            } else if (QChar::isSurrogate(c) || (c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE ||
                       c == 0xFFFF || (encoding_ == kShiftJis && !CodePage::ShiftJisHolds(c))) {
                char32_t code = c;
                if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                    code = QChar::surrogateToUcs4(c, text[++i].unicode());
                body += QLatin1String("\\u");
                body += QString::number(static_cast<uint>(code), 16).toUpper();
                body += u';';
            } else {
                body += QChar(c);
            }
            ++i;
        }
    }
    // Depth 0 and cap 0 keep out any indent, which inside CDATA would become part of the text. The
    // line end added after the body, like the one after the opening marker, belongs to the frame
    // and not to the text.
    WriteIndentedLine(0, 0, body);
    WriteIndentedLine(depth + 1, 512, u" ]]>");
}

void ZuXmlWriter::WriteFont(int depth, const LOGFONTW& font, COLORREF colour)
{
    int faceLen = 0;
    while (faceLen < LF_FACESIZE && font.lfFaceName[faceLen]) ++faceLen;
    const QString face = ZuXml::Escape(QStringView(font.lfFaceName, faceLen));
    const QString colourText =
        static_cast<int32_t>(colour) < 0
            ? QString()
            : TextFormat(u"Color=\"%d,%d,%d\" ", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    // Pixels become points, the reverse of PointsToPixels: a height of -12 is written as 9.00 and
    // -13 as 9.75. Steps of 0.75 fit two decimals exactly, so ReadFont gets the same pixel count
    // back despite cutting fractions.
    Printf(depth,
           u"<Font Name=\"%s\" Height=\"%.2f\" Width=\"%.2f\" Escapement=\"%d\" Orientation=\"%d\" "
           u"Weight=\"%d\" Italic=\"%d\" Underline=\"%d\" %s/>",
           face, std::abs(static_cast<double>(font.lfHeight)) * 72.0 / 96.0,
           std::abs(static_cast<double>(font.lfWidth)) * 72.0 / 96.0, font.lfEscapement, font.lfOrientation,
           font.lfWeight, font.lfItalic, font.lfUnderline, colourText);
}

void ZuXmlWriter::GetFileName(QString& out) const
{
    // A name given through SetFileName wins over the device's own. If there is neither, the result
    // is empty.
    out = fileName_;
    if (out.isEmpty()) {
        if (const auto* fd = qobject_cast<const QFileDevice*>(file_))
            out = fd->fileName();
        else if (const auto* cf = dynamic_cast<const ZuFileDevice*>(file_))
            out = cf->File()->GetFilePath();
    }
}

int ZuXmlWriter::StartElement(const QString& name)
{
    // The parent's start tag waits until its first child, because attributes and text can still be
    // added up to then. What is set on the parent after this point no longer reaches the file.
    if (!stack_.empty() && !stack_.back().startWritten) {
        const int parent = static_cast<int>(stack_.size()) - 1;
        WriteEntry(parent, stack_.back(), kStartTag);
        stack_.back().startWritten = true;
    }
    XmlElementEntry entry;
    entry.name = name;
    stack_.push_back(std::move(entry));
    return static_cast<int>(stack_.size());
}

// Returns the number of elements still open, which is also 0 when there was nothing to end.
int ZuXmlWriter::EndElement()
{
    if (stack_.empty()) return 0;
    const int position = static_cast<int>(stack_.size()) - 1;
    WriteEntry(position, stack_.back(), kWholeElement);
    stack_.pop_back();
    return static_cast<int>(stack_.size());
}

void ZuXmlWriter::WriteEntry(int position, XmlElementEntry& entry, EntryKind kind)
{
    QString line;
    // With the start tag already out, only the end tag is left to write. An element that had no
    // child gets here with its start unwritten and fits on one line.
    if (entry.startWritten) {
        if (kind == kStartTag) return;
        line = QLatin1String("</") + entry.name + u'>';
    } else {
        line = u'<' + entry.name;
        // Values and text are escaped, but element and attribute names go out as given and have to
        // be valid XML names.
        for (qsizetype i = 0; i < entry.attrNames.size(); ++i)
            line +=
                u' ' + entry.attrNames[i] + QLatin1String("=\"") + ZuXml::Escape(entry.attrValues[i]) + u'"';
        // Without text a childless element closes itself, as in <a x="1"/>; with text it becomes
        // <a x="1">t</a>. For kStartTag the element is left open after its tag and text.
        if (entry.text.isEmpty()) {
            line += kind == kWholeElement ? QLatin1String("/>") : QLatin1String(">");
        } else {
            line += u'>' + ZuXml::Escape(entry.text);
            if (kind == kWholeElement) line += QLatin1String("</") + entry.name + u'>';
        }
    }
    // The index on the stack serves as the depth, so the root gets no indent and start and end
    // tags of an element line up.
    WriteIndentedLine(position, 255, line);
}
