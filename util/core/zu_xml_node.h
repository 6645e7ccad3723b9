#pragma once
// Objects of a parsed XML document: elements with ordered children and
// attributes, and the leaf kinds (text, CDATA, comment, processing
// instruction, other markup). An element owns its children and attributes.
//
// The tokenizer these objects once came from named them COXParserObject,
// COXParserElement and COXAttribute; readers written against those names use
// the aliases at the end.

#include <memory>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringView>

class ZuXmlElement;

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
    ZuXmlNode(int kind, QString name) : m_kind(kind), m_name(std::move(name)) {}
    virtual ~ZuXmlNode() = default;
    ZuXmlNode(const ZuXmlNode&) = delete;
    ZuXmlNode& operator=(const ZuXmlNode&) = delete;

    int GetObjectType() const { return m_kind; }
    // Element: tag name; attribute: its name; other kinds: their text.
    const QString& GetName() const { return m_name; }
    void SetName(QString name) { m_name = std::move(name); }
    ZuXmlElement* GetParent() const { return m_parent; }
    void SetParent(ZuXmlElement* parent) { m_parent = parent; }

private:
    int m_kind;
    QString m_name;
    ZuXmlElement* m_parent = nullptr;
};

class ZuXmlAttribute : public ZuXmlNode {
public:
    enum ValueType : int { kNone = -1, kString = 0, kInteger = 1 };

    explicit ZuXmlAttribute(QString name) : ZuXmlNode(ZUXML_ATTRIBUTE, std::move(name)) {}

    int GetType() const { return m_type; }
    // Integer values come back in decimal; entities of strings stay undecoded.
    QString GetStringValue() const;
    // 0 unless the value is an integer.
    int GetIntValue() const { return m_type == kInteger ? m_int : 0; }
    void SetStringValue(QString value);
    void SetIntValue(int value);

private:
    int m_type = kNone;
    int m_int = 0;
    QString m_string;
};

class ZuXmlElement : public ZuXmlNode {
public:
    explicit ZuXmlElement(QString name) : ZuXmlNode(ZUXML_ELEMENT, std::move(name)) {}

    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    // Null when the index is out of range.
    ZuXmlNode* GetChild(int i) const;
    int GetAttributeCount() const { return static_cast<int>(m_attributes.size()); }
    ZuXmlAttribute* GetAttribute(int i) const;
    // First attribute of that name, or null.
    ZuXmlAttribute* FindAttribute(QStringView name, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    // Ownership passes to the element.
    void AddChild(ZuXmlNode* child);
    void AddAttribute(ZuXmlAttribute* attribute);
    // Deletes every child and attribute.
    void DeleteContents();

private:
    std::vector<std::unique_ptr<ZuXmlNode>> m_children;
    std::vector<std::unique_ptr<ZuXmlAttribute>> m_attributes;
};

using COXParserObject = ZuXmlNode;
using COXParserElement = ZuXmlElement;
using COXAttribute = ZuXmlAttribute;
