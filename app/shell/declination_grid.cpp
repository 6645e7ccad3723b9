/*
 * Reads declination points from text and interpolates between them on a 1-degree grid. Loading
 * fills the point list and its bounds together; a lookup first tests the bounds, then finds the
 * cell's corners in the list and weights them by nearness. An unknown value is reported as false,
 * apart from the short Lookup, which turns it into 0.
 */
#include "app/shell/declination_grid.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <algorithm>
#include <cmath>

#include "util/core/zu_file.h"
#include "util/ui/zu_res_modules.h"

int DeclinationGrid::Load()
{
    // The grid's resource file lives in this static library: keep it linked.
    Q_INIT_RESOURCE(declination);
    auto file = ZuResModules::Instance().LoadResourceFile(QStringLiteral("WMM_DCL"), QStringLiteral("TEXT"));
    if (!file) return 0;
    return LoadText(
        QByteArray(reinterpret_cast<const char*>(file->GetBuffer()), qsizetype(file->GetLength())));
}

int DeclinationGrid::LoadText(const QByteArray& text)
{
    static const QRegularExpression separators(QStringLiteral("[ \\t\\r\\n]+"));
    for (const QByteArray& raw : text.split('\n')) {
        // Lines of at most 1024 characters, as the text reader gives them.
        const QString line = QString::fromUtf8(raw.left(1024));
        const QStringList tokens = line.split(separators, Qt::SkipEmptyParts);
        if (tokens.size() < 3) continue;
        const double y = tokens[0].toDouble(), x = tokens[1].toDouble();
        // Words convert to 0, so this also drops headings: "# Latitude 34 to 36" has enough tokens
        // but gives 0 for both coordinates.
        if (x == 0 || y == 0 || !std::isfinite(x) || !std::isfinite(y)) continue;
        const double z = tokens[2].toDouble();
        points_.emplace_back(x, y, std::isfinite(z) ? z : 0);
        // The first point sets the bounds; starting from their initial 0 would stretch the grid to
        // the origin.
        if (points_.size() == 1) {
            lonMin_ = lonMax_ = x;
            latMin_ = latMax_ = y;
        } else {
            lonMin_ = std::min(lonMin_, x), lonMax_ = std::max(lonMax_, x);
            latMin_ = std::min(latMin_, y), latMax_ = std::max(latMax_, y);
        }
    }
    return int(points_.size());
}

const _FPOINT* DeclinationGrid::Find(double lon, double lat) const
{
    // The tolerance absorbs rounding in the computed corners. Of duplicate points the first is
    // used.
    for (const _FPOINT& p : points_)
        if (std::fabs(p.x - lon) < 1e-9 && std::fabs(p.y - lat) < 1e-9) return &p;
    return nullptr;
}

bool DeclinationGrid::Lookup(double x, double y, double& out) const
{
    out = 0;
    // Written as a negated inside test so that NaN coordinates are refused too.
    if (points_.empty() ||
        !(x >= lonMin_ - 1e-10 && x <= lonMax_ + 1e-10 && y >= latMin_ - 1e-10 && y <= latMax_ + 1e-10))
        return false;
    // The cell's lower corner; on the grid's last line the cell below it.
    const double x0 = std::min(std::floor(x + 1e-10), std::max(lonMax_ - 1, lonMin_));
    const double y0 = std::min(std::floor(y + 1e-10), std::max(latMax_ - 1, latMin_));
    // With longitudes 134 to 136, x = 136 gives x0 = 135 and fx = 1, so all the weight falls on
    // column 136. The clamp covers the small slack allowed at the bounds.
    const double fx = std::clamp(x - x0, 0.0, 1.0), fy = std::clamp(y - y0, 0.0, 1.0);
    double sum = 0, weights = 0;
    for (int j = 0; j <= 1; ++j) {
        for (int i = 0; i <= 1; ++i) {
            const double w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
            // Corners without weight are not looked up, so a position on a grid line is unaffected
            // by a hole beside that line.
            if (w <= 0) continue;
            const _FPOINT* p = Find(x0 + i, y0 + j);
            // A hole in the grid: no value is known there.
            if (!p) return false;
            sum += w * p->z;
            weights += w;
        }
    }
    if (!(weights > 0)) return false;
    out = sum / weights;
    return true;
}

double DeclinationGrid::Lookup(double x, double y) const
{
    double out = 0;
    return Lookup(x, y, out) ? out : 0;
}
