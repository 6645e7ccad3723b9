#pragma once
// The bookmark tree of a project: saved views with a title, a view
// position, a date and optionally their own display mode and print layout,
// in lists that hold bookmarks and sub-lists. The project stores the whole
// tree as one section of its binary file; bookmarks are only carried.
//
// The display mode and print layout are objects of higher layers, made by
// class name ("QemDispMode", "QemPrintInfo"); while a class is not
// registered its stored form is carried as bytes.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

class CFile;
class QemBase;
struct QemSectionDesc;
struct QemSectionDesc16;

// An engine object kept in a bookmark, or its bytes when it cannot be made.
struct QemBookMarkObject {
    std::unique_ptr<QemBase> object;
    QByteArray bytes;
    bool IsEmpty() const { return !object && bytes.isEmpty(); }
    void Clear();
};

class QemBookMark {
public:
    static constexpr int32_t kHeaderSize = 128;

    QemBookMark();
    ~QemBookMark();
    QemBookMark(const QemBookMark&) = delete;
    QemBookMark& operator=(const QemBookMark&) = delete;

    int WriteBinary(CFile* file);
    // 1 read; 0 when the header does not read or its size is not 128.
    int ReadBinary(CFile* file);

    int id = 0;
    int value1 = 0;  // stored as one byte
    int value2 = 0;  // stored as one byte
    int value3 = 0;  // stored as one byte
    int32_t value4 = 0;
    QString title;
    std::array<uint8_t, 40> viewPos{};  // the map view's position record, as stored
    double date = 0;                    // OLE date
    bool dateValid = true;
    QemBookMarkObject dispMode;  // "QemDispMode"
    QString text1;
    QemBookMarkObject printInfo;  // "QemPrintInfo"
    QString text2;
};

class QemBookMarkList {
public:
    static constexpr int32_t kHeaderSize = 96;
    // Nesting deeper than this is not read (a damaged file could nest
    // without end).
    static constexpr int kMaxDepth = 64;

    QemBookMarkList();
    ~QemBookMarkList();
    QemBookMarkList(const QemBookMarkList&) = delete;
    QemBookMarkList& operator=(const QemBookMarkList&) = delete;

    // Bookmarks of this list, with those of every sub-list when recursive.
    int GetCount(bool recursive) const;

    // Writes the list at the current position and fills the caller's
    // descriptor; nothing is written (the descriptor stays zero) when the
    // tree below holds no bookmark.
    int WriteBinary(CFile* file, QemSectionDesc& desc, uint64_t base);
    int WriteBinary(CFile* file, QemSectionDesc16& desc, uint64_t base);
    // The root list through the project's 24-byte descriptor.
    int ReadBinary(CFile* file, const QemSectionDesc& desc, uint64_t base);
    // Nested lists, and the root of older project files.
    int ReadSection16(CFile* file, const QemSectionDesc16& desc, uint64_t base);

    int id = 0;
    QString title;
    std::vector<std::unique_ptr<QemBookMark>> bookmarks;
    std::vector<std::unique_ptr<QemBookMarkList>> lists;

private:
    struct Placed {
        int64_t count = 0, bytes = 0, offset = 0;
    };
    Placed Write(CFile* file, uint64_t base);
    int Read(CFile* file, const Placed& desc, uint64_t base, uint64_t limitBegin, uint64_t limitEnd,
             int depth);
};
