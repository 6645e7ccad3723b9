/*
 * Brings position fixes from Qt Positioning to a window. CLocationManager owns the source and a
 * CLocationCallback; the source's signals fill the callback's report and status text, and the
 * callback posts a message to the window. The data is then fetched with Report and TakeStatusText.
 * One mutex guards the callback's fields, and messages are posted only after it is released.
 */
#include "app/nav/zu_location.h"

#include <cmath>

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtPositioning/QGeoPositionInfo>
#include <QtPositioning/QGeoPositionInfoSource>

#include "platform/core/posted_messages.h"

namespace ZuLocation {

QString StatusText(int status)
{
    switch (status) {
        case kNotSupported:
            return QStringLiteral("位置センサー（GPS）がインストールされていません");
        case kError:
            return QStringLiteral("レポートエラー");
        case kAccessDenied:
            return QStringLiteral("位置センサー（GPS）へのアクセスが許可されていません");
        case kInitializing:
            return QStringLiteral("初期化中...");
        case kRunning:
            return QStringLiteral("動作中...");
        default:
            return QString();
    }
}

// Made without a parent, because Register puts the source into a unique_ptr, which must be its
// only owner.
SourceMaker DefaultSourceMaker()
{
    return [] { return QGeoPositionInfoSource::createDefaultSource(nullptr); };
}

// Tells only that a positioning plugin is present; whether its service answers is decided in
// Register.
bool SourceAvailable() { return !QGeoPositionInfoSource::availableSources().isEmpty(); }

// ---- the sink ----

void CLocationCallback::SetNotify(QObject* window, uint32_t message)
{
    // Window and message change under one lock, so a report can't pair a new window with an old
    // message.
    std::lock_guard<std::mutex> guard(lock_);
    window_ = window;
    message_ = message;
}

void CLocationCallback::OnLocationChanged(const QGeoPositionInfo& info)
{
    uint32_t flags = 0;
    QObject* window = nullptr;
    uint32_t message = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        LocationReport& r = report_;
        // The flags start again with each report while most values stay, so a value whose flag is
        // clear may be left from an earlier fix.
        r.flags = 0;
        const QGeoCoordinate c = info.coordinate();
        if (info.timestamp().isValid()) {
            r.time = info.timestamp().toUTC();
            r.flags |= LocationReport::kHasTime;
        }
        // QGeoCoordinate marks an unset part with NaN, so each part is tested by itself.
        if (!std::isnan(c.latitude())) {
            r.latitude = c.latitude();
            r.flags |= LocationReport::kHasLatitude;
        }
        if (!std::isnan(c.longitude())) {
            r.longitude = c.longitude();
            r.flags |= LocationReport::kHasLongitude;
        }
        if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)) {
            r.errorRadius = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
            r.flags |= LocationReport::kHasErrorRadius;
        }
        if (info.hasAttribute(QGeoPositionInfo::VerticalAccuracy)) {
            r.altitudeError = info.attribute(QGeoPositionInfo::VerticalAccuracy);
            r.flags |= LocationReport::kHasAltitudeError;
        }
        if (!std::isnan(c.altitude())) {
            r.altitude = c.altitude();
            r.flags |= LocationReport::kHasAltitude;
        } else {
            r.altitude = 0;
        }
        // Copies for use after the lock is released, so posting never happens while it is held.
        flags = r.flags;
        window = window_;
        message = message_;
    }
    const uint32_t both = LocationReport::kHasLatitude | LocationReport::kHasLongitude;
    // A fix that lacks latitude or longitude still updates the report but is not announced. The
    // flags travel with the message.
    if ((flags & both) == both && window) PostMessageTo(window, message, 1, intptr_t(flags));
}

void CLocationCallback::OnStatusChanged(int status)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Replaces a text that was not yet taken; only the latest status is kept.
    status_ = StatusText(status);
}

void CLocationCallback::OnServiceLost()
{
    QObject* window = nullptr;
    uint32_t message = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        window = window_;
        message = message_;
    }
    // The first parameter separates this from a fix, which posts 1 there.
    if (window) PostMessageTo(window, message, uintptr_t(LocationSource::kServiceLost), 0);
}

LocationReport CLocationCallback::Report()
{
    std::lock_guard<std::mutex> guard(lock_);
    return report_;
}

QString CLocationCallback::TakeStatusText()
{
    std::lock_guard<std::mutex> guard(lock_);
    QString text;
    // The swap empties the stored text, so each status is handed out once and a second call gives
    // an empty string until the next change.
    text.swap(status_);
    return text;
}

// ---- the manager ----

namespace {

// The service's errors as its states.
int StatusOf(QGeoPositionInfoSource::Error error)
{
    switch (error) {
        case QGeoPositionInfoSource::AccessError:
            return kAccessDenied;
        case QGeoPositionInfoSource::NoError:
            return kRunning;
        default:
            return kError;
    }
}

// Qt's geoclue source says nothing when the desktop's location service
// can't be reached (no system bus, geoclue not installed): it would wait
// for reports that never come, so such a service counts as none.
bool ServiceReachable(const QGeoPositionInfoSource& source)
{
    // Only the geoclue source is checked; one with another name counts as reachable.
    if (source.sourceName() != QLatin1String("geoclue2")) return true;
    QDBusConnection bus = QDBusConnection::systemBus();
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names) return false;
    const QString service = QStringLiteral("org.freedesktop.GeoClue2");
    // A service that is not running still counts when the bus can start it on demand.
    return names->isServiceRegistered(service).value() ||
           names->activatableServiceNames().value().contains(service);
}

}  // namespace

CLocationManager::CLocationManager(SourceMaker maker)
    : maker_(std::move(maker)), callback_(std::make_unique<CLocationCallback>())
{
}

// Stops the source while the callback its handlers point to still exists.
CLocationManager::~CLocationManager() { Unregister(); }

// Replaces any earlier registration, even when the new one then fails. Returns true only when a
// source has started without an immediate refusal.
bool CLocationManager::Register(QObject* window, uint32_t message)
{
    Unregister();
    // An empty maker and a maker that returns null both end as not supported.
    std::unique_ptr<QGeoPositionInfoSource> source(maker_ ? maker_() : nullptr);
    if (!source || !ServiceReachable(*source)) {
        callback_->OnStatusChanged(kNotSupported);
        return false;
    }
    // Set before the updates start, so that the first fix already finds its window.
    callback_->SetNotify(window, message);
    CLocationCallback* callback = callback_.get();
    // The source is also the context object, so the connections end with it. The handlers hold a
    // plain pointer to the callback, which this class keeps for its whole life.
    QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated, source.get(),
                     [callback](const QGeoPositionInfo& info) {
                         callback->OnStatusChanged(kRunning);
                         callback->OnLocationChanged(info);
                     });
    QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred, source.get(),
                     [callback](QGeoPositionInfoSource::Error error) {
                         if (error != QGeoPositionInfoSource::NoError)
                             callback->OnStatusChanged(StatusOf(error));
                         // The service itself went (restarted, its device
                         // gone): the bar registers again until it is back.
                         if (error == QGeoPositionInfoSource::ClosedError) callback->OnServiceLost();
                     });
    // The most accurate fixes the service has; the service's own interval.
    source->setPreferredPositioningMethods(QGeoPositionInfoSource::SatellitePositioningMethods);
    // Set before startUpdates, because an error raised during that call would otherwise be
    // overwritten by the initializing text.
    callback_->OnStatusChanged(kInitializing);
    source->startUpdates();
    // A service that refuses at once (none running, access denied) is no
    // source: the bar then says that no device was found.
    const QGeoPositionInfoSource::Error error = source->error();
    // Other errors, such as a timeout while waiting for a fix, do not end the registration.
    if (error == QGeoPositionInfoSource::AccessError || error == QGeoPositionInfoSource::ClosedError ||
        error == QGeoPositionInfoSource::UnknownSourceError) {
        callback_->OnStatusChanged(StatusOf(error));
        return false;
    }
    // Kept only now: on the refusals above the local pointer destroys the source and source_ stays
    // null.
    source_ = std::move(source);
    return true;
}

void CLocationManager::Unregister()
{
    // Makes repeated calls harmless, such as the one at the start of Register and the one in the
    // destructor.
    if (!source_) return;
    source_->stopUpdates();
    source_.reset();
    callback_->SetNotify(nullptr, 0);
}

}  // namespace ZuLocation
