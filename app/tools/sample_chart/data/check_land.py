#!/usr/bin/python3
"""Checks land polygons written by the sample-chart builder against the
GSHHG source with GEOS (shapely): every polygon valid, and the total area
within 0.1 % of the source's.

  check_land.py <gshhg_land.txt> <built polygons, same text form>

Prints the figures; exits 0 when both hold, 1 otherwise, 2 on bad input.
"""
import math
import sys

from shapely.geometry import Polygon
from shapely.validation import explain_validity


def read(path):
    polygons, rings = [], None
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith(">"):
            kind = line.split()[1]
            if kind == "P":
                rings = [[]]
                polygons.append(rings)
            else:
                rings.append([])
            continue
        x, y = line.split()[:2]
        rings[-1].append((float(x), float(y)))
    return [Polygon(r[0], r[1:]) for r in polygons]


def km2(polygon):
    # Equal-area enough for a figure: degrees scaled at the polygon's latitude.
    lat = math.radians(polygon.centroid.y)
    return polygon.area * 111.32 * 111.32 * math.cos(lat)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    source, built = read(sys.argv[1]), read(sys.argv[2])
    invalid = [(i, explain_validity(p)) for i, p in enumerate(built, 1) if not p.is_valid]
    a_source = sum(p.area for p in source)
    a_built = sum(p.area for p in built)
    ratio = abs(a_built - a_source) / a_source
    print(f"polygons: source {len(source)}, built {len(built)}, invalid {len(invalid)}")
    for i, why in invalid[:10]:
        print(f"  polygon {i}: {why}")
    print(f"area: source {sum(km2(p) for p in source):.3f} km2, built {sum(km2(p) for p in built):.3f} km2, "
          f"difference {ratio * 100:.6f} %")
    return 0 if not invalid and len(built) == len(source) and ratio <= 0.001 else 1


if __name__ == "__main__":
    sys.exit(main())
