#pragma once
// For the tool benches: a host over one document and its view that shows
// and times nothing; its clock stands still unless a bench moves it.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <vector>

#include "app/tools/track_host.h"

class BenchTrackHost : public TrackHost {
public:
    ViewDocument* doc = nullptr;
    CKiv2View* view = nullptr;
    ViewDocument* ActiveDocument() override { return doc; }
    CKiv2View* ActiveView() override { return view; }
    std::vector<CKiv2View*> Views(ViewDocument* d) override
    {
        return d == doc && view ? std::vector<CKiv2View*>{view} : std::vector<CKiv2View*>();
    }
    void SetStatusText(CKiv2View*, int, const QString&, COLORREF) override {}
    void Beep() override {}
    uint32_t TickCount() override { return 0; }
    void SetTimer(CKiv2View*, int, int, QemTrack*) override {}
    void KillTimer(CKiv2View*, int) override {}
    void ForgetTool(QemTrack*) override {}
    QString LoadString(int) override { return QString(); }
    QPoint CursorPos() override { return QPoint(); }
    void SetCursorPos(const QPoint&) override {}
};
