#!/usr/bin/env bash
# Regenerates the GPS simulator's fixture with GeographicLib's tools: the
# simulator moves its ship in the UTM plane of the zone it is in, so the
# expected end of a run is the start projected with GeoConvert, moved by
# the run's metres along the course on the grid, and projected back; and
# GeodSolve gives the ellipsoidal distance and azimuth between start and
# end, which the grid run approximates (scale factor, convergence).
# Columns: lat lon course knots ticks end_lat end_lon geodesic_m azimuth.
# Package: geographiclib-tools. The file is committed; tests never run the tools.
set -euo pipefail
cd "$(dirname "$0")/sentences"
out=simulator_geoconvert.txt
: > "$out"
while read -r lat lon course knots ticks; do
  read -r zone e n < <(echo "$lat $lon" | GeoConvert -u -p 6 | tr -d 'ns' | awk '{print $1, $2, $3}')
  hemi=$(echo "$lat" | awk '{print ($1 < 0) ? "s" : "n"}')
  read -r e2 n2 < <(awk -v e="$e" -v n="$n" -v c="$course" -v k="$knots" -v t="$ticks" 'BEGIN {
    pi = atan2(0, -1); s = k * 1852 / 3600 * t; th = (90 - c) * pi / 180
    printf "%.6f %.6f\n", e + cos(th) * s, n + sin(th) * s }')
  read -r lat2 lon2 < <(echo "$zone$hemi $e2 $n2" | GeoConvert -p 9)
  read -r azi dist < <(echo "$lat $lon $lat2 $lon2" | GeodSolve -i -p 6 | awk '{print $1, $3}')
  echo "$lat $lon $course $knots $ticks $lat2 $lon2 $dist $azi" >> "$out"
done <<'CASES'
35.5 139.75 45 49.5 60
34.9 139.1 300 49.5 120
-33.25 -70.5 200 49.5 30
CASES
cat "$out"
