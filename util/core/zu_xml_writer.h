#pragma once
// Writer of every XML file the program makes: whole lines with printf-style
// formats indented by a depth, or elements built on a stack that writes
// start tags, attributes, texts and end tags itself. Lines end with CR LF.
// The output is UTF-8, Shift_JIS (code page 932) or UTF-16LE without a
// byte-order mark.
//
// Everything the writer escapes comes out well-formed: markup characters are
// always replaced, TAB, CR and LF are written as references (so that no
// reader folds them), and characters XML cannot carry (other control
// characters, lone surrogates, U+FFFE, U+FFFF) are dropped. Shift_JIS output
// keeps its declaration and writes every character that a strict Shift_JIS
// reader would not read back as itself as a reference ("&#x2460;").

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QIODevice>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "platform/core/crt_format.h"
#include "platform/core/value_types.h"

class CFile;
class QIODevice;
struct _FPOINT;
struct FRect;
struct ZuRotRect;

namespace ZuXml {

// Replaces the five markup characters by their entities and drops what XML
// cannot carry. The flag (drop control characters) is kept for callers
// written against it; both forms drop them, since a document that holds one
// can no longer be read by any XML reader.
QString Escape(QStringView text, bool dropControls = true);
// "Version %d.%d%d%d" of the program's version.
QString GetVersionText();

// Shortest text of at most 15 significant characters; exponent form below
// 0.1 and from 1e13 on. 0.05 gives 5.00000000000000e-02, 123.456 stays.
QString FormatDouble(double x);
// The same for floats: 7 characters, exponent form from 1e7 on.
QString FormatFloat(float f);
// "r,g,b", or "r,g,b,a" when the top byte is set.
QString FormatColor(COLORREF colour);
// "a,r,g,b".
QString FormatColorARGB(COLORREF colour);
QString FormatRect(const FRect& rect);
QString FormatRotRect(const ZuRotRect& rect);

}  // namespace ZuXml

// One element on the writer's stack.
struct XmlElementEntry {
    bool startWritten = false;
    QString name;
    QString text;
    QStringList attrNames;
    QStringList attrValues;
};

class ZuXmlWriter {
public:
    enum Encoding : int { kShiftJis = 1, kUtf8 = 2, kUtf16 = 3 };

    ZuXmlWriter();
    ~ZuXmlWriter();
    ZuXmlWriter(const ZuXmlWriter&) = delete;
    ZuXmlWriter& operator=(const ZuXmlWriter&) = delete;

    // Not owned; null: every write does nothing.
    void SetFile(QIODevice* file);
    // The system's file class, written through a device view. Output to a
    // disk file is collected in blocks (one write call per block instead of
    // one per text piece): what was written so far reaches the file when the
    // file is changed, when the writer ends, and before GetFile or
    // HasWriteError answer.
    void SetFile(CFile* file);
    // The file, with everything written so far in it (a caller may write
    // to it directly between the writer's own writes).
    QIODevice* GetFile() const
    {
        Flush();
        return file_;
    }
    void SetFileName(const QString& name) { fileName_ = name; }
    void SetIndentChar(char16_t c) { indent_ = c; }
    void SetEncoding(int encoding) { encoding_ = encoding; }
    int GetEncoding() const { return encoding_; }
    void SetVersion(int major, int minor)
    {
        versionMajor_ = major;
        versionMinor_ = minor;
    }
    void SetNameId(const QString& name, uint32_t value) { names_.insert(name, value); }
    uint32_t FindNameId(const QString& name) const { return names_.value(name, 0); }
    // True once a write to the file failed (the rest of the document is then
    // incomplete and must not replace a good file).
    bool HasWriteError() const
    {
        Flush();
        return writeError_;
    }
    // Hands the collected output to the file.
    void Flush() const;

    template <typename... Args>
    void Printf(int depth, QStringView format, const Args&... args)
    {
        if (file_) WriteIndentedLine(depth, 512, TextFormat(format, args...));
    }
    // The text as it is, not a format.
    void WriteLine(int depth, QStringView text);
    // A line as Printf writes it, of ASCII markup and numbers that need no
    // escaping (no backslash or tilde either, which Shift_JIS would write
    // as references): it goes straight into the output's bytes, without the
    // QString and conversion of a formatted line, for the long lists of
    // numbers of large documents. Such lines are collected in blocks for
    // every file: in a memory file or a device of SetFile(QIODevice*) they
    // stand once a write of another kind, Flush or GetFile follows.
    void WriteAsciiLine(int depth, std::string_view line);
    void WriteChars(const char16_t* chars, int count);
    void WriteChars(QStringView text) { WriteChars(text.utf16(), static_cast<int>(text.size())); }
    // Kept for callers that size the buffers ahead of a long text.
    void Reserve(int count);

    void WriteDeclaration();
    void WriteGeneratedByComment(const QString& programWord);
    void WriteGeneratedComment();
    void WriteVersionTag(int depth);
    void WriteIntArray(int depth, const int* values, int count);
    void WritePointArray(int depth, const _FPOINT* points, int count);
    void WriteStringArray(int depth, const QStringList& strings);
    void WriteCData(int depth, QStringView text);
    // colour -1 (negative as int32): no Color attribute.
    void WriteFont(int depth, const LOGFONTW& font, COLORREF colour);
    void WriteBinary(const void* bytes, int size, int compress, const QString& key, int lineLength);
    void GetFileName(QString& out) const;
    void GetImageFolder(QString& out) const;

    int StartElement(const QString& name);
    template <typename... Args>
    int SetAttribute(const QString& name, QStringView format, const Args&... args)
    {
        if (stack_.empty()) return 0;
        stack_.back().attrNames << name;
        stack_.back().attrValues << TextFormat(format, args...);
        return static_cast<int>(stack_.size());
    }
    template <typename... Args>
    int SetText(QStringView format, const Args&... args)
    {
        if (stack_.empty()) return 0;
        stack_.back().text = TextFormat(format, args...);
        return static_cast<int>(stack_.size());
    }
    template <typename... Args>
    int WriteElement(const QString& name, QStringView format, const Args&... args)
    {
        StartElement(name);
        SetText(format, args...);
        return EndElement();
    }
    int EndElement();
    int GetStackSize() const { return static_cast<int>(stack_.size()); }

private:
    enum EntryKind { kStartTag, kWholeElement };
    void WriteIndentedLine(int depth, int maxIndent, QStringView text);
    void WriteEntry(int position, XmlElementEntry& entry, EntryKind kind);
    void WriteBytes(const char* data, qint64 size);
    // The bytes of a text in the output's encoding.
    void Encode(QStringView text, QByteArray& out);

    QIODevice* file_ = nullptr;
    std::unique_ptr<QIODevice> fileDevice_;  // the view of a CFile
    QString fileName_;
    QString line_;            // reused for every line
    QByteArray encoded_;      // reused for every conversion
    QByteArray indentBytes_;  // one indent character in the output's encoding
    char16_t indentOf_ = 0;   // ... of this character and encoding
    int indentEncoding_ = 0;
    QString held_;  // reused for the character references of Shift_JIS output
    char16_t indent_ = u'\t';
    int encoding_ = kUtf8;
    int versionMajor_ = 1;
    int versionMinor_ = 1;
    bool versionWritten_ = false;
    mutable bool writeError_ = false;
    bool collect_ = false;       // output goes to output_ first
    mutable QByteArray output_;  // collected bytes not yet in the file
    QHash<QString, uint32_t> names_;
    std::vector<XmlElementEntry> stack_;
};
