#!/usr/bin/env bash
# Regenerates the reference tables of the geodesy tests from independent
# tools: PROJ (cs2cs, proj-bin) and GeographicLib (geographiclib-tools).
# The tables are committed; the tests read them and never run the tools.
set -euo pipefail
cd "$(dirname "$0")"

GRS80="+a=6378137 +rf=298.257222101"
BESSEL="+a=6377397.155 +rf=299.152813"

# --- UTM on GRS80 and Bessel: lon lat zone easting northing -------------
# Points up to 3 degrees either side of the central meridians of a few zones,
# both hemispheres. Southern northings lose PROJ's false northing.
{
  echo "# ell lon lat zone easting northing   (cs2cs +proj=utm, exact tmerc)"
  for ell in grs80 bessel; do
    if [ $ell = grs80 ]; then E="$GRS80"; else E="$BESSEL"; fi
    for zone in 1 31 51 53 54 56 60; do
      cm=$(( 6 * zone - 183 ))
      awk -v cm=$cm 'BEGIN { for (lat = -79; lat <= 84; lat += 11.3)
                                for (d = -2.99; d < 3; d += 1.37) printf "%.6f %.6f\n", cm + d, lat }' |
      while read -r lon lat; do
        if awk -v l="$lat" 'BEGIN { exit !(l < 0) }'; then south="+south"; fn=10000000; else south=""; fn=0; fi
        echo "$lon $lat" | cs2cs -f %.6f +proj=longlat $E +to +proj=utm +zone=$zone $south $E |
          awk -v ell=$ell -v lon=$lon -v lat=$lat -v z=$zone -v fn=$fn \
              '{ printf "%s %s %s %d %.6f %.6f\n", ell, lon, lat, z, $1, $2 - fn }'
      done
    done
  done
} > utm_proj.txt

# --- Plane rectangular systems: ell zone lon lat x y gamma ---------------
# Within about 120 km of each origin. gamma (degrees, clockwise from true
# north to grid north) from GeographicLib's exact TransverseMercatorProj.
origins="33:129.5 33:131 36:132.1666666666667 33:133.5 36:134.3333333333333 36:136
36:137.1666666666667 36:138.5 36:139.8333333333333 40:140.8333333333333 44:140.25
44:142.25 44:144.25 26:142 26:127.5 26:124 26:131 20:136 26:154"
{
  echo "# ell zone lon lat x y gamma_deg   (cs2cs +proj=tmerc k=0.9999; TransverseMercatorProj)"
  for ell in 0 1; do
    if [ $ell = 0 ]; then E="$BESSEL"; GE="6377397.155 1/299.152813";
    else E="$GRS80"; GE="6378137 1/298.257222101"; fi
    zone=0
    for o in $origins; do
      zone=$((zone + 1))
      lat0=${o%%:*}; lon0=${o##*:}
      awk -v a=$lat0 -v o=$lon0 'BEGIN { for (dy = -1.0; dy <= 1.01; dy += 0.5)
                                           for (dx = -1.3; dx <= 1.31; dx += 0.65)
                                             printf "%.9f %.9f\n", o + dx, a + dy }' |
      while read -r lon lat; do
        xy=$(echo "$lon $lat" | cs2cs -f %.6f +proj=longlat $E +to +proj=tmerc +lat_0=$lat0 \
               +lon_0=$lon0 +k=0.9999 +x_0=0 +y_0=0 $E)
        g=$(echo "$lat $lon" | TransverseMercatorProj -l $lon0 -k 0.9999 -e $GE -p 9 | awk '{print $3}')
        echo "$xy" | awk -v ell=$ell -v z=$zone -v lon=$lon -v lat=$lat -v g=$g \
          '{ printf "%d %d %s %s %.6f %.6f %s\n", ell, z, lon, lat, $1, $2, g }'
      done
    done
  done
} > plane_rect_proj.txt

# --- The kilometre UTM converter: ell lon lat easting northing gamma -----
# Its ellipsoids are given by semi-axes in km; the references use the same.
{
  echo "# ell lon lat easting northing gamma_deg   (cs2cs +proj=utm +a +b; TransverseMercatorProj)"
  for ell in 0 1; do
    if [ $ell = 0 ]; then A=6377397.155; B=6356078.963; else A=6378137; B=6356752.31; fi
    F=$(awk -v a=$A -v b=$B 'BEGIN { printf "%.17g", (a - b) / a }')
    for cm in 129 135 141 147; do
      zone=$(( (cm + 183) / 6 ))
      awk -v cm=$cm 'BEGIN { for (lat = 20; lat <= 46; lat += 6.5)
                                for (d = -2.9; d < 3; d += 1.45) printf "%.6f %.6f\n", cm + d, lat }' |
      while read -r lon lat; do
        en=$(echo "$lon $lat" | cs2cs -f %.6f +proj=longlat +a=$A +b=$B +to +proj=utm +zone=$zone +a=$A +b=$B)
        g=$(echo "$lat $lon" | TransverseMercatorProj -l $cm -k 0.9996 -e $A $F -p 9 | awk '{print $3}')
        echo "$en" | awk -v ell=$ell -v lon=$lon -v lat=$lat -v g=$g \
          '{ printf "%d %s %s %.6f %.6f %s\n", ell, lon, lat, $1, $2, g }'
      done
    done
  done
} > tm_zone_proj.txt

# --- MGRS: lat lon zone easting northing mgrs ----------------------------
# GeographicLib's MGRS (AA scheme) at 1 m, northern hemisphere only.
{
  echo "# lat lon zone easting northing mgrs   (GeoConvert -u / -m -p 0, WGS84)"
  awk 'BEGIN { for (lat = 0.5; lat < 84; lat += 7.3) for (lon = -177.7; lon < 180; lon += 23.9)
                 printf "%.4f %.4f\n", lat, lon }' |
  while read -r lat lon; do
    u=$(echo "$lat $lon" | GeoConvert -u -p 3)
    m=$(echo "$lat $lon" | GeoConvert -m -p 0)
    echo "$u" | awk -v lat=$lat -v lon=$lon -v m=$m '{ printf "%s %s %d %s %s %s\n", lat, lon, $1 + 0, $2, $3, m }'
  done
} > mgrs_geoconvert.txt

# --- Mercator and Lambert: kind lon lat x y ------------------------------
{
  echo "# kind lon lat x y   (cs2cs +proj=merc / +proj=lcc)"
  for p in "-135 -60" "0 0" "139.7 35.7" "180 0" "100 85.0511287798" "-20 70" "45 -45"; do
    echo "$p" | cs2cs -f %.6f +proj=longlat +a=6378137 +b=6378137 +to +proj=merc +a=6378137 +b=6378137 |
      awk -v p="$p" '{ printf "websphere %s %.6f %.6f\n", p, $1, $2 }'
    echo "$p" | cs2cs -f %.6f +proj=longlat +ellps=WGS84 +to +proj=merc +ellps=WGS84 |
      awk -v p="$p" '{ printf "wgs84 %s %.6f %.6f\n", p, $1, $2 }'
  done
  # Lambert 30/40 N about 135 E, origin 35 N, on GRS80 with b 6356752.314.
  for p in "135 35" "130 30" "140 45" "128 25" "145 41" "135 89"; do
    echo "$p" | cs2cs -f %.6f +proj=longlat +a=6378137 +b=6356752.314 +to +proj=lcc +lat_1=30 +lat_2=40 \
      +lat_0=35 +lon_0=135 +a=6378137 +b=6356752.314 | awk -v p="$p" '{ printf "lcc %s %.6f %.6f\n", p, $1, $2 }'
  done
} > merc_lcc_proj.txt
