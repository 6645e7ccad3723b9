#!/usr/bin/env bash
# Regenerates the reference table of the inverse geodesic problem from
# GeographicLib (GeodSolve, geographiclib-tools), exact to a few nanometres.
# The table is committed; the tests read it and never run the tool.
# Rows: ell lat1 lon1 lat2 lon2 azi1 azi2 s12, ell 1 GRS80, 2 WGS 84,
# 3 Bessel 1841.
set -euo pipefail
cd "$(dirname "$0")"

ellipsoid() {
  case $1 in
    1) echo "6378137 1/298.257222101" ;;
    2) echo "6378137 1/298.257223563" ;;
    3) echo "6377397.155 1/299.152813" ;;
  esac
}

# Hand-picked pairs: short and Japanese coastal lines, the equator (shortest
# only up to 180 (1 - f) degrees apart), meridians and poles, exact and nearly
# exact antipodes.
fixed="35.681236 139.767125 34.702485 135.495951
35 139 35 139.001
35 139 35.00000001 139
43.06417 141.34694 26.2125 127.68111
-33.8688 151.2093 51.5074 -0.1278
10 20 -10 25
60 -170 61 175
0 0 0 90
0 0 0 179
0 0 0 179.39
0 0 0 179.5
0 0 0 179.9
0 0 0 180
0 0 0.5 179.5
0 0 -0.1 179.8
0 0 1 180
30 0 -30 180
30 0 -30 179.9
30 0 -29.9 179.8
-41.5 10 41.4 -170.05
89.5 0 -89.5 180
90 0 -90 0
90 0 89 0
-90 30 -89 -150
45 0 45 180
0.0000000001 0 -0.0000000001 180
0 -179.9 0 179.9
35 -180 35 180
20 540 -20 -1"

{
  echo "# ell lat1 lon1 lat2 lon2 azi1 azi2 s12   (GeodSolve -i -p 9)"
  for ell in 1 2 3; do
    # Random pairs over the globe, and random pairs within half a degree
    # of each other's antipode, where Vincenty's iteration fails.
    pairs=$( { echo "$fixed"
               awk -v seed=$ell 'BEGIN { srand(seed)
                 for (i = 0; i < 40; ++i)
                   printf "%.6f %.6f %.6f %.6f\n", 180*rand()-90, 360*rand()-180, 180*rand()-90, 360*rand()-180
                 for (i = 0; i < 60; ++i) {
                   lat = 170*rand()-85; lon = 360*rand()-180
                   printf "%.6f %.6f %.6f %.6f\n", lat, lon, -lat + rand()-0.5, lon + 180 + rand()-0.5 } }'; } )
    echo "$pairs" | GeodSolve -i -e $(ellipsoid $ell) -p 9 |
      paste -d' ' <(echo "$pairs") - |
      awk -v ell=$ell '{ printf "%d %s %s %s %s %s %s %s\n", ell, $1, $2, $3, $4, $5, $6, $7 }'
  done
} > geodesic_geodsolve.txt
