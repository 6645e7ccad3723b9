#pragma once
// A print frame template: a project laid out round a map area (its current
// layer's paper frame is the sheet area the map fills), with frame lines,
// title blocks, texts and pictures that may reach beyond it. Here: how far
// the content reaches beyond each side, and the margins the page leaves
// for it.

#include <functional>
#include <memory>
#include <vector>

#include <QtCore/QString>

#include "engine/base/coord_info.h"
#include "util/core/zu_types.h"

class QemBase;
class QemDb;
class QemMgr;

// What a template's preparation and margins need of one of its pictures.
// The picture class joins the project later and answers through this.
class PrintTemplatePicture {
public:
    static constexpr int kMapView = 201;
    virtual ~PrintTemplatePicture() = default;
    virtual QString GetTitle() const = 0;
    virtual int GetPictureType() const = 0;
    virtual int GetStatus() const = 0;  // 0: not displayed
    // The picture's placement on the sheet.
    virtual CoordInfo GetFrame() const = 0;
    // Loads an image file in place of its image; its place on the sheet stays.
    virtual int LoadImageKeepingPlace(const QString& path) = 0;
    // The view settings of a map-view picture.
    virtual void SetViewSource(const QString& name) = 0;
    virtual void SetViewMode(int mode) = 0;
    virtual void SetViewRect(const ZuRotRect& rect) = 0;
    virtual void SetViewScale(double denominator) = 0;
};

class PrintFrameTemplate {
public:
    // The pictures of a template; until the picture library installs this,
    // a template has none.
    using Pictures = std::function<std::vector<PrintTemplatePicture*>(QemMgr& templ)>;
    static void SetPictures(Pictures pictures);
    static const Pictures& GetPictures();

    // The template file found beside the printed project or in the data
    // folders, loaded; null unless its current layer has a paper frame.
    static std::unique_ptr<QemMgr> LoadProject(const QString& path, const QString& printedPath);
    // The record database with the record copied onto record 0; null when
    // it cannot be loaded or the record lies outside it.
    static std::unique_ptr<QemDb> LoadRecordDb(const QString& path, int32_t record,
                                               const QString& templatePath, const QString& printedPath);
    // Fits the template to this print: key lists into the printed project,
    // texts, record and path pictures, map views, degree ticks and north
    // marks. 0 without a template or its current layer.
    static int Prepare(QemMgr* templ, QemMgr* printed, double scale, const ZuRotRect& view, QemDb* recordDb,
                       const QemBase* layout);
    static void ApplyRecordPictures(QemMgr& templ, QemDb& recordDb);
    // The view's corners for the keywords (bottom-left, top-left, top-right,
    // bottom-right), on the ground for a turned view of a degree frame.
    static void ViewCorners(QemMgr* printed, const ZuRotRect& view, _FPOINT out[4]);

    // The content in paper millimetres: 1, or 0 with a zero rectangle when
    // the template has none.
    static int GetContentExtent(QemMgr& templ, FRect& out);
    // The margins beyond the map area's x0, y0, x1 and y1 sides (as an
    // FRect's four members), bounded by the template's margin key pairs:
    // 0 (all 0) without content, 2 when "MarginFIX" is set, else 1.
    static int GetMargins(QemMgr& templ, FRect& out);
};
