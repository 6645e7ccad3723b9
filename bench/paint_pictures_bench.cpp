// The picture pass over 20 image pictures (2048 x 1536 each, drawn at
// 320 x 240 through their reduced copies) and 2 background-project insets
// (400 x 300, each showing two such pictures) in a 1920 x 1080 view,
// against QPainter::drawImage of the same reduced images into the same
// rectangles in the same run (the insets through an off-screen image of
// their size, as the painter does).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "bench/gui_bench.h"
#include "engine/layer/qem_layer.h"
#include "engine/paint/qem_paint.h"
#include "engine/project/qem_mgr.h"
#include "engine/project/qem_picture.h"
#include "engine/raster/qem_image.h"
#include "engine/raster/raster_services.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/dib_image.h"
#include "util/gfx/zu_dib.h"

namespace {

// Times one picture layout through two drawing paths. The Scene constructor writes test bitmaps to
// a temporary folder, adds them to a project as pictures, and records the smaller images and
// device rectangles that the Qt benchmark needs. BM_PicturePass draws from the project and
// BM_QPainterDrawImage from those lists, with the contents of the insets written out by hand in
// both places, so a change there has to be made twice. One map unit is one device pixel, with the
// map origin at the middle of the view and map y pointing up.
constexpr int kDevW = 1920, kDevH = 1080;
constexpr int kImgW = 2048, kImgH = 1536;

// Puts a picture on an upright map rectangle. The corners run bottom left, top left, top right,
// bottom right, as map y grows up. Recalc() comes after SetCoordRecord(), when the new corners are
// in place.
void Place(QemPicture& p, double x0, double y0, double x1, double y1)
{
    CoordInfoRecord r;
    r.Type = 1;
    r.RectQP[0] = {x0, y0};
    r.RectQP[1] = {x0, y1};
    r.RectQP[2] = {x1, y1};
    r.RectQP[3] = {x1, y0};
    r.RectScaleDenomi = 25000;
    p.SetCoordRecord(r);
    p.Recalc();
}

QemMgr* NewProject()
{
    auto* project = new QemMgr(1);
    auto* layer = new QemLayer;
    layer->SetVisible(1);
    project->AddLayer(layer);
    project->SetCurLayer(layer->GetId(), 0);
    return project;
}

struct Scene {
    // Declared first and so destroyed last: the folder with the bitmaps outlasts the project whose
    // pictures name them.
    QTemporaryDir dir;
    std::unique_ptr<QemMgr> project{NewProject()};
    std::vector<QString> files;
    std::vector<QImage> reduced;  // what Qt draws
    std::vector<QRectF> rects;    // device rectangles of the 20 pictures
    QRectF insets[2];

    // An image picture of file i on the map rectangle.
    QemPicture* AddImage(QemMgr& into, int i, double x0, double y0, double x1, double y1)
    {
        auto* p = new QemPicture;
        p->Type = QemPicture::kImage;
        // Passes the address of a vector element. The loop that fills files has ended before the
        // first call, so no growth moves the strings while pictures are being added.
        p->SetPathName(&files[size_t(i)]);
        Place(*p, x0, y0, x1, y1);
        into.AddPicture(p);
        return p;
    }

    Scene()
    {
        InstallEngineRasterServices();
        QemSubImages::SetCacheFolderOverride(dir.path());
        for (int i = 0; i < 20; ++i) {
            QemImage image;
            image.Create(kImgW, kImgH, 24, 0, nullptr, 0);
            BITMAPINFOHEADER* dib = image.GetDib();
            // The blue byte shifts by 10 per image and wraps at 256; the largest shift is 190, so
            // no two of the 20 images are alike.
            for (int y = 0; y < kImgH; ++y) {
                uint8_t* row = ZuDib::Bits(dib) + int64_t(ZuDib::RowBytes(dib)) * y;
                for (int x = 0; x < kImgW; ++x)
                    row[3 * x] = uint8_t(x + i * 10), row[3 * x + 1] = uint8_t(y),
                            row[3 * x + 2] = uint8_t(x ^ y);
            }
            files.push_back(dir.filePath(QStringLiteral("p%1.bmp").arg(i)));
            int code = 0;
            image.Save(files.back(), &code, nullptr);
            ZuDibPtr small = QemPicture::ReduceDibSmooth(dib, 4);
            reduced.push_back(PackedDibToImage(small.get(), qsizetype(ZuDib::TotalBytes(small.get()))));
        }
        // A 5 x 4 grid of 320 x 240 on the left of the view (map y up).
        for (int i = 0; i < 20; ++i) {
            // Picture 7 is column 2, row 1: x0 = -940 + 660 = -280 and y1 = 520 - 250 = 270, so
            // its device rectangle starts at (680, 270).
            const double x0 = -940 + (i % 5) * 330, y1 = 520 - (i / 5) * 250;
            AddImage(*project, i, x0, y1 - 240, x0 + 320, y1);
            rects.emplace_back(x0 + kDevW / 2, kDevH / 2 - y1, 320, 240);
        }
        for (int k = 0; k < 2; ++k) {
            QemMgr* inner = NewProject();
            // The inner view is 400 x 300 about the origin, so the two pictures fill its lower
            // left and upper right quarters. BM_QPainterDrawImage repeats this as (0, 150) and
            // (200, 0).
            AddImage(*inner, 2 * k, -200, -150, 0, 0);
            AddImage(*inner, 2 * k + 1, 0, 0, 200, 150);
            auto* p = new QemPicture;
            p->SetBkProject(inner, QemPicture::kAttach);
            p->Type = QemPicture::kProject;
            const double x0 = 560, y1 = 520 - k * 320;
            Place(*p, x0, y1 - 300, x0 + 400, y1);
            p->ViewRect.Set(0, 0, 400, 300);
            project->AddPicture(p);
            insets[k] = QRectF(x0 + kDevW / 2, kDevH / 2 - y1, 400, 300);
        }
    }
};

Scene& Data() { return GuiBenchScene<Scene>("paint_pictures_bench"); }

void BM_PicturePass(benchmark::State& state)
{
    Scene& s = Data();
    QImage target(kDevW, kDevH, QImage::Format_RGB32);
    std::unique_ptr<CDC> dc = CDC::FromImage(&target);
    for (auto _ : state) {
        target.fill(Qt::white);
        // Set up anew in each iteration, so the setup is part of the measured time, as the
        // QPainter construction is in the other benchmark.
        QemPaint paint;
        ZuRotRect view;
        view.Set(0, 0, kDevW, kDevH);
        const FRect device(0, 0, kDevW, kDevH);
        paint.BeginPaint(nullptr, dc.get(), s.project.get(), &view, &device, &device, 0, 96, 25000);
        paint.SetupCurLayerTransform();
        paint.DrawPicturePass(0);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PicturePass)->Unit(benchmark::kMillisecond);

void BM_QPainterDrawImage(benchmark::State& state)
{
    Scene& s = Data();
    QImage target(kDevW, kDevH, QImage::Format_RGB32);
    for (auto _ : state) {
        target.fill(Qt::white);
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (size_t i = 0; i < s.rects.size(); ++i) p.drawImage(s.rects[i], s.reduced[i]);
        for (int k = 0; k < 2; ++k) {
            QImage inset(400, 300, QImage::Format_RGB32);
            inset.fill(Qt::white);
            {
                // The inner scope ends q before p reads the inset.
                QPainter q(&inset);
                q.setRenderHint(QPainter::SmoothPixmapTransform);
                q.drawImage(QRectF(0, 150, 200, 150), s.reduced[size_t(2 * k)]);
                q.drawImage(QRectF(200, 0, 200, 150), s.reduced[size_t(2 * k + 1)]);
            }
            p.drawImage(s.insets[k], inset);
        }
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_QPainterDrawImage)->Unit(benchmark::kMillisecond);

}  // namespace
