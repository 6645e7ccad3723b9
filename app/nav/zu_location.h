#pragma once
// The desktop's location service as a position source, through Qt
// Positioning (geoclue on a Linux desktop). The sink keeps the latest
// report and status text for the GPS monitor bar, which copies both when
// the posted report message arrives.

#include <functional>
#include <memory>
#include <mutex>

#include <QtCore/QPointer>
#include <QtCore/QString>

#include "app/shell/gps_sources.h"

class QGeoPositionInfo;
class QGeoPositionInfoSource;

namespace ZuLocation {

// The service's states and the texts the bar keeps for them.
enum Status {
    kNotSupported = 0,
    kError = 1,
    kAccessDenied = 2,
    kInitializing = 3,
    kRunning = 4,
};
// Empty for a status outside 0-4.
QString StatusText(int status);

// Makes the service's source (owned by the caller); null when the system
// has none.
using SourceMaker = std::function<QGeoPositionInfoSource*()>;
// Qt Positioning's default source.
SourceMaker DefaultSourceMaker();
// Whether any source can be made here.
bool SourceAvailable();

// Receives the service's reports and status changes. The record and the
// text are written and copied under one lock, so the bar never copies a
// half-written report.
class CLocationCallback {
public:
    void SetNotify(QObject* window, uint32_t message);
    // Fills the record from one report and posts the message (wparam 1,
    // lparam the flags) when it holds both latitude and longitude.
    void OnLocationChanged(const QGeoPositionInfo& info);
    void OnStatusChanged(int status);
    // Posts the message with wparam LocationSource::kServiceLost.
    void OnServiceLost();
    LocationReport Report();
    QString TakeStatusText();

private:
    std::mutex lock_;
    LocationReport report_;
    QPointer<QObject> window_;
    uint32_t message_ = 0;
    QString status_;
};

class CLocationManager : public LocationSource {
public:
    explicit CLocationManager(SourceMaker maker = DefaultSourceMaker());
    ~CLocationManager() override;

    // Starts the service's reports to `window`; false when there is no
    // service. Registering again starts afresh.
    bool Register(QObject* window, uint32_t message);
    void Unregister();
    bool IsRegistered() const { return source_ != nullptr; }

    bool Start(QObject* owner, uint32_t message) override { return Register(owner, message); }
    LocationReport Report() override { return callback_->Report(); }
    QString TakeStatusText() override { return callback_->TakeStatusText(); }

    CLocationCallback& Callback() { return *callback_; }

private:
    SourceMaker maker_;
    std::unique_ptr<QGeoPositionInfoSource> source_;
    std::unique_ptr<CLocationCallback> callback_;
};

}  // namespace ZuLocation
