#pragma once
// For the GPS monitor bar's tests: the bar on fake sources writing to log,
// its millisecond tick read from tick and its clock from clock; message
// boxes are recorded in told and answered with answer. The three bars it
// drives are the test's to set as targets.

#include <QtCore/QDateTime>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

#include "app/shell/shell_bars.h"
#include "app/shell/testing/fake_gps_sources.h"

inline std::unique_ptr<CToolDialogBar1> MakeTestGpsBar(std::shared_ptr<FakeGpsLog> log, const uint32_t& tick,
                                                       std::function<QDateTime()> clock, QStringList& told,
                                                       const int& answer)
{
    auto bar = std::make_unique<CToolDialogBar1>();
    bar->SetSources(std::make_unique<FakeGpsSources>(std::move(log)));
    bar->SetTickSource([&tick] { return tick; });
    bar->SetClock(std::move(clock));
    bar->SetMessageBox([&told, &answer](const QString& text, unsigned) {
        told << text;
        return answer;
    });
    return bar;
}
