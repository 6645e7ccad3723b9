#pragma once
// The saved window state that a chart project file may carry as its blob
// 256: the main window, the project views (each split into up to four
// panes with their own map position) and the windows of its attribute
// databases. The program only reads it, to reopen the chart where it was
// left.
//
// Every record starts with its own size; offsets are unsigned 64-bit and
// count from the record that holds them. The blob comes from a project
// file, so every count is checked against the bytes the blob still holds
// (and against a plausible limit) before anything is allocated, and every
// offset against the blob's end.

#include <QtCore/QString>
#include <array>
#include <cstdint>
#include <vector>

#include "app/shell/kiv2_view.h"
#include "platform/core/value_types.h"
#include "util/core/zu_types.h"

class CFile;
class QemBase;

// The system's window placement record (44 bytes).
struct WINDOWPLACEMENT {
    UINT length = 0;
    UINT flags = 0;
    UINT showCmd = 0;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

// One pane of a project view (264 bytes).
struct ViewPaneState {
    static constexpr int32_t kSize = 264;

    ViewPos viewPos;
    FRect clientRect;
    double rotation = 0;  // degrees
    int32_t flagA = 0;
    int32_t flagB = 0;
    std::array<int32_t, 4> valuesA{};
    std::array<int32_t, 4> valuesB{};
    int32_t flagC = 0;
    int32_t flagD = 0;
    int32_t flagE = 0;

    bool Read(CFile* file);
};

// One project view (248 bytes, then rows x cols pane offsets).
struct QemViewState {
    static constexpr int32_t kSize = 248;

    int32_t valid = 0;
    WINDOWPLACEMENT placement;
    RECT rect;
    int32_t flagA = 0;
    int32_t flagB = 0;
    int32_t rows = 0;
    int32_t cols = 0;
    std::array<uint8_t, 16> extraA{};
    std::array<uint8_t, 16> extraB{};
    std::array<ViewPaneState, 4> panes{};
    int32_t tail = 0;

    bool Read(CFile* file);
};

// One window of a database (244 bytes).
struct DbViewState {
    static constexpr int32_t kSize = 244;

    int32_t valid = 0;
    WINDOWPLACEMENT placement;
    RECT rect;
    int32_t flagA = 0;
    int32_t flagB = 0;
    int32_t valueA = 0;
    int32_t flagC = 0;
    std::array<int32_t, 4> valuesB{};

    bool Read(CFile* file);
};

// One attribute database of the document (176 bytes, then W window offsets).
struct DbDocState {
    static constexpr int32_t kSize = 176;
    // More windows than this are not one database's.
    static constexpr int32_t kMaxWindows = 64;

    int32_t valid = 0;
    std::array<int32_t, 4> values{};
    int32_t valueE = -1;
    int32_t valueF = 0;
    std::vector<DbViewState> windows;

    void CopyFrom(const DbDocState& other) { *this = other; }
    bool Read(CFile* file);
};

// The document record (272 bytes, then N view offsets).
struct QemDocState {
    static constexpr int32_t kSize = 272;
    // The blob id of a project that carries the state.
    static constexpr int32_t kBlobId = 256;
    static constexpr int32_t kMaxViews = 64;
    static constexpr int32_t kMaxDatabases = 4096;

    int32_t header = 0;
    int32_t valid = 0;
    WINDOWPLACEMENT placement;
    RECT windowRect;
    RECT otherRect;
    int32_t maximized = 0;
    int32_t minimized = 0;
    QString text;
    std::vector<QemViewState> views;
    std::vector<DbDocState> databases;

    // TRUE when the record was read (the whole tree below it is read too).
    bool Read(CFile* file);
};

// The first pane of the first view saved in the project's blob 256 (the
// map position to reopen at); false when the project carries none that reads.
bool ReadSavedViewPane(const QemBase& project, ViewPaneState& pane);
