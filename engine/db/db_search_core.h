#pragma once
// The saved search of a database: a title, four option switches and a list
// of key conditions. The database only creates, resets, stores and loads it;
// the search tool fills it. In files it is a `DbSearchCore` XML element,
// and the binary database form holds it as a stand-alone UTF-8 document.

#include <cstdint>
#include <vector>

#include <QtCore/QString>

class CFile;
class QemDb;
class ZuXmlElement;
class ZuXmlWriter;

// One key condition (XML element SKEY).
struct DbSearchKey {
    int32_t KeyCheck = 0;
    int32_t Field = -1;
    QString FieldName;
    int32_t RefKey = -1;
    QString RefKeyName;
    int32_t RefFlag = 0;
    QString Key;
    int32_t Mode = 0;
    int32_t AndOr = 0;
    int32_t DbID = 0;

    // Blank: nothing that a search would look at is set (the names, Mode,
    // AndOr and DbID do not count). Blank conditions are not stored.
    bool IsBlank() const
    {
        return KeyCheck == 0 && Field == -1 && RefKey == -1 && RefFlag == 0 && Key.isEmpty();
    }
};

class DbSearchCore {
public:
    static constexpr int kDefaultKeys = 10;

    DbSearchCore() { Reset(); }

    // Ten default conditions, the first switched on; no title, options 0.
    void Reset();
    // The element through the writer's element stack; answers 1.
    int WriteXml(ZuXmlWriter* writer, int level) const;
    // One element: "[Root]" and "DbSearchCore" read their children, then
    // "Title", "Options" and "SKEY"; any other name answers 0.
    int ReadXml(const ZuXmlElement* element);
    // The stand-alone document (UTF-8, CR LF) at the file's position; 1.
    int WriteBinary(CFile* file) const;
    // `length` bytes at the file's position: 1 when they are an XML
    // document (read onto a reset record), else 0 with the record reset.
    int ReadBinary(CFile* file, int64_t length);
    // Field indexes from the names that `db` knows; null does nothing.
    void ResolveFieldNames(const QemDb* db);

    std::vector<DbSearchKey> keys;
    QString Title;
    int32_t ClearMark = 0;
    int32_t MarkedOnly = 0;
    int32_t SelectDisp = 0;
    int32_t LinkKeySearch = 0;
    QemDb* owner = nullptr;
};
