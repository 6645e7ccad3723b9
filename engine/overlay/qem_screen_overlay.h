#pragma once
// An image fixed to the map window rather than to the map (a KML
// ScreenOverlay): a point of the image (overlayXY) is put on a point of the
// window (screenXY), sized by a size pair and turned by a rotation; each
// coordinate is a fraction, a pixel count or an inset pixel count, with the
// meanings of KML 2.2, where every overlay comes from. An overlay may be
// limited to a range of map scales. Its stored form is a 636-byte header
// followed by the name, the zlib-compressed packed DIB and the reference.

#include <cstdint>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "engine/base/qem_block_data.h"
#include "engine/overlay/screen_overlay.h"
#include "util/gfx/style_records.h"
#include "util/core/zu_types.h"

class QemMgr;

class QemScreenOverlay : public QemBlockData, public ScreenOverlayItem {
public:
    static constexpr int32_t kHeaderSize = 636;
    // Units codes of the six coordinates; any other value counts as a fraction.
    enum Units : int32_t { kFraction = 0, kPixels = 1, kInsetPixels = 2 };
    // The largest packed DIB an overlay holds.
    static constexpr int64_t kMaxImageBytes = int64_t{1} << 28;

    QemScreenOverlay();
    ~QemScreenOverlay() override = default;

    int32_t GetSerial() const { return serial_; }
    void SetVisible(int on) { visible = on; }
    void SetName(const QString& name) { name_ = name; }
    void SetHref(const QString& href) { href_ = href; }
    void SetOverlayXY(double x, double y);
    void SetOverlayUnits(int32_t x, int32_t y);
    void SetScreenXY(double x, double y);
    void SetScreenUnits(int32_t x, int32_t y);
    // KML: -1 the image's own size on that axis, 0 keeps the image's aspect
    // from the other axis, else the value in its units.
    void SetSize(double x, double y, int32_t xUnits, int32_t yUnits);
    void SetRotation(double degrees) { rotation = degrees; }
    // A packed DIB (header, biClrUsed colour entries, bottom-up rows),
    // the colour key (bit 31 on: the colour in bits 0-23 is transparent) and
    // the opacity (1-255; 0 or less: opaque).
    void SetImage(const QByteArray& dib, int32_t colorKey, int32_t alpha);
    ScaleDispControl* GetScaleRange() { return &scaleControl; }

    int GetVisible() const { return visible; }
    const QString& GetName() const { return name_; }
    const QString& GetHref() const { return href_; }
    const QByteArray& GetImage() const { return dib_; }
    double GetRotation() const { return rotation; }

    bool IsDrawable() const;
    bool IsVisibleAtScale(double denominator) const;
    // The rectangle the image (w x h device units) is drawn into inside the
    // window rectangle; false when the overlay is not drawable.
    bool ComputePlacement(const FRect& window, double w, double h, FRect& out) const;
    // The placement of the image at its own size times factor (the
    // device's dots per inch / 96), before its turn.
    bool Placement(const FRect& window, double factor, FRect& out) const;
    // factor: the device's dots per inch / 96.
    void Draw(CDC* dc, ZuGdi* gdi, const FRect& window, double factor, QemPaint* paint,
              ColourLook look) override;

    // The block form. WriteBlock gives the same bytes as Write, so that the
    // base's file saves and copies carry the overlay too.
    int ReadBlock(CFile* file, int64_t length) override;
    int WriteBlock(CFile* file) override { return Write(file); }
    int Write(CFile* file);

    // ScreenOverlayItem
    bool IsOn() const override { return IsDrawable(); }
    bool IsShownAt(double denominator) const override { return IsVisibleAtScale(denominator); }
    bool Bounds(const FRect& window, double factor, FRect& out) const override;

    // The byte count of a packed DIB by its header (40 + 4 x biClrUsed +
    // stride x biHeight), or 0 when the header is not one this class draws.
    static int64_t DibByteCount(const QByteArray& dib);

    // The stored fields.
    int32_t visible = 0;
    double overlayX = 0, overlayY = 0;
    int32_t overlayXUnits = 0, overlayYUnits = 0;
    double screenX = 0, screenY = 0;
    int32_t screenXUnits = 0, screenYUnits = 0;
    double sizeX = -1, sizeY = -1;
    int32_t sizeXUnits = 0, sizeYUnits = 0;
    double rotation = 0;
    int32_t colorKey = 0;
    int32_t alpha = 0;
    ScaleDispControl scaleControl;

private:
    int32_t serial_;
    QByteArray dib_;
    QString href_;
    QString name_;
};

// The overlays of a project as this class (those of another class are left
// out), first drawn on top.
std::vector<QemScreenOverlay*> GetProjectScreenOverlays(const QemMgr* project);

// Lets projects make, read and write their drawing overlays, drawing
// layers and screen overlays.
void InstallEngineOverlayServices();
