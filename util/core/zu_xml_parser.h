#pragma once
// XML parser of the utility library: works out the encoding of a byte
// buffer, turns it into UTF-16 text and builds a tree of objects under an
// element named "[Root]". The tokenizer is lenient where documents written
// by older programs need it (end tags match their start tags without regard
// to case, a stray top-level end tag is only a warning, unknown entities stay
// as written) and reports errors with the codes 101-110 and 201.
//
// Subclasses can take each element as soon as it is complete
// (`OnElement`), or skip a whole subtree (`OnStartElement`), so that large
// documents are read without keeping the whole tree.

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QElapsedTimer>
#include <QtCore/QIODevice>
#include <QtCore/QString>
#include <QtCore/QStringDecoder>
#include <QtCore/QStringList>

#include "util/core/zu_xml_node.h"

class CFile;
namespace ZuXml {
struct Utf8Mark;
}
class QIODevice;
class ZuProgress;

// Encoding codes of XML text.
enum ZuXmlEncoding : int {
    ZUXML_ENC_UNKNOWN = 0,
    ZUXML_ENC_SHIFT_JIS = 1,
    ZUXML_ENC_UTF8 = 2,
    ZUXML_ENC_UTF16LE = 3,
    ZUXML_ENC_EUCJP = 4,
    // Another encoding the declaration names and iconv knows.
    ZUXML_ENC_OTHER = 5,
    // A declared encoding nobody here can read: an error, never a guess.
    ZUXML_ENC_UNSUPPORTED = -1,
};

namespace ZuXml {

// How many bytes of a document's start decide its encoding; every reader
// sniffs at least these, so that all of them read a file alike.
constexpr int64_t kSniffLength = 2000;
// Sniffs the encoding of a document from its start only: UTF-16 by its mark,
// or by "<?xml" in UTF-16 (either byte order) after at most blanks, else the
// encoding its XML declaration names (spaces around '=' allowed), else
// UTF-8. Big-endian text (by mark or declaration) is byte-swapped in place
// to little-endian.
int DetectEncoding(char* bytes, int64_t length);
// 1 when the document starts (after UTF-16 blanks) with "<?xml" in UTF-16
// little-endian, 2 in big-endian, else 0.
int Utf16DeclarationAtStart(const char* bytes, int64_t length);
// The encoding named by the XML declaration at the start of the bytes (after
// a UTF-8 mark), or empty.
QByteArray DeclaredEncoding(const char* bytes, int64_t length);
// The code of an encoding name: the names of code page 932 (Windows-31J,
// CP932, x-sjis, MS_Kanji, ...) are Shift_JIS.
int EncodingOfName(const QByteArray& name);
// The document as UTF-16 text (a leading byte-order mark is dropped; the
// text ends at a NUL unit; empty for an unsupported encoding).
QString ToWideText(char* bytes, int64_t length);
// The same, with the encoding already detected.
QString DecodeDocument(const char* bytes, int64_t length, int encoding);
// Decodes the predefined entities and numeric character references of an
// attribute string; unknown entities stay as they are.
QString DecodeEntities(QStringView text);
// A numeric reference after the '&' ("#65;", "#x41;"): 1 with the code
// point and the number of characters consumed after the '&', else 0.
int DecodeCharRef(QStringView afterAmp, char32_t* value, int* length);

}  // namespace ZuXml

class ZuXmlParser {
public:
    ZuXmlParser();
    virtual ~ZuXmlParser();
    ZuXmlParser(const ZuXmlParser&) = delete;
    ZuXmlParser& operator=(const ZuXmlParser&) = delete;

    // Receives the error and warning lines of the last parse as UTF-16LE
    // text; not owned; null for none.
    void SetLogFile(QIODevice* log)
    {
        logDevice_.reset();
        log_ = log;
    }
    void SetLogFile(CFile* log);
    // Null: no progress reports and no cancel.
    void SetProgress(ZuProgress* progress) { progress_ = progress; }

    // 1 success, 0 failure. The buffer may be byte-swapped in place (UTF-16BE).
    int ParseBuffer(char* bytes, int64_t length) { return ParseBytes(bytes, length, nullptr); }
    // The same; the tree may share the array's bytes (its ASCII texts stay
    // in them rather than be copied), so change them through the array only.
    int ParseBuffer(QByteArray& bytes);
    // Null text: 0; an empty text is a successful parse with an empty root.
    int ParseText(const char16_t* text);
    int ParseText(const QString& text);
    // Reads length bytes (0: the rest of the file) from the current position.
    int ParseFile(QIODevice* file, int64_t length = 0);
    int ParseFile(CFile* file, int64_t length = 0);
    // A local file. Addresses of the network are not fetched here: callers
    // that mean to read one download it themselves and parse the bytes.
    int ParsePath(const QString& path);

    ZuXmlElement* GetRoot() { return &root_; }
    // 1 when the name equals one of the count innermost open element names.
    int IsInsideElement(QStringView name, int count) const;

    virtual QString GetErrorText(int code) const;
    virtual int ReportError(int code, const QString& message, int line, int column, int user);
    virtual int ParseChildren(ZuXmlElement* element, int depth);
    // Called when the content of an element starts; true discards its subtree.
    virtual bool OnStartElement(ZuXmlElement* element, int depth);
    // Called for every complete child element; true: consumed, the parser deletes it.
    virtual bool OnElement(ZuXmlElement* element, int depth);
    // Called when the content of an element has ended.
    virtual void OnEndElement(ZuXmlElement* element, int depth);

    // Current input position (line and column start at 1).
    int GetLine() const { return line_; }
    int GetColumn() const { return column_; }

protected:
    enum Token {
        kTokNone,
        kTokStartTag,
        kTokEndTag,
        kTokProcInst,
        kTokComment,
        kTokMarkup,
        kTokTagClose,
        kTokEmptyClose,
        kTokCommentClose,
        kTokEquals,
        kTokQuote,
        kTokText,
    };

    // Parses the whole text (run false: only sets the parse up).
    int Parse(const QString& text, bool run = true);
    void Clear();
    void BeginParse(int64_t totalLength);

    // Construct parsers; each returns a new object or null after a report.
    virtual ZuXmlNode* ParseProcessingInstruction();
    virtual ZuXmlNode* ParseMarkup();
    virtual ZuXmlNode* ParseComment();
    virtual ZuXmlNode* ParseTextObject();
    virtual ZuXmlElement* ParseStartTag(bool* emptyTag);
    // Gives the end tag's name (shared with equal names); false after a report.
    virtual bool ParseEndTag(const QString** name);

    // Character input over a window of text. The base holds the whole text in
    // the window; a streaming subclass refills it through FillWindow.
    // Returns the next character without consuming it, 0 at the end.
    char16_t PeekChar(int64_t ahead = 0)
    {
        if (pos_ + ahead < len_) return text_[pos_ + ahead];
        return PeekSlow(ahead);
    }
    // Reads n characters (CR LF and a lone CR read as one LF) and returns the last.
    char16_t ReadChars(int n);
    char16_t ReadChar();
    // Skips codes 1 to 13 and blanks; 1 when a character other than 0 follows.
    int SkipBlanks();
    // Moves back n characters when they are still in the window.
    void StepBack(int n);
    // Makes more text available after the window: keeps the last characters
    // before the position (for StepBack), appends new ones; false at the end.
    virtual bool FillWindow();
    // Drops what lies more than ten characters before the position, appends
    // the next characters and points the tokenizer at the window.
    void AppendToWindow(QString& window, const QString& next);
    // The same for UTF-8 bytes that end between characters, decoded in place.
    // firstByte: the offset of the bytes in the held document, whose ASCII
    // texts then stay where they are; -1 for none.
    void DecodeIntoWindow(QString& window, QByteArrayView utf8, int64_t firstByte = -1);
    // Progress of the source; the in-memory text reports characters.
    virtual void ReportProgress();

    Token NextToken();
    int Report(int code, const QString& message);

    // Window state.
    const char16_t* text_ = nullptr;
    int64_t len_ = 0;
    int64_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
    bool inMemory_ = true;

    ZuProgress* progress_ = nullptr;
    int64_t totalLength_ = 0;
    int64_t tokenCount_ = 0;
    QElapsedTimer progressClock_;
    bool cancelled_ = false;

    // Where the tree's nodes are kept.
    const ZuXmlStore& GetStore() const { return store_; }

    // Ends a parse whose declared encoding cannot be read: report 105, 0.
    int RefuseEncoding(const QByteArray& name);

private:
    // owner: the array of the bytes, held by the store, or null.
    int ParseBytes(char* bytes, int64_t length, const QByteArray* owner);
    // The place in the held document of the n characters at window offset
    // pos when they are ASCII and stand there as they are, else null.
    const char* HeldText(int64_t pos, int64_t n);
    char16_t PeekSlow(int64_t ahead);
    // Moves over n characters of the window, counting lines and columns.
    void Consume(int64_t n);
    // The offset from the position of the first character from `from` on
    // that stops the scan (refilling the window as needed), or of the end.
    template <typename Stop>
    int64_t ScanTo(int64_t from, Stop stop);
    // The same, from `from` characters after the position, stopping at the
    // first unit equal to a or b.
    int64_t ScanToEither(char16_t a, char16_t b, int64_t from = 0);
    // A run of characters from the position up to a stop character (or 0),
    // looked over in one pass: its length, whether it holds '&' or CR, and
    // its line ends.
    struct Run {
        int64_t n = 0;
        bool amp = false;
        bool cr = false;
        int lines = 0;
        int64_t afterLastEnd = 0;  // offset from the position
    };
    Run ScanRun(char16_t stop);
    // Consumes a scanned run, counting its lines; its characters as written.
    QStringView TakeScanned(const Run& run);
    // The characters with their line ends read as LF (a view of the scratch
    // buffer when there is a CR among them).
    QStringView Normalized(QStringView raw);
    // The next n characters as text (line ends read as LF), consumed.
    QString TakeText(int64_t n);
    // The same as a view, valid until the next read; no copy unless a CR
    // is among them.
    QStringView TakeRun(int64_t n);
    // The next n characters as a name shared with earlier equal names, consumed.
    const QString* Intern(int64_t n);
    bool ReadName(const QString** name, bool allowEnd);
    ZuXmlNode* ReadUntil(QStringView terminator, int kind, const QString& endMessage);
    QString DecodeTextEntities(QStringView raw);
    // A buffer reused for the characters of one construct, so that reading
    // them never reallocates; results are copied out at their exact size.
    QString& Scratch()
    {
        scratch_.resize(0);
        return scratch_;
    }

    // The store outlives the root, which holds its nodes.
    ZuXmlStore store_;
    ZuXmlElement root_;
    QIODevice* log_ = nullptr;
    std::unique_ptr<QIODevice> logDevice_;  // the view of a CFile log
    std::vector<const QString*> names_;     // names of the open elements
    std::vector<ZuXmlNode*> attributes_;    // of the start tag being read
    static constexpr size_t kRecentNames = 64;
    const QString* recentNames_[kRecentNames] = {};  // names of the store, by a small key
    bool discarding_ = false;
    bool atContentStart_ = false;  // right after a start tag
    QString input_;                // the in-memory text of the current parse
    // UTF-8 bytes decoded a window at a time (ParseBuffer).
    const char* memBytes_ = nullptr;
    int64_t memLength_ = 0;
    int64_t memPos_ = 0;
    QString memWindow_;
    QString scratch_;
    // Of a document the store holds: characters of it before the window, and
    // where characters and bytes stand together (from the window's start on).
    bool held_ = false;
    int64_t windowBase_ = 0;
    std::vector<ZuXml::Utf8Mark> marks_;
    size_t markCursor_ = 0;  // where the last look-up found its mark
};
