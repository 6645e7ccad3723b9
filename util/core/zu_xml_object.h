#pragma once
// A small generic tree of named nodes, each with a data text, an optional
// comment and named attributes, kept by engine objects as an embedded XML
// section in a fixed form of KEY and ATTR elements:
//
//   <KEY NAME="n" DATA="d">
//    <ATTR NAME="a" DATA="v"/>
//    <KEY NAME="child"> ... </KEY>
//   </KEY>
//
// A node with an empty name is a comment node (comment not empty) or nothing.

#include <memory>
#include <vector>

#include <QtCore/QString>

class CFile;
class QIODevice;
class ZuXmlElement;
class ZuXmlWriter;

struct ZuXmlAttr {
    QString name;
    QString data;
};

class ZuXmlObject {
public:
    explicit ZuXmlObject(const QString& name = QString(), const QString& data = QString());
    virtual ~ZuXmlObject();
    ZuXmlObject(const ZuXmlObject&) = delete;
    ZuXmlObject& operator=(const ZuXmlObject&) = delete;

    // Deletes the children and attributes, empties name and data (the comment
    // stays) and clears the parent.
    virtual void Clear();

    void SetName(const QString& name) { name_ = name; }
    void SetData(const QString& data) { data_ = data; }
    // Makes this a comment node: name and data are emptied.
    void SetComment(const QString& comment);
    void SetParent(ZuXmlObject* parent) { parent_ = parent; }
    const QString& GetName() const { return name_; }
    const QString& GetData() const { return data_; }
    const QString& GetComment() const { return comment_; }
    ZuXmlObject* GetParent() const { return parent_; }

    // Ownership passes; returns the new child count.
    int AddChild(ZuXmlObject* child);
    int AddAttr(const ZuXmlAttr& attr);
    int GetChildCount() const { return static_cast<int>(children_.size()); }
    ZuXmlObject* GetChild(int i) const;
    int GetAttrCount() const { return static_cast<int>(attrs_.size()); }
    QString GetAttrName(int i) const;
    QString GetAttrData(int i) const;

    // 0 for a null writer, else 1.
    int WriteXml(ZuXmlWriter* writer, int depth) const;
    // The whole document at the file's position; encoding 0 means UTF-8.
    // 0 for a null file or when a write failed.
    int SaveFile(QIODevice* file, int encoding = 0) const;
    int SaveFile(CFile* file, int encoding = 0) const;
    int ReadXml(const ZuXmlElement* element);
    // Rebuilds this node's tree from the bytes; on a parse failure the tree
    // stays as it was. The parser's report lines go to *log when asked.
    int LoadFile(const char* bytes, qint64 length, QString* log = nullptr);

private:
    bool HasContent() const { return !children_.empty() || !attrs_.empty(); }

    QString name_;
    QString data_;
    QString comment_;
    ZuXmlObject* parent_ = nullptr;
    std::vector<std::unique_ptr<ZuXmlObject>> children_;
    std::vector<ZuXmlAttr> attrs_;
};
