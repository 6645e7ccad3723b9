/*
 * Stands in for the real host by registering itself with SetTrackHost, and holds its state in
 * plain members that a test sets or reads directly. Tools arm timers through SetTimer, which
 * stores a due time and a tool under view and id. Advance then fires them in order of due time
 * through OnTimer, each entry once, so a repeating timer must be armed again.
 */
#pragma once
// For the tool tests: a host whose document and views the test names, that
// records the status texts and beeps, and whose clock and timers move only
// when the test advances them.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "app/shell/kiv2_view.h"
#include "app/tools/qem_track.h"
#include "app/tools/track_host.h"

class FakeTrackHost : public TrackHost {
public:
    struct Status {
        int pane;
        QString text;
        COLORREF colour;
    };

    FakeTrackHost() { SetTrackHost(this); }
    ~FakeTrackHost() override { SetTrackHost(nullptr); }
    FakeTrackHost(const FakeTrackHost&) = delete;
    FakeTrackHost& operator=(const FakeTrackHost&) = delete;

    ViewDocument* doc = nullptr;
    std::vector<CKiv2View*> views;
    std::vector<Status> statuses;
    int beeps = 0;
    uint32_t now = 1000;
    QPoint cursor;
    std::vector<QPoint> cursorMoves;

    ViewDocument* ActiveDocument() override { return doc; }
    CKiv2View* ActiveView() override { return views.empty() ? nullptr : views.front(); }
    std::vector<CKiv2View*> Views(ViewDocument* d) override
    {
        // Null, or a document other than doc, gets an empty list.
        return d && d == doc ? views : std::vector<CKiv2View*>();
    }
    void SetStatusText(CKiv2View*, int pane, const QString& text, COLORREF colour) override
    {
        statuses.push_back({pane, text, colour});
    }
    void Beep() override { ++beeps; }
    uint32_t TickCount() override { return now; }
    void SetTimer(CKiv2View* view, int id, int ms, QemTrack* tool) override
    {
        // Arming a pending view and id again overwrites its entry, so the wait restarts from now.
        timers_[{view, id}] = {now + uint32_t(ms), tool};
    }
    void KillTimer(CKiv2View* view, int id) override { timers_.erase({view, id}); }
    void ForgetTool(QemTrack* tool) override
    {
        for (auto it = timers_.begin(); it != timers_.end();)
            it = it->second.second == tool ? timers_.erase(it) : std::next(it);
    }
    QString LoadString(int) override { return QString(); }
    QPoint CursorPos() override { return cursor; }
    void SetCursorPos(const QPoint& pos) override
    {
        cursor = pos;
        cursorMoves.push_back(pos);
    }

    // Moves the clock, firing the timers that fall due on the way.
    void Advance(uint32_t ms)
    {
        const uint32_t until = now + ms;
        for (;;) {
            auto due = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
                return a.second.first < b.second.first;
            });
            // A timer due exactly at the end still fires: the difference is 0, not above it.
            if (due == timers_.end() || int32_t(due->second.first - until) > 0) break;
            // OnTimer sees its own due time, so a 100 ms timer armed at 1000 and rearmed there
            // fires at 1100 and 1200 during Advance(250), which ends at 1250.
            now = due->second.first;
            // Copied out and erased before the call, because OnTimer may set or kill this same
            // timer.
            const auto key = due->first;
            QemTrack* tool = due->second.second;
            timers_.erase(due);
            if (tool) tool->OnTimer(key.first, key.second);
        }
        now = until;
    }
    bool HasTimer(CKiv2View* view, int id) const { return timers_.count({view, id}) != 0; }
    // Needs at least one recorded status; back() on an empty vector is undefined.
    const Status& LastStatus() const { return statuses.back(); }

private:
    std::map<std::pair<CKiv2View*, int>, std::pair<uint32_t, QemTrack*>> timers_;
};
