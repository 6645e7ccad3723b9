#!/usr/bin/env bash
# Regenerates the GPS day log of the replay and import tests with gpsbabel:
# a half-hour track in the Uraga Channel written as GPX, turned into NMEA
# sentences (RMC, GGA, GSA every 10 s), and the positions gpsbabel itself
# reads back from those sentences (unicsv), which the tests compare against.
# Both files are committed; the tests never run the tool.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/track.gpx" <<'PY'
import datetime, math, sys
t0 = datetime.datetime(2026, 7, 14, 1, 0, 0)
lat, lon = 35.15, 139.78
with open(sys.argv[1], "w") as f:
    f.write('<?xml version="1.0"?>\n<gpx version="1.1" creator="fixture" '
            'xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>\n')
    for i in range(180):
        course = math.radians(20 + 40 * math.sin(i / 30.0))
        step = 6 * 1852 / 3600 * 10  # metres in 10 s at 6 kn
        lat += step * math.cos(course) / 111000
        lon += step * math.sin(course) / (111000 * math.cos(math.radians(lat)))
        t = (t0 + datetime.timedelta(seconds=10 * i)).isoformat()
        f.write(f'<trkpt lat="{lat:.6f}" lon="{lon:.6f}"><ele>2.0</ele><time>{t}Z</time>'
                '<fix>3d</fix><sat>8</sat></trkpt>\n')
    f.write('</trkseg></trk></gpx>\n')
PY
gpsbabel -i gpx -f "$work/track.gpx" -o nmea -F gps_day.log
gpsbabel -t -i nmea -f gps_day.log -o unicsv,utc=0 -F gps_day_gpsbabel.csv
