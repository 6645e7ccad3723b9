#pragma once
// The magnetic declination of Japanese waters on a 1-degree grid, read from
// the program's text resource "WMM_DCL" (latitude, longitude, declination
// per line; lines without two non-zero coordinates are skipped).

#include <QtCore/QByteArray>
#include <vector>

#include "util/core/zu_types.h"

class DeclinationGrid {
public:
    // Fills the grid from the built-in resource; the number of points (0
    // when the resource cannot be loaded).
    int Load();
    // The same from the resource's bytes.
    int LoadText(const QByteArray& text);
    // Declination in degrees (east positive) at a longitude/latitude: the
    // bilinear value of the four grid points around it; false (0 in out)
    // outside the grid, where no value is known.
    bool Lookup(double x, double y, double& out) const;
    // 0 where none is known.
    double Lookup(double x, double y) const;

    // x longitude, y latitude, z declination, in the resource's order.
    const std::vector<_FPOINT>& Points() const { return points_; }

private:
    const _FPOINT* Find(double lon, double lat) const;

    std::vector<_FPOINT> points_;
    double lonMin_ = 0, lonMax_ = 0, latMin_ = 0, latMax_ = 0;
};
