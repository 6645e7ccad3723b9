#pragma once
// Objects of a parsed XML document: elements with ordered children and
// attributes, and the leaf kinds (text, CDATA, comment, processing
// instruction, other markup). An element owns its children and attributes.
//
// A parser keeps the nodes it makes in a store (`ZuXmlStore`) of its own:
// they sit in large blocks, names are shared, and texts are held as Latin-1
// bytes when every character fits (else as UTF-16), decoded on access. Nodes
// made with new (and given to an element) stay separate heap objects and are
// deleted by their element; both kinds are reached through the same calls.
//
// The tokenizer these objects once came from named them COXParserObject,
// COXParserElement and COXAttribute; readers written against those names use
// the aliases at the end.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringView>

class ZuXmlElement;
class ZuXmlStore;

// Kind words of the objects.
enum ZuXmlKind : int {
    ZUXML_ATTRIBUTE = 0,
    ZUXML_CDATA = 1,
    ZUXML_COMMENT = 2,
    ZUXML_ELEMENT = 3,
    ZUXML_MARKUP = 4,
    ZUXML_TEXT = 5,
    ZUXML_PROCINST = 6,
};

class ZuXmlNode {
public:
    // A node of its own (made with new, owned by the element it is given to).
    ZuXmlNode(int kind, QString name);
    virtual ~ZuXmlNode();
    ZuXmlNode(const ZuXmlNode&) = delete;
    ZuXmlNode& operator=(const ZuXmlNode&) = delete;

    int GetObjectType() const { return kind_; }
    // Element: tag name; attribute: its name; other kinds: their text.
    QString GetName() const;
    // The same for elements and attributes without a copy, valid while the
    // node lives; empty for the other kinds.
    QStringView GetNameView() const { return HasName() && data_ ? QStringView(*NamePtr()) : QStringView(); }
    void SetName(QString name);
    ZuXmlElement* GetParent() const { return parent_; }
    void SetParent(ZuXmlElement* parent) { parent_ = parent; }
    // The characters of a text kind or of an attribute's string value as
    // they are held, when that is as Latin-1 bytes: an attribute's entities
    // undecoded, a CR of the document as written where the text reads LF.
    // False for UTF-16 text, integer attributes and elements. Readers of
    // numbers parse these bytes without making a QString.
    bool GetLatin1(QByteArrayView* out) const;

    // Deletes a node made with new, with what it holds; a node of a store is
    // left to its store.
    static void Release(ZuXmlNode* node);

protected:
    friend class ZuXmlStore;
    friend class ZuXmlParser;
    friend class ZuXmlElement;

    enum Flag : uint8_t {
        kOwnNode = 1,     // made with new: its owner deletes it
        kWide = 2,        // the text is UTF-16, else Latin-1
        kOwnText = 4,     // the text is a heap block of its own
        kOwnName = 8,     // the name is a QString of its own
        kOwnArrays = 16,  // child and attribute lists are heap blocks
        kRegistered = 32,
        // Latin-1 text as the document wrote it: CR LF and a lone CR are
        // read as LF when it is taken (texts kept in the document's bytes).
        kRawLines = 64,
    };

    ZuXmlNode(ZuXmlStore* store, int kind) : store_(store), kind_(static_cast<uint8_t>(kind)) {}

    bool HasName() const { return kind_ == ZUXML_ELEMENT || kind_ == ZUXML_ATTRIBUTE; }
    const QString* NamePtr() const { return static_cast<const QString*>(data_); }
    // Frees what the node holds on the heap (not the node itself).
    void FreeOwnParts();
    void FreeBaseParts();
    // Text kinds and attribute strings: the characters, compact.
    // flags: kWide and kRawLines of the text.
    QString Text(const void* data, uint32_t size, uint8_t flags) const;
    void SetOwnText(const void** data, uint32_t* size, QStringView text, uint8_t wideFlag);
    void Register();

    ZuXmlStore* store_ = nullptr;  // null for nodes of their own
    ZuXmlElement* parent_ = nullptr;
    // Elements and attributes: the name (a QString); other kinds: the text.
    const void* data_ = nullptr;
    // Units of the text (attributes: of the string value; elements: the
    // number of attributes).
    uint32_t size_ = 0;
    uint8_t kind_ = 0;
    uint8_t flags_ = 0;
    uint8_t valueFlags_ = 0;  // attributes: kWide, kOwnText and kRawLines of the value
};

class ZuXmlAttribute : public ZuXmlNode {
public:
    enum ValueType : int { kNone = -1, kString = 0, kInteger = 1 };

    explicit ZuXmlAttribute(QString name);
    ~ZuXmlAttribute() override;

    int GetType() const { return type_; }
    // Integer values come back in decimal; entities of strings stay undecoded.
    QString GetStringValue() const;
    // 0 unless the value is an integer.
    int GetIntValue() const { return type_ == kInteger ? int_ : 0; }
    void SetStringValue(QString value);
    void SetIntValue(int value);

private:
    friend class ZuXmlStore;
    friend class ZuXmlParser;
    friend class ZuXmlNode;
    ZuXmlAttribute(ZuXmlStore* store, const QString* name);

    // Small fields first: they fill the end of the node's own fields. A
    // string value's length is the node's size_.
    int8_t type_ = kNone;
    union {
        const void* value_ = nullptr;  // strings
        int32_t int_;                  // integers
    };
};

class ZuXmlElement : public ZuXmlNode {
public:
    explicit ZuXmlElement(QString name);
    ~ZuXmlElement() override;

    int GetChildCount() const { return static_cast<int>(children_.count); }
    // Null when the index is out of range.
    ZuXmlNode* GetChild(int i) const
    {
        return i >= 0 && static_cast<uint32_t>(i) < children_.count ? children_.items[i] : nullptr;
    }
    int GetAttributeCount() const { return static_cast<int>(size_); }
    ZuXmlAttribute* GetAttribute(int i) const
    {
        return i >= 0 && static_cast<uint32_t>(i) < size_ ? static_cast<ZuXmlAttribute*>(attributes_[i])
                                                          : nullptr;
    }
    // First attribute of that name, or null.
    ZuXmlAttribute* FindAttribute(QStringView name, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    // Ownership passes to the element.
    void AddChild(ZuXmlNode* child);
    void AddAttribute(ZuXmlAttribute* attribute);
    // Deletes every child and attribute.
    void DeleteContents();

private:
    friend class ZuXmlStore;
    friend class ZuXmlParser;
    friend class ZuXmlNode;
    ZuXmlElement(ZuXmlStore* store, const QString* name);

    struct List {
        ZuXmlNode** items = nullptr;
        uint32_t count = 0;
        uint32_t capacity = 0;
    };
    // Appends in the store's blocks while the lists are the store's.
    void Append(List& list, ZuXmlNode* node);
    // Moves the lists to heap blocks of their own before an outside change.
    void OwnArrays();
    void FreeLists();

    List children_;
    // The attributes, as many as the node's size_ says: the store gives them
    // one list of their exact size; only lists of their own grow, with room
    // for the next power of two of them (at least four).
    ZuXmlNode** attributes_ = nullptr;
};

// Storage of a parsed document: nodes, lists and texts in blocks that are
// freed together, shared names, and a mark to go back to so that a subtree
// taken or thrown away during the parse gives its room back at once.
class ZuXmlStore {
public:
    ZuXmlStore();
    ~ZuXmlStore();
    ZuXmlStore(const ZuXmlStore&) = delete;
    ZuXmlStore& operator=(const ZuXmlStore&) = delete;

    struct Mark {
        size_t block = 0;
        size_t used = 0;
        size_t registered = 0;
        size_t names = 0;
    };
    Mark GetMark() const { return {current_, used_, registered_.size(), localNames_.size()}; }
    // Forgets every node made since the mark (none may still be reachable).
    void Rewind(const Mark& mark);
    // Forgets every node; names stay shared.
    void Clear();

    ZuXmlElement* NewElement(const QString* name);
    ZuXmlAttribute* NewAttribute(const QString* name);
    // A text kind with the characters; CR LF and entities already resolved.
    ZuXmlNode* NewText(int kind, QStringView text);
    // The attribute's string value.
    void SetValue(ZuXmlAttribute* attribute, QStringView text);
    // Keeps bytes (shared with the array) until the store is cleared, so
    // that texts can stay where they are in them rather than be copied.
    void Hold(const QByteArray& bytes) { held_ = bytes; }
    // The same as NewText and SetValue for Latin-1 characters that stay
    // where they are: in the held bytes. rawLines: they hold CRs, to be read
    // as line ends are read (CR LF and a lone CR as LF).
    ZuXmlNode* NewTextAt(int kind, const char* latin1, size_t n, bool rawLines);
    void SetValueAt(ZuXmlAttribute* attribute, const char* latin1, size_t n, bool rawLines);
    // Gives a new element its attributes, in one list of their exact size.
    void SetAttributes(ZuXmlElement* element, ZuXmlNode* const* attributes, size_t count);
    // Appends to a child list kept here (or on the heap when the element's are).
    static void AppendChild(ZuXmlElement* element, ZuXmlNode* child);
    // The one shared copy of a name; it lives as long as the store. Null
    // when the name is new and the table already holds kSharedNames.
    const QString* Shared(QStringView name);
    // The shared copy, else a copy that goes with the nodes made after it
    // (so that a stream of ever new names cannot fill the memory).
    const QString* Intern(QStringView name);
    static constexpr size_t kSharedNames = 32768;
    // Bytes held in blocks (for figures and tests), and of those the bytes
    // of large blocks mapped from the system outside the heap.
    size_t BlockBytes() const;
    size_t MappedBytes() const;
    // Bytes held for texts kept in them (see Hold).
    size_t HeldBytes() const { return static_cast<size_t>(held_.size()); }

private:
    friend class ZuXmlElement;
    friend class ZuXmlNode;

    void* Allocate(size_t bytes);
    void* AllocateSlow(size_t bytes);
    // Makes the current block ready to fill up to at least `end`.
    void Ready(size_t end);
    // Text as Latin-1 when every unit fits, else UTF-16; *wide tells which.
    const void* StoreText(QStringView text, bool* wide);
    // Grows a list held in the blocks, in place when it is the last thing.
    void Grow(ZuXmlNode**& items, uint32_t count, uint32_t& capacity);
    bool Holds(const void* p, const Mark& from) const;

    struct Block {
        char* data;
        size_t size;
        size_t ready;  // bytes from the start whose pages are there
    };
    std::vector<Block> blocks_;
    size_t current_ = 0;
    size_t used_ = 0;
    // The end of the room of the current block that is ready to fill: past
    // it the slow path makes the next pages ready first.
    size_t limit_ = 0;
    // Nodes of the blocks that also hold heap parts (after outside changes).
    std::vector<ZuXmlNode*> registered_;
    std::deque<QString> names_;
    std::vector<QString*> localNames_;  // in the blocks, in the order made
    std::vector<uint32_t> nameSlots_;   // index + 1 into names_, 0 free
    size_t nameCount_ = 0;
    size_t seed_ = 0;
    QByteArray held_;
};

namespace ZuXml {

// Whether a name equals a word without regard to case, as Qt's
// case-insensitive comparison tells: ASCII letters fold by one bit, which
// answers for the millions of names of a large document at once; a name
// with other characters goes to the full comparison (which knows, say,
// that KELVIN SIGN folds to k).
bool SameName(QStringView name, QStringView word);
bool SameName(QStringView name, QLatin1StringView word);
// strtod's value of a node's Latin-1 characters (0 when nothing fits), as
// the value readers of zu_xml_values.h read them: whole numbers at once.
double ParseDouble(QByteArrayView text);

}  // namespace ZuXml

using COXParserObject = ZuXmlNode;
using COXParserElement = ZuXmlElement;
using COXAttribute = ZuXmlAttribute;
