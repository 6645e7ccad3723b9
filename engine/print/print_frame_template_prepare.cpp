// Fitting a frame template to one print: the template and its record
// database loaded for the page, then texts, pictures, map views, ticks and
// north marks filled in. The template is loaded afresh for every page, so
// nothing of this reaches its file.
#include <cmath>

#include <QtCore/QFileInfo>

#include "engine/base/qem_document_path.h"
#include "engine/db/qem_db.h"
#include "engine/geo/transverse_mercator.h"
#include "engine/layer/qem_layer.h"
#include "engine/print/degree_ticks.h"
#include "engine/print/frame_text_expander.h"
#include "engine/print/print_frame_template.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_path.h"

namespace {

// Ends in a slash, as a folder for ZuPath::LocateFile; an empty path stays empty instead of
// becoming the working directory.
QString FolderOf(const QString& path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath() + u'/';
}

bool Exists(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

// The file a name stands for, beside `base` (a file whose folder counts).
QString Locate(const QString& name, const QString& base) { return ZuPath::LocateFile(name, FolderOf(base)); }

// An uninstalled source is an empty std::function, and calling that would throw; it yields an
// empty list instead.
std::vector<PrintTemplatePicture*> PicturesOf(QemMgr& templ, const PrintFrameTemplate::Pictures& source)
{
    return source ? source(templ) : std::vector<PrintTemplatePicture*>();
}

}  // namespace

std::unique_ptr<QemMgr> PrintFrameTemplate::LoadProject(const QString& path, const QString& printedPath)
{
    if (path.isEmpty()) return nullptr;
    QString found = Locate(path, printedPath);
    // The printed project's folder wins over the data folders, which are tried in order until one
    // has the file. If none has it, `found` still holds the last path tried, hence the second
    // check after the loop.
    if (!Exists(found))
        for (const QString& folder : QemDocumentPath::DataFolders()) {
            found = ZuPath::LocateFile(path, folder.endsWith(u'/') ? folder : folder + u'/');
            if (Exists(found)) break;
        }
    if (!Exists(found)) return nullptr;
    auto templ = std::make_unique<QemMgr>(1);
    int code = 0;
    if (!templ->Load(found, &code, nullptr)) return nullptr;
    QemLayer* current = templ->GetCurLayer();
    // The margins and the page layout measure against the current layer's paper size, so a
    // template with another kind of frame is refused.
    if (!current || !current->IsPaper()) return nullptr;
    QemMgr::RefreshLinks(templ.get());
    return templ;
}

std::unique_ptr<QemDb> PrintFrameTemplate::LoadRecordDb(const QString& path, int32_t record,
                                                        const QString& templatePath,
                                                        const QString& printedPath)
{
    if (path.isEmpty()) return nullptr;
    auto db = std::make_unique<QemDb>();
    int code = 0;
    bool loaded = false;
    // A copy beside the template is preferred to one beside the printed project. A file that
    // exists but fails to load does not end the search; the second folder is still tried.
    for (const QString& base : {templatePath, printedPath}) {
        const QString found = Locate(path, base);
        if (Exists(found) && db->Load(found, &code, nullptr)) {
            loaded = true;
            break;
        }
    }
    // Records count from 1 and record 0 is a slot of its own, so `record` may equal the count:
    // with two records, 2 is accepted and 3 is refused.
    if (!loaded || record < 0 || record > db->GetCount(0)) return nullptr;
    // Prepare and ApplyRecordPictures read record 0 only, so this copy is what selects the record
    // for the page.
    db->CopyRecord(0, record, 0);
    return db;
}

void PrintFrameTemplate::ViewCorners(QemMgr* printed, const ZuRotRect& view, _FPOINT out[4])
{
    // These corners stand as the result when the view is not turned, or when the printed layer is
    // missing or not in degrees.
    view.GetCorners(out);
    QemLayer* layer = printed ? printed->GetCurLayer() : nullptr;
    if (view.angle == 0 || !layer || !layer->IsDegree()) return;
    // A turned view of a degree frame: turned on the ground, not in degrees.
    const bool grs80 = layer->IsJgd();
    TransverseMercator tm;
    // One zone, taken from the view's centre, serves all the conversions below, so the centre and
    // the corners share one plane even if the view crosses a zone boundary.
    tm.SetZoneFromLon(view.cx);
    ZuRotRect flat = view;
    flat.angle = 0;
    _FPOINT plain[4];
    flat.GetCorners(plain);
    double ce = 0, cn = 0;
    tm.LonLatToUtm(view.cx, view.cy, ce, cn, false, grs80);
    // The angle is in radians, and its sign is reversed for the usual counterclockwise formula, so
    // a positive view angle turns clockwise on the ground. With 0.25, a corner 100 m east of the
    // centre moves to about 96.9 m east and 24.7 m south.
    const double a = -view.angle;
    for (int i = 0; i < 4; ++i) {
        double e = 0, n = 0;
        tm.LonLatToUtm(plain[i].x, plain[i].y, e, n, false, grs80);
        const double x = e - ce, y = n - cn;
        const double rx = x * std::cos(a) - y * std::sin(a), ry = x * std::sin(a) + y * std::cos(a);
        double lon = 0, lat = 0;
        tm.UtmToLonLat(rx + ce, ry + cn, lon, lat, grs80);
        out[i] = _FPOINT(lon, lat, 0);
    }
}

void PrintFrameTemplate::ApplyRecordPictures(QemMgr& templ, QemDb& recordDb)
{
    for (PrintTemplatePicture* picture : PicturesOf(templ, GetPictures())) {
        // A picture is tied to the record by its title: the field of the same name holds the
        // image's file name. Pictures with no such field, or with an empty value, keep their
        // image.
        const int32_t field = recordDb.FindField(picture->GetTitle());
        if (field < 0) continue;
        const QString name = recordDb.GetValueText(field, 0, 1).left(2047);
        if (name.isEmpty()) continue;
        // The record database's folder comes first, then the template's.
        QString file = Locate(name, recordDb.GetPathName());
        if (!Exists(file)) file = Locate(name, templ.GetPathName());
        picture->LoadImageKeepingPlace(file);
    }
}

int PrintFrameTemplate::Prepare(QemMgr* templ, QemMgr* printed, double scale, const ZuRotRect& view,
                                QemDb* recordDb, const QemBase* layout)
{
    if (!templ || !templ->GetCurLayer()) return 0;
    _FPOINT corners[4];
    // Computed once, since every text expansion below uses the same four corners.
    ViewCorners(printed, view, corners);
    const QString title = layout ? layout->GetTitle() : QString();

    // The record's key lists first, so this print's texts see this record.
    if (recordDb && printed) {
        for (int32_t f = 0; f < recordDb->GetFieldCount(); ++f) {
            const QString name = recordDb->GetField(f)->GetName();
            // The prefix is 9 characters long, so a field named "@KeyList@港" sets the key "港",
            // while a bare "@KeyList@" has no key name and is skipped. The prefix matches in
            // either case.
            if (name.size() <= 9 || !name.startsWith(QLatin1String("@KeyList@"), Qt::CaseInsensitive))
                continue;
            printed->SetKeyPair(name.mid(9), recordDb->GetValueText(f, 0, 1).left(2047));
        }
    }

    // Texts of every text field of every element database.
    for (int i = 0; i < templ->GetLayerCount(); ++i) {
        QemLayer* layer = templ->GetLayerAt(i);
        if (!layer) continue;
        for (int slot = 0; slot < 4; ++slot) {
            QemDb* db = layer->GetElmDb(QemLayer::DbSlotToElmType(slot));
            if (!db) continue;
            const int32_t records = db->GetCount(0);
            for (int32_t f = 0; f < db->GetFieldCount(); ++f) {
                if (db->GetFieldTypeEx(f, 1, 1) != 0) continue;
                // Starts at 1: record 0 holds no element's text and is left unexpanded.
                for (int32_t r = 1; r <= records; ++r) {
                    const QString text = db->GetValueText(f, r, 1).left(8191);
                    const QString filled =
                        FrameTextExpander::Expand(templ, text, printed, scale, corners, recordDb, &title);
                    // Written back only when expansion changed something. The comparison is with
                    // the text cut to 8191 characters, so a longer text without keywords keeps its
                    // full length.
                    if (filled != text) db->SetValueText(f, r, filled);
                }
            }
        }
    }

    // Runs before the "@PicPath@" pairs, so where both name an image for one picture, an existing
    // file from the printed project's key pair replaces the record's.
    if (recordDb) ApplyRecordPictures(*templ, *recordDb);
    const std::vector<PrintTemplatePicture*> pictures = PicturesOf(*templ, GetPictures());
    if (printed) {
        for (PrintTemplatePicture* picture : pictures) {
            const QString name = printed->GetKeyPair(QStringLiteral("@PicPath@") + picture->GetTitle());
            if (name.isEmpty()) continue;
            QString file = Locate(name, printed->GetPathName());
            if (!Exists(file)) file = Locate(name, templ->GetPathName());
            // When neither folder has the file, the picture keeps the image it has.
            if (Exists(file)) picture->LoadImageKeepingPlace(file);
        }
    }
    for (PrintTemplatePicture* picture : pictures) {
        if (picture->GetPictureType() != PrintTemplatePicture::kMapView) continue;
        const QString t = picture->GetTitle();
        // The two markers cannot be confused: "@VIEWAREAEX@" does not contain "@VIEWAREA@",
        // because E follows VIEWAREA there instead of the closing @.
        const qsizetype area = t.indexOf(QLatin1String("@VIEWAREA@"));
        if (area >= 0) {
            bool ok = false;
            double factor = t.mid(area + 10).toDouble(&ok);
            if (!ok) {
                // The number at the start of what follows, if any.
                QString digits;
                for (QChar c : t.mid(area + 10)) {
                    if (!(c.isDigit() || c == u'.')) break;
                    digits += c;
                }
                factor = digits.toDouble(&ok);
            }
            // A missing number, or one below 1, counts as 1, so this form never shows the map at a
            // larger scale than the print.
            if (!ok || factor < 1) factor = 1;
            picture->SetViewSource(printed ? printed->GetTitle() : QString());
            picture->SetViewMode(1);
            picture->SetViewScale(scale * factor);
            continue;
        }
        const qsizetype ex = t.indexOf(QLatin1String("@VIEWAREAEX@"));
        if (ex < 0) continue;
        // The form is "@VIEWAREAEX@name@factor@", with a 12-character marker. "@VIEWAREAEX@Src@2@"
        // gives the name "Src" and the tail "2@".
        const QString rest = t.mid(ex + 12);
        const qsizetype at = rest.indexOf(u'@');
        if (at <= 0) continue;
        const QString name = rest.left(at), tail = rest.mid(at + 1);
        // The search starts at 1, so the tail needs at least one character before its closing @.
        // "@VIEWAREAEX@Src@" leaves an empty tail, and the picture is left alone.
        if (tail.indexOf(u'@', 1) < 1) continue;
        const double factor = tail.left(tail.indexOf(u'@')).toDouble();
        // Only the size is scaled; centre and angle stay those of the printed view. A 500 by 400
        // view with factor 2 becomes 1000 by 800.
        ZuRotRect r = view;
        r.width *= factor;
        r.height *= factor;
        picture->SetViewSource(name);
        picture->SetViewMode(3);
        picture->SetViewRect(r);
    }

    DegreeTicks::Build(*templ, printed, view);
    NorthMarks::Build(*templ, printed);
    return 1;
}
