#!/usr/bin/env bash
# Regenerates the fixtures of the navigation tests with independent tools:
# Python's struct module writes the tide tables byte by byte as the data
# maker lays them out, and PROJ's cs2cs gives the UTM positions of a route
# crossing 138 degrees east, projected in the zone of its first waypoint.
# The files are committed; the tests read them and never run the tools.
set -euo pipefail
cd "$(dirname "$0")"

python3 - <<'PY'
import os, struct

root = "tide/shiomi/2024"
for sub in ("潮位", "潮流", "日出没", "月出没"):
    os.makedirs(os.path.join(root, sub), exist_ok=True)

name = "大潮".encode("cp932")  # two double-byte characters

def tide_record(day):
    # events: 07:12 at -15 cm, 13:40 at 180 cm, then two unused slots.
    events = [7129985, 13400180, 99000000, 99000000]
    hourly = [day * 100 + h for h in range(29)]
    return struct.pack("<i4s4i29i", 20240000 + day, name, *events, *hourly)

def stream_record(day):
    # hour h of the day sits at element h + 2; 270 degrees at 1.25 and 1.24.
    hourly = [27001250 if h == 12 else 27001240 if h == 13 else 9000000 + day * 1000 for h in range(-2, 27)]
    return struct.pack("<i4s29i", 20240000 + day, name, *hourly)

with open(f"{root}/潮位/A", "wb") as f:
    f.write(b"".join(tide_record(d) for d in range(1, 367)))
    f.write(b"\x01" * 70)  # a trailing partial record is ignored
with open(f"{root}/潮位/Short", "wb") as f:
    f.write(b"".join(tide_record(d) for d in range(1, 365)))
with open(f"{root}/潮流/A", "wb") as f:
    f.write(b"".join(stream_record(d) for d in range(1, 367)))
with open(f"{root}/潮流/B", "wb") as f:  # 365 days: 31 December of 2024 is missing
    f.write(b"".join(stream_record(d) for d in range(1, 366)))
with open(f"{root}/日出没/A", "wb") as f:
    f.write(b"".join(struct.pack("<2i", 1, 5121705) for d in range(1, 367)))
with open(f"{root}/月出没/A", "wb") as f:  # day 2 has no moonrise
    f.write(b"".join(struct.pack("<3i", 1, (99591130 if d == 2 else 14300215), 100 + d) for d in range(1, 367)))

with open(f"{root}/Ctiten.txt", "w", encoding="utf-8") as f:
    f.write("A 34 30 0 135 15 30\n")
    f.write("B\t34\t31\t0\t135\t16\t0 extra fields\n")
    f.write("Six 34 30 0 135 15\n")
    f.write("../etc 34 30 0 135 15 30\n")
    f.write("Far 40 0 0 140 0 0\n")
with open(f"{root}/point_tbl.txt", "w", encoding="utf-8") as f:
    f.write("A,34-30-00:135-15-30,more text\n")
    f.write("OnlyName\n")
    f.write("C,34-30-00:135-15\n")
PY

# A route from 137.9 E (zone 53) to 138.3 E (zone 54), all in zone 53.
printf "137.9 35.0\n138.1 35.2\n138.3 35.4\n" |
  cs2cs -f %.4f +proj=longlat +ellps=GRS80 +to +proj=utm +zone=53 +ellps=GRS80 |
  awk 'BEGIN { print "# easting northing (cs2cs +proj=utm +zone=53 +ellps=GRS80)" } { print $1, $2 }' > route_utm_cs2cs.txt
