#pragma once
// User marks: points the user keeps on the chart (harbours, fuel and water
// places, dangers, notes) and their file (.uxml), written like the route
// file. Deleted marks stay in the list until it is read again: they are
// written with their `valid` and dropped by the reader.

#include <QtCore/QString>
#include <cstdint>
#include <vector>

#include "app/nav/route_store.h"

struct UserMark {
    // 1 shown, 2 hidden (kept and listed, not drawn), 0 or less deleted.
    int32_t valid = 0;
    // ID of the point pattern that draws the mark.
    int32_t symbol = 0;
    // Run time only: inside the alarm area of the last check.
    int32_t alarmHit = 0;
    QString name;
    QString tel;
    // 0 not stated, 1 available, 2 not available.
    int32_t oil = 0;
    int32_t water = 0;
    int32_t shower = 0;
    int32_t dust = 0;
    // 1: a dangerous object that raises the alarm.
    int32_t dangerspot = 0;
    QString memo;
    // Longitude, latitude in degrees.
    double x = 0;
    double y = 0;
};

class CUserMarks {
public:
    CUserMarks() = default;
    virtual ~CUserMarks() = default;

    std::vector<UserMark> marks;
    int32_t modified = 0;

    int GetCount() const { return static_cast<int>(marks.size()); }
    UserMark& GetAt(int i) { return marks[i]; }
    void Add(const UserMark& mark) { marks.push_back(mark); }
    void Clear() { marks.clear(); }

    // Non-zero when the file is in place (modified is then cleared). Local
    // paths only.
    int SaveFile(const QString& path);
    // Appends the file's live marks; 1 when read.
    int LoadFile(const QString& path, NavFileStatus* status = nullptr);
    int ReadFromMemory(const QByteArray& bytes);
    void ReadTree(const ZuXmlElement* element);
};

// The marks as the user-mark file's XML; 1, or 0 when a write failed.
int UserMarkFileWriter(const CUserMarks& marks, QIODevice& file);
// Appends the mark of one UserMark element when it is live.
void UserMarkFileReader(CUserMarks& marks, const ZuXmlElement* element);
