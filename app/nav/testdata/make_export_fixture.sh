#!/bin/sh
# gpsd's own reading of the AIS fixture in raw units (gpsdecode -u: speed in
# tenths of a knot, course in tenths of a degree, positions in 1/10,000
# minute), the judge of the administrator's AIS text export.
# Package: gpsd-clients. The file is committed; the tests never run it.
set -e
cd "$(dirname "$0")/sentences"
gpsdecode -u -j < ais.nmea > ais_gpsdecode_u.json
