#pragma once
// The monitor's physical pixel density, so that a legend sample shows a
// millimetre of its symbol as a millimetre of the screen. The monitors are
// the connected connectors of the kernel's display drivers (folders
// card<N>-<type>-<M> under the connector root, in name order); a monitor's
// image size comes from the EDID block it announces (bytes 21 and 22, in
// centimetres) and its pixel size from the connector's preferred mode.
// When no monitor tells its size, the screen's physical size that the
// desktop reports (ZuDesktop) stands in; when neither can, there is no
// density and the caller uses the device context's logical one.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

// A short-lived reader of the connectors under a root.
class MonitorApi {
public:
    // The folder of the connectors ("/sys/class/drm"); empty: no monitors.
    explicit MonitorApi(const QString& root);
    ~MonitorApi();
    MonitorApi(const MonitorApi&) = delete;
    MonitorApi& operator=(const MonitorApi&) = delete;

    int GetMonitorCount();
    // The preferred mode of monitor number index; false past the last
    // monitor or without a mode.
    bool GetMonitorPixelSize(int index, int& width, int& height);
    // The image size in its EDID; false for a missing or damaged block and
    // for a size of 0 (a display that does not tell it).
    bool GetMonitorPhysicalSize(int index, int& widthCm, int& heightCm);
    // The connector folder of monitor number index.
    bool GetMonitorInterfacePath(int index, QString& path);
    // The EDID file of a connector folder; false unless the folder's name
    // has its three parts (card number, connector type, connector number).
    static bool GetEdidRegistryKey(const QString& path, QString& key);
    // At most 256 bytes of the EDID file; false when it cannot be read or
    // is empty.
    static bool ReadEdid(const QString& key, QByteArray& block);
    // The image size of an EDID block: false for fewer than 128 bytes, a
    // wrong header or a size of 0.
    static bool EdidImageSize(const QByteArray& block, int& widthCm, int& heightCm);

private:
    void Enumerate();
    QString root_;
    bool enumerated_ = false;
    QStringList monitors_;
};

// The density of the first monitor in pixels per millimetre; computed on
// the first call, success or failure, and only returned afterwards.
bool GetMonitorPixelsPerMm(double& x, double& y);
// Where the connectors are read from (start-up: the kernel's folder; tests:
// fixtures); forgets the cached density. Until it is set none is read.
void SetMonitorConnectorRoot(const QString& root);
