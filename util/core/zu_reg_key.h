#pragma once
// The emulated registry: an in-memory tree of keys holding DWORD, STRING and
// BINARY values, saved to and loaded from a "<REGISTRY>" XML document (the
// ".wks" layout files). One process-wide root "Root" (revision 1) serves
// every `ZuRegistry`; nothing reaches a system registry.
//
// Paths are relative to the key they are resolved from, with components
// separated by single backslashes; names compare without regard to case.
// An empty path, one that starts with a backslash or holds two in a row
// resolves to nothing; a trailing backslash is allowed.

#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "platform/core/value_types.h"

class CFile;
class QIODevice;
class ZuXmlElement;

struct ZUREG_VALUE {
    enum Type : int { kUnset = 0, kDword = 1, kString = 2, kBinary = 3 };

    QString name;
    int type = kUnset;
    uint32_t number = 0;
    QString text;
    QByteArray data;
    uint32_t flag = 0;  // carried from and to the attribute "Flag"

    int size() const { return static_cast<int>(data.size()); }
};

class ZuRegKey {
public:
    explicit ZuRegKey(const QString& name = QString(), int revision = 0);
    virtual ~ZuRegKey();
    ZuRegKey(const ZuRegKey&) = delete;
    ZuRegKey& operator=(const ZuRegKey&) = delete;

    // The process-wide root "Root", revision 1.
    static ZuRegKey& Root();

    // Deletes every value and child key; the name and revision stay.
    void Clear();
    void SetName(const QString& name) { name_ = name; }
    const QString& GetName() const { return name_; }
    int GetRevision() const { return revision_; }
    void SetRevision(int revision) { revision_ = revision; }
    ZuRegKey* GetParent() const { return parent_; }
    int GetChildCount() const { return static_cast<int>(children_.size()); }
    ZuRegKey* GetChild(int i) const;
    int GetValueCount() const { return static_cast<int>(values_.size()); }
    ZUREG_VALUE* GetValue(int i) const;

    // Ownership passes.
    void AddChild(ZuRegKey* key);
    void AddValue(ZUREG_VALUE* value);
    void AddValueCopy(const ZUREG_VALUE& value);

    ZuRegKey* FindKey(QStringView path);
    ZUREG_VALUE* FindValue(QStringView path);
    // Missing keys along the path are created. For the last component an
    // existing key (value) is reused only when asked; otherwise a new one is
    // appended beside it.
    ZuRegKey* FindOrCreateKey(QStringView path, bool reuse);
    ZUREG_VALUE* FindOrCreateValue(QStringView path, bool reuse);

    int WriteDword(QStringView path, uint32_t number);
    int WriteString(QStringView path, const QString& text);
    // Null bytes: 0; a count of 0 or less stores an empty block.
    int WriteBinary(QStringView path, const void* bytes, int count);
    int ReadDword(QStringView path, uint32_t* number);
    int ReadString(QStringView path, QString& text);
    // A copy of a non-empty BINARY value; else 0 with an empty block and count 0.
    int ReadBinary(QStringView path, QByteArray& block, int* count);
    int DeleteValue(QStringView path);
    int DeleteKey(QStringView path);
    int ListSubKeys(QStringList& names) const;
    int ListValues(QStringList& names) const;

    // The tree is not cleared first: loading adds to what the key holds.
    // 1 when the file parsed; a file that does not parse changes nothing.
    int LoadFile(const QString& path);
    // Reads whatever parsed; 1 when the whole text parsed, else 0.
    int LoadMemory(const char* text, int size);
    // Writes under the name with "-" appended, then replaces the target;
    // 1 only when the document was written and the replacement succeeded.
    int SaveFile(const QString& path, int unused = 0);
    // The whole document; 1, or 0 when a write failed.
    int WriteXml(QIODevice* file, int unused = 0) const;
    int WriteXml(CFile* file, int unused = 0) const;
    // Makes this tree a copy of the other one (through its XML form).
    int CopyFrom(const ZuRegKey& other);
    int ReadXml(const ZuXmlElement* element);

private:
    void WriteKeyXml(class ZuXmlWriter& writer, int depth) const;
    ZuRegKey* FindChild(QStringView name) const;
    int RemoveChild(ZuRegKey* key);

    std::vector<std::unique_ptr<ZUREG_VALUE>> values_;
    std::vector<std::unique_ptr<ZuRegKey>> children_;
    ZuRegKey* parent_ = nullptr;
    QString name_;
    int revision_ = 0;
};

// The registry interface of the docking layout on the process-wide tree.
class ZuRegistry {
public:
    explicit ZuRegistry(bool readOnly = false);
    virtual ~ZuRegistry();
    // For a framework that creates its registry objects by factory.
    static ZuRegistry* Create() { return new ZuRegistry; }

    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool IsReadOnly() const { return readOnly_; }
    ZuRegKey* GetCurrentKey() const { return current_; }

    virtual int ReadValueNames(QStringList& names);
    virtual int KeyExists(QStringView path);
    virtual int ValueExists(QStringView path);
    virtual int CreateKey(QStringView path);
    virtual int Open(QStringView path);
    virtual void Close();
    virtual int DeleteValue(QStringView path);
    virtual int DeleteKey(QStringView path, bool flag = false);
    virtual int WriteBytes(QStringView name, const void* bytes, int count);
    virtual int WritePoint(QStringView name, const POINT& point);
    virtual int WriteText(QStringView name, const QString& text);
    virtual int WriteNumber(QStringView name, uint32_t number);
    // A new copy of the block.
    virtual int ReadBytes(QStringView name, QByteArray& block, int* count);
    // Only a block of exactly 8 bytes.
    virtual int ReadPoint(QStringView name, POINT& point);
    virtual int ReadText(QStringView name, QString& text);
    virtual int ReadNumber(QStringView name, uint32_t* number);
    virtual int ReadSubKeyNames(QStringList& names);

private:
    ZuRegKey* current_ = nullptr;
    ZuRegKey* root_;
    bool readOnly_;
};
