#!/usr/bin/env bash
# Regenerates the NMEA log the location-service tests play and the fixes
# gpsbabel reads back from it: a short track off Kannonzaki, one point a
# second, as RMC sentences (a report without altitude). Package: gpsbabel.
# The files are committed; the tests never run the tool.
set -euo pipefail
cd "$(dirname "$0")/location"
gpsbabel -i gpx -f track.gpx -o nmea,gpgsa=0,gpgga=0 -F location.nmea
gpsbabel -t -i nmea -f location.nmea -o unicsv,utc=0 -F location.csv
