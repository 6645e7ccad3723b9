#pragma once
// Projects for painter tests: plain layers added to a real project, a
// settings file of the test's own, and a white image with its device
// context that painters are bound over.

#include <cstdlib>
#include <memory>

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/paint/paint_settings.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "platform/gfx/device_context.h"
#include "util/core/zu_profile.h"

namespace paint_testing {

// A layer titled `title` added to the project (which owns it).
inline QemLayer* AddLayer(QemMgr& project, const QString& title, bool visible)
{
    auto* layer = new QemLayer;
    layer->SetTitle(title);
    layer->SetVisible(visible ? 1 : 0);
    project.AddLayer(layer);
    return layer;
}

// A picture's frame from map (x0, y0) to (x1, y1), made at 1:`scale`.
inline void PlacePicture(QemPicture& p, double x0, double y0, double x1, double y1, double scale = 25000)
{
    CoordInfoRecord r;
    r.Type = 1;
    r.RectQP[0] = {x0, y0};
    r.RectQP[1] = {x0, y1};
    r.RectQP[2] = {x1, y1};
    r.RectQP[3] = {x1, y0};
    r.RectScaleDenomi = scale;
    p.SetCoordRecord(r);
    p.Recalc();
}

// Puts the layer in plane rectangular zone `zone` (JGD2000); its record.
inline CoordInfoRecord SetPlaneZone(QemLayer& layer, int zone)
{
    CoordInfoRecord rec = layer.Rec();
    rec.Type = 1;
    rec.RectKei = zone;
    rec.JGD = 1;
    layer.SetRecord(rec);
    layer.Recalc();
    return rec;
}

// A COLORREF as the image's pixel value.
inline QRgb Rgb(COLORREF c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The pixels of the box (edges included) whose channels differ from c by
// less than `tolerance` in sum: smoothed text and edges count.
inline int CountNear(const QImage& image, QRgb c, int x0, int y0, int x1, int y1, int tolerance = 90)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(c)) + std::abs(qGreen(p) - qGreen(c)) +
                     std::abs(qBlue(p) - qBlue(c)) <
                 tolerance;
        }
    return n;
}

// The renderer's settings read from a file of the test's own, so no test
// sees another's keys.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ZuProfile::SetFileName(dir_.path() + QStringLiteral("/kiv2.ini"));
        PaintSettings::Forget();
    }
    void TearDown() override
    {
        PaintSettings::Forget();
        ZuProfile::SetFileName();
    }

    QTemporaryDir dir_;
};

// A project and a white width x height image; painters are bound over the
// whole image, one map unit to the pixel, map y upwards.
class PaintTest : public SettingsTest {
protected:
    explicit PaintTest(int width = 200, int height = 100) : width_(width), height_(height) {}
    void SetUp() override
    {
        SettingsTest::SetUp();
        image_ = QImage(width_, height_, QImage::Format_RGB32);
        image_.fill(Qt::white);
        dc_ = CDC::FromImage(&image_);
    }
    void TearDown() override
    {
        dc_.reset();
        SettingsTest::TearDown();
    }
    // The view centred on map point (cx, cy), at 96 dpi and 1:25,000.
    void BeginPaint(QemPaint& paint, double cx, double cy)
    {
        ZuRotRect view;
        view.Set(cx, cy, width_, height_);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(nullptr, dc_.get(), &project_, &view, &device, &device, 0, 96, 25000);
    }
    // The same centred on (0, 0) and turned by `angle` (radians), with the
    // transform built: unturned, map (x, y) lands on device
    // (x + width / 2, height / 2 - y). The graphics object may be null.
    void BindCentred(QemPaint& paint, double angle = 0, ZuGdi* gdi = nullptr)
    {
        ZuRotRect view;
        view.Set(0, 0, width_, height_);
        const FRect device(0, 0, width_, height_);
        paint.BeginPaint(gdi, dc_.get(), &project_, &view, &device, &device, angle, 96, 25000);
        paint.SetupCurLayerTransform();
    }
    // A visible layer titled `title`, made the project's current layer.
    QemLayer* AddCurrentLayer(const QString& title)
    {
        QemLayer* layer = AddLayer(project_, title, true);
        project_.SetCurLayer(layer->GetId(), 0);
        return layer;
    }

    int width_, height_;
    QemMgr project_{1};
    QImage image_;
    std::unique_ptr<CDC> dc_;
};

}  // namespace paint_testing
