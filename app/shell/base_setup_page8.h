#pragma once
// The tool-window page of the basic settings sheet: which bars show in
// navigation mode, the index map's visibility and scale factor, and
// whether docked tool windows may float. The sheet lives in the navigation
// library; the page tells it through a callback that settings were written.

#include <functional>

#include "util/ui/zu_property.h"

class CBaseSetupPage8 : public ZuPropertyBase {
    Q_OBJECT
public:
    static constexpr UINT kTemplateId = 1620;
    static constexpr int kGpsMonitorCheck = 2601;
    static constexpr int kPositionCheck = 2602;
    static constexpr int kMessageCheck = 2603;
    static constexpr int kIndexMapCheck = 2604;
    static constexpr int kFactorEdit = 2101;
    static constexpr int kNoFloatCheck = 2610;
    static constexpr double kMinFactor = 2;
    static constexpr double kMaxFactor = 100;

    explicit CBaseSetupPage8(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Called once for every save that wrote a setting.
    void SetChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
    int gpsMonitor_ = 1;
    int position_ = 1;
    int messageWindow_ = 1;
    int indexMap_ = 1;
    double factor_ = 16;
    int noFloat_ = 0;
    std::function<void()> changed_;
};
