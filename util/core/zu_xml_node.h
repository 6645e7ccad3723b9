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
    ZuXmlNode(int kind, QString name) : kind_(kind), name_(std::move(name)) {}
    virtual ~ZuXmlNode() = default;
    ZuXmlNode(const ZuXmlNode&) = delete;
    ZuXmlNode& operator=(const ZuXmlNode&) = delete;

    int GetObjectType() const { return kind_; }
    // Element: tag name; attribute: its name; other kinds: their text.
    const QString& GetName() const { return name_; }
    void SetName(QString name) { name_ = std::move(name); }
    ZuXmlElement* GetParent() const { return parent_; }
    void SetParent(ZuXmlElement* parent) { parent_ = parent; }

private:
    int kind_;
    QString name_;
    ZuXmlElement* parent_ = nullptr;
};

class ZuXmlAttribute : public ZuXmlNode {
public:
    enum ValueType : int { kNone = -1, kString = 0, kInteger = 1 };

    explicit ZuXmlAttribute(QString name) : ZuXmlNode(ZUXML_ATTRIBUTE, std::move(name)) {}

    int GetType() const { return type_; }
    // Integer values come back in decimal; entities of strings stay undecoded.
    QString GetStringValue() const;
    // 0 unless the value is an integer.
    int GetIntValue() const { return type_ == kInteger ? int_ : 0; }
    void SetStringValue(QString value);
    void SetIntValue(int value);

private:
    int type_ = kNone;
    int int_ = 0;
    QString string_;
};

class ZuXmlElement : public ZuXmlNode {
public:
    explicit ZuXmlElement(QString name) : ZuXmlNode(ZUXML_ELEMENT, std::move(name)) {}

    int GetChildCount() const { return static_cast<int>(children_.size()); }
    // Null when the index is out of range.
    ZuXmlNode* GetChild(int i) const;
    int GetAttributeCount() const { return static_cast<int>(attributes_.size()); }
    ZuXmlAttribute* GetAttribute(int i) const;
    // First attribute of that name, or null.
    ZuXmlAttribute* FindAttribute(QStringView name, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    // Ownership passes to the element.
    void AddChild(ZuXmlNode* child);
    void AddAttribute(ZuXmlAttribute* attribute);
    // Deletes every child and attribute.
    void DeleteContents();

private:
    std::vector<std::unique_ptr<ZuXmlNode>> children_;
    std::vector<std::unique_ptr<ZuXmlAttribute>> attributes_;
};

using COXParserObject = ZuXmlNode;
using COXParserElement = ZuXmlElement;
using COXAttribute = ZuXmlAttribute;
