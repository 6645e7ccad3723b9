#!/usr/bin/python3
"""Extracts the land of Tokyo Bay, the Uraga Channel and Sagami Bay from
GSHHG (full resolution) once, into gshhg_land.txt beside this script.

Needs GMT with its GSHHG files (Debian: gmt gmt-gshhg-full) and shapely
(python3-shapely); the committed output lets a machine without GMT build
the sample chart.

GMT hands the shoreline out cut at the edges of its storage bins. The
pieces are joined, closed along the frame of the area, and every face of
the result is asked of GMT (gmtselect against the same shoreline) whether
it is land or water; land faces are written as rings: the outer ring
first, then its holes (lakes), each vertex as GSHHG gave it.
"""
import subprocess
import sys
import tempfile
from pathlib import Path

from shapely.geometry import LineString, Polygon, box
from shapely.ops import polygonize, unary_union

WEST, EAST, SOUTH, NORTH = 138.9, 140.3, 34.85, 35.75
REGION = f"-R{WEST}/{EAST}/{SOUTH}/{NORTH}"


def gmt(*args, stdin=None):
    # GMT leaves a history file in its working folder: keep it out of the tree.
    with tempfile.TemporaryDirectory() as work:
        return subprocess.run(["gmt", *args], input=stdin, capture_output=True, text=True, check=True,
                              cwd=work).stdout


def read_segments(text):
    segments, current = [], []
    for line in text.splitlines():
        if line.startswith(">"):
            if len(current) >= 2:
                segments.append(current)
            current = []
        elif line.strip():
            x, y = line.split()[:2]
            current.append((float(x), float(y)))
    if len(current) >= 2:
        segments.append(current)
    return segments


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("gshhg_land.txt")
    version = gmt("--version").strip()
    shore = read_segments(gmt("coast", REGION, "-Df", "-W", "-M"))
    frame = box(WEST, SOUTH, EAST, NORTH)
    noded = unary_union([LineString(s) for s in shore] + [frame.exterior])
    faces = [f for f in polygonize(noded) if f.area > 0]
    # One inside point per face, classified by GMT: dry (land) is kept.
    probes = "".join(f"{p.x:.12f} {p.y:.12f} {i}\n" for i, p in
                     enumerate(f.representative_point() for f in faces))
    kept = gmt("select", REGION, "-Df", "-Ns/k", "-fg", stdin=probes)
    land_ids = sorted({int(line.split()[2]) for line in kept.splitlines() if line.strip()})
    land = [faces[i] for i in land_ids]
    lines = [
        "# Land of Tokyo Bay, the Uraga Channel and Sagami Bay from GSHHG (full resolution).",
        "# SAMPLE DATA, NOT FOR NAVIGATION.",
        f"# Source: GSHHG {gshhg_version()} through GMT {version}; area {REGION[2:]} (lon/lat, WGS 84).",
        "# GSHHG: Wessel, P., and W. H. F. Smith (1996), J. Geophys. Res., 101(B4), 8741-8743; LGPL-3.0.",
        "# Made by extract_gshhg.py: shoreline of `gmt coast -Df -W -M`, closed along the area's frame.",
        "# Format: '> P n' starts land polygon n (its outer ring), '> H n' a hole (lake) of it;",
        "# then one 'longitude latitude' a line, the ring closed (last vertex = first).",
    ]
    for n, polygon in enumerate(sorted(land, key=lambda p: -p.area), start=1):
        polygon = Polygon(polygon.exterior.coords, [h.coords for h in polygon.interiors])
        lines.append(f"> P {n}")
        lines += [f"{x:.10f} {y:.10f}" for x, y in polygon.exterior.coords]
        for hole in polygon.interiors:
            lines.append(f"> H {n}")
            lines += [f"{x:.10f} {y:.10f}" for x, y in hole.coords]
    out.write_text("\n".join(lines) + "\n")
    print(f"{out}: {len(land)} land polygons of {len(faces)} faces")


def gshhg_version():
    return dpkg_version("gmt-gshhg-full")


def dpkg_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True)
    return result.stdout.strip() or "(version unknown)"


if __name__ == "__main__":
    main()
