#!/usr/bin/env bash
# Regenerates the NMEA a receiver sends in the receiver-search tests: a
# short track in the Uraga Channel written as sentences by gpsbabel.
# Package: gpsbabel. The file is committed; the tests never run the tool.
set -euo pipefail
cd "$(dirname "$0")/receiver"
gpsbabel -i gpx -f track.gpx -o nmea -F receiver.nmea
