#pragma once
// The user-mark tool: a click on the chart picks the nearest mark or
// gives the place of a new one. Mode 1 moves a mark (a pick, then a click
// at the new place, or a drag to it), 2 adds one, 3 deletes one and 4 shows and edits one,
// each through the mark dialog while a flag shows the clicked place.
// Every completed operation ends the tool; the mode is the tool parameter.

#include <cstdint>

#include "app/tools/qem_track.h"

class QemTrackUserPt : public QemTrack {
public:
    static constexpr int kLevel = 1;
    static constexpr int kToolCode = 11300;
    // Half the side of the search square, in pixels.
    static constexpr int kSearchPixels = 16;
    enum Mode { kMove = 1, kAdd = 2, kDelete = 3, kQuery = 4 };
    static inline const QString kNotFound = QStringLiteral("指定の近傍にユーザーマークが見つかりません");

    QemTrackUserPt();

    void Start() override;
    void Resume() override;
    void OnEscape() override { Finish(); }
    int GetToolCode() override { return kToolCode; }
    int AllowsHoverTip() override { return 0; }
    void OnLButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnLButtonUp(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnRButtonUp(CKiv2View*, unsigned, const _FPOINT&) override { Finish(); }
    void Draw(CKiv2View* view, const _FPOINT& point, int erase) override;

    // The prompt of a mode (empty for another).
    static QString PromptOf(int mode);
    // The mark in the square of 32 pixels centred on the click, -1 none.
    int Search(CKiv2View* view, const _FPOINT& click);
    void MovePicked(int index, const _FPOINT& position);
    void AddAt(const _FPOINT& position);
    void EditAt(int index, const _FPOINT& position, bool deleting);

    int32_t picked = 0;
    int32_t markIndex = -1;
    // Pixels the button must travel before its release moves the mark.
    static constexpr int kDragPixels = 4;

private:
    bool pressedOnMark_ = false;
    POINT pressAt_{0, 0};
};

// Whether two marks differ in any stored field (the run-time alarm flag
// does not count).
bool UserMarksDiffer(const struct UserMark& a, const struct UserMark& b);
