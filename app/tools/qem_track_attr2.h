#pragma once
// The tide and tidal-stream inquiry tool: a click on a station of the
// stream layer (mode 1) tells that station's day record; on a station of
// the tide layer (mode 2) it opens the tide table dialog for the station
// and the current date and time. The tool stays for further clicks.

#include "app/tools/qem_track.h"

class QemLayer;

class QemTrackAttr2 : public QemTrack {
public:
    static constexpr int kLevel = 1;
    static constexpr int kToolCode = 11300;
    enum Mode { kStreams = 1, kTides = 2 };
    static inline const QString kNoInformation = QStringLiteral("指定の地点での現在の情報はありません");

    QemTrackAttr2();

    void Start() override;
    void End() override;
    void Resume() override;
    void OnEscape() override { Finish(); }
    int GetToolCode() override { return kToolCode; }
    int AllowsHoverTip() override { return 0; }
    void OnLButtonDown(CKiv2View* view, unsigned flags, const _FPOINT& point) override;
    void OnRButtonDown(CKiv2View*, unsigned, const _FPOINT&) override { Finish(); }
    void OnRButtonUp(CKiv2View*, unsigned, const _FPOINT&) override { Finish(); }
    void Draw(CKiv2View* view, const _FPOINT& point, int erase) override;

    // The station under the click: flagged and shown; 1 when one was hit.
    int PickStation(CKiv2View* view, const _FPOINT& point);
    QemLayer* GetStationLayer() const { return stations_; }
    static QString StationLayerTitle(int mode);
    static QString PromptOf(int mode);

private:
    QemLayer* stations_ = nullptr;
};

// Why the tide tool has nothing to show for the year: no year folder, no
// station in the layer, or no station with a table; empty when it has.
QString TidesUnavailable(QemLayer* stations, const QString& dataFolder, int year);
// The name of a station (field 0 of its point record, at most 255 characters).
QString TideStationName(QemLayer* layer, int record);
// The stream station's day record as a message, or that there is none.
void ShowStreamStationInfo(QemLayer* layer, int record);
// The tide table dialog for the station of the point record and now, or
// the message that there is no information.
void ShowTideStationInfo(QemLayer* layer, int record);
