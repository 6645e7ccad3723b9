/*
 * Attribute values go through one helper that finds or creates the field, so a caller can write by
 * name without preparing the database. The level-of-detail code turns pixel counts into scale
 * denominators, taking ground distance over paper width. The overlay rotation leaves degrees for
 * UTM metres and comes back. The functions share no state and can be called in any order.
 */
#include "engine/overlay/kml_import_utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/base/coord_info.h"
#include "engine/base/geodesic.h"
#include "engine/base/qem_base.h"
#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/geo/transverse_mercator.h"

namespace {

// A new field is taken to be the last one, so its index is read from the count after AddField and
// it is named afterwards. A field found by name is returned as it is, whatever its type.
int32_t FieldOf(QemDb& db, const QString& name, int32_t type)
{
    int32_t f = db.FindField(name);
    if (f >= 0) return f;
    db.AddField(type, 0, 1);
    f = db.GetFieldCount() - 1;
    db.SetFieldName(f, &name);
    return f;
}

}  // namespace

int SetTextAttr(QemDb* db, const QString& field, int32_t record, const QString& text)
{
    if (!db) return 0;
    return db->SetValueText(FieldOf(*db, field, kFieldString), record, text, 0);
}

int SetIntAttr(QemDb* db, const QString& field, int32_t record, int32_t value)
{
    if (!db) return 0;
    return db->SetValueInt(FieldOf(*db, field, kFieldInteger), record, value);
}

QString UrlFileTitle(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole text is kept.
    QString title = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = title.indexOf(u'.');
    if (dot > 0) title.truncate(dot);
    return title;
}

int UnitsCode(const QString& units)
{
    if (units.compare(QLatin1String("pixels"), Qt::CaseInsensitive) == 0) return 1;
    if (units.compare(QLatin1String("insetPixels"), Qt::CaseInsensitive) == 0) return 2;
    return 0;
}

int ScaleForPixels(int pixels, double lonSpan, double latitude)
{
    double d = GreatCircleDistance(latitude, 0, latitude, std::min(lonSpan, 90.0));
    if (lonSpan > 90) d *= lonSpan / 90;
    // 256 pixels are 256 / 96 * 25.4 = 67.73 mm. The factor 1000 below brings the metres of `d` to
    // millimetres.
    const double paperMm = pixels / 96.0 * 25.4;
    return static_cast<int>(std::lround(d / paperMm * 1000));
}

int LodToScaleRange(int minLodPixels, int maxLodPixels, const FRect& region, ScaleDispControl& out)
{
    out = ScaleDispControl{};
    const double w = region.x1 - region.x0, h = region.y1 - region.y0;
    if ((minLodPixels <= 0 && maxLodPixels <= 0) || !(w > 0) || !(h > 0)) return 0;
    const double lat = (region.y0 + region.y1) / 2;
    if (minLodPixels > 0) {
        // Fewer pixels mean a smaller scale, so MinDenomi holds the larger number: limits of 256
        // and 1024 pixels give a MaxDenomi a quarter of MinDenomi.
        out.MinDenomi = static_cast<float>(ScaleForPixels(minLodPixels, w, lat));
        out.Ctrl = 1;
    }
    if (maxLodPixels > 0) {
        out.MaxDenomi = static_cast<float>(ScaleForPixels(maxLodPixels, w, lat));
        out.Ctrl = 1;
    }
    return out.Ctrl;
}

bool RotateImageQuad(CoordInfo& frame, double degrees)
{
    if (degrees == 0) return true;
    _FPOINT quad[4];
    if (!frame.GetQuad(quad)) return false;
    TransverseMercator tm;
    double e[4], n[4];
    // The first corner picks the zone and the others reuse it, so all four lie in one plane.
    for (int i = 0; i < 4; ++i)
        if (!tm.LonLatToUtm(quad[i].x, quad[i].y, e[i], n[i], i == 0, true)) return false;
    const double ce = (e[0] + e[1] + e[2] + e[3]) / 4, cn = (n[0] + n[1] + n[2] + n[3]) / 4;
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 4; ++i) {
        const double x = e[i] - ce, y = n[i] - cn;
        // The frame is written only after all four corners convert, so a failure leaves it as it
        // was.
        if (!tm.UtmToLonLat(ce + x * c - y * s, cn + x * s + y * c, quad[i].x, quad[i].y, true)) return false;
    }
    return frame.SetQuad(quad) != 0;
}

void SetDescriptionKey(QemBase& object, const QString& text)
{
    QString kept = text;
    kept.remove(u'「').remove(u'」');
    if (!kept.isEmpty()) object.SetKeyPair(QStringLiteral("Description"), kept);
}
