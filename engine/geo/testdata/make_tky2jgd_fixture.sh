#!/usr/bin/env bash
# Regenerates the reference table of the three-parameter Tokyo <-> JGD2000
# shift from PROJ (cs2cs, proj-bin). The table is committed; the tests read
# it and never run the tool.
set -euo pipefail
cd "$(dirname "$0")"

TOKYO="+proj=longlat +ellps=bessel +towgs84=-146.414,507.337,680.507"
JGD="+proj=longlat +ellps=GRS80 +towgs84=0,0,0"
points=$(awk 'BEGIN { for (lat = 20.5; lat <= 46; lat += 3.7)
                        for (lon = 122.3; lon <= 154; lon += 4.9) printf "%.6f %.6f\n", lon, lat
                      print "119.900000 35.000000"; print "-75.000000 -33.000000"; print "10.000000 80.000000" }')
{
  echo "# dir lon lat lon_out lat_out   (cs2cs Tokyo->JGD2000 fwd, JGD2000->Tokyo rev, height 0 in)"
  echo "$points" | while read -r lon lat; do
    echo "$lon $lat 0" | cs2cs -f %.10f $TOKYO +to $JGD |
      awk -v lon=$lon -v lat=$lat '{ printf "fwd %s %s %s %s\n", lon, lat, $1, $2 }'
    echo "$lon $lat 0" | cs2cs -f %.10f $JGD +to $TOKYO |
      awk -v lon=$lon -v lat=$lat '{ printf "rev %s %s %s %s\n", lon, lat, $1, $2 }'
  done
} > tky2jgd_3param_proj.txt
