#!/usr/bin/python3
"""Writes the tide tables of the sample data set (SAMPLE DATA, NOT FOR NAVIGATION).

    make_tide_tables.py <data folder> <year> [<year> ...]

For each year: <data folder>/shiomi/<year>/ with the station lists
point_tbl.txt (tide stations) and Ctiten.txt (tidal-stream stations) and, per
station, the day tables 潮位/<name>, 潮流/<name>, 日出没/<name> and
月出没/<name>, laid out as the program reads them (one little-endian record a
day, 365 or 366 of them).

Heights and streams are a harmonic prediction from the four principal
constituents (M2, S2, K1, O1) with their nodal corrections; the constants are
in tide_stations.tsv beside this script. The sun and moon times, the moon's
age and the tide name come from PyEphem. Times are Japan Standard Time
(UTC+9, no daylight saving). Each file is replaced in one step, so a reader
never sees half of one; files of the folder that this script does not write
stay as they are.

Needs python3-numpy and python3-ephem (Debian).
"""

import datetime
import math
import os
import struct
import sys
import tempfile

import ephem
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
JST = datetime.timedelta(hours=9)
J2000 = datetime.datetime(2000, 1, 1, 12, 0, 0)

# Equilibrium arguments as multiples of the mean astronomical angles
# (T: hour angle of the mean sun at Greenwich, s: mean longitude of the moon,
# h: of the sun, p: of the lunar perigee) plus a constant, Schureman's
# convention; the species is the multiple of the longitude that turns the
# Greenwich argument into the station's own.
CONSTITUENTS = {
    "M2": ((2, -2, 2, 0), 0.0, 2),
    "S2": ((2, 0, 0, 0), 0.0, 2),
    "K1": ((1, 0, 1, 0), -90.0, 1),
    "O1": ((1, -2, 1, 0), 90.0, 1),
}
ORDER = ("M2", "S2", "K1", "O1")

# The tide names (潮名) by the moon's elongation from the sun at noon, in
# degrees: the usual Japanese division of the lunar month.
TIDE_NAMES = [
    (36, "大潮"), (72, "中潮"), (108, "小潮"), (120, "長潮"), (144, "若潮"), (168, "中潮"),
    (216, "大潮"), (252, "中潮"), (288, "小潮"), (300, "長潮"), (324, "若潮"), (348, "中潮"),
    (360, "大潮"),
]


def angle(text):
    d, m, s = (float(v) for v in text.split("-"))
    return d + m / 60 + s / 3600


def dms(value):
    """Degrees, minutes and whole seconds of an angle."""
    total = int(round(value * 3600))
    return total // 3600, total // 60 % 60, total % 60


def read_stations(path):
    stations = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            v = line.split("\t")
            constants = {}
            for i, name in enumerate(ORDER):
                constants[name] = (float(v[5 + 2 * i]), float(v[6 + 2 * i]))
            stations.append({
                "kind": v[0], "name": v[1], "lat": angle(v[2]), "lon": angle(v[3]),
                "latText": v[2], "lonText": v[3], "z0": float(v[4]),
                "constants": constants, "flood": float(v[13]),
            })
    return stations


def astronomy(days):
    """T, s, h, p, N in degrees at `days` (UTC days since J2000.0)."""
    c = days / 36525.0
    t = 360.0 * np.mod(days, 1.0)  # 180 degrees at 0h UT, the mean sun below Greenwich
    s = 218.3165 + 481267.8813 * c
    h = 280.4661 + 36000.7698 * c
    p = 83.3532 + 4069.0137 * c
    n = 125.0445 - 1934.1363 * c
    return t, s, h, p, n


def nodal(name, n):
    """Schureman's nodal factor f and angle u (degrees) of a constituent."""
    nr = np.radians(n)
    if name in ("M2",):
        return 1.0 - 0.037 * np.cos(nr), -2.1 * np.sin(nr)
    if name == "K1":
        return 1.006 + 0.115 * np.cos(nr) - 0.009 * np.cos(2 * nr), -8.9 * np.sin(nr) + 0.7 * np.sin(2 * nr)
    if name == "O1":
        return 1.009 + 0.187 * np.cos(nr) - 0.015 * np.cos(2 * nr), 10.8 * np.sin(nr) - 1.3 * np.sin(2 * nr)
    return np.ones_like(n), np.zeros_like(n)


def predict(station, days):
    """The prediction at `days` (UTC days since J2000.0): cm above the datum
    for a tide station, knots along the flood direction for a stream."""
    t, s, h, p, n = astronomy(days)
    out = np.full(days.shape, station["z0"], dtype=float)
    for name in ORDER:
        amplitude, kappa = station["constants"][name]
        (a, b, c, d), offset, species = CONSTITUENTS[name]
        v = a * t + b * s + c * h + d * p + offset + species * station["lon"]
        f, u = nodal(name, n)
        out += f * amplitude * np.cos(np.radians(v + u - kappa))
    return out


def days_since_j2000(moment):
    return (moment - J2000).total_seconds() / 86400.0


def jst_midnight(day):
    """UTC moment of 00:00 JST of a date."""
    return datetime.datetime(day.year, day.month, day.day) - JST


def hhmm(moment_utc, day):
    """hh x 100 + mm (JST) of a UTC moment of the day, to the nearest minute
    (23:59 at the latest: a time rounded past midnight stays in its day)."""
    local = moment_utc + JST + datetime.timedelta(seconds=30)
    if local.date() != day:
        return 2359
    return local.hour * 100 + local.minute


def rise_set(observer, body, day):
    """Rise and set (hh x 100 + mm, JST; 9999 when none that day) of a body."""
    start = jst_midnight(day)
    end = start + datetime.timedelta(days=1)
    out = []
    for event in (observer.next_rising, observer.next_setting):
        observer.date = ephem.Date(start)
        moment = event(body).datetime()
        out.append(hhmm(moment, day) if moment < end else 9999)
    return out


def observer_at(station):
    o = ephem.Observer()
    o.lat = str(station["lat"])
    o.lon = str(station["lon"])
    o.elevation = 0
    # The standard rise and set: the upper limb on a sea horizon with the
    # mean refraction of 34', as almanacs give them.
    o.pressure = 0
    o.horizon = "-0:34"
    return o


def moon_facts(day):
    """Moon age in tenths of a day and the tide name at noon JST."""
    noon = ephem.Date(jst_midnight(day) + datetime.timedelta(hours=12))
    age = noon - ephem.previous_new_moon(noon)
    moon, sun = ephem.Moon(noon), ephem.Sun(noon)
    elongation = math.degrees(ephem.Ecliptic(moon).lon - ephem.Ecliptic(sun).lon) % 360.0
    name = next(text for limit, text in TIDE_NAMES if elongation < limit)
    return int(math.floor(age * 10 + 0.5)), name.encode("cp932")


def year_days(year):
    day = datetime.date(year, 1, 1)
    while day.year == year:
        yield day
        day += datetime.timedelta(days=1)


def day_key(day):
    return day.year * 10000 + day.month * 100 + day.day


def hourly_block(station, day):
    """The values of the hours -2 to 26 of the day."""
    start = days_since_j2000(jst_midnight(day))
    return predict(station, start + np.arange(-2, 27) / 24.0)


def tide_events(station, year):
    """{date: [(hh, mm, cm), ...]} of the year's high and low waters."""
    first = days_since_j2000(jst_midnight(datetime.date(year, 1, 1)))
    count = sum(1 for _ in year_days(year)) * 1440
    minutes = np.arange(-1, count + 1)
    height = predict(station, first + minutes / 1440.0)
    slope = np.sign(np.diff(height))
    turns = np.nonzero(slope[1:] * slope[:-1] < 0)[0] + 1  # index into `height`
    events = {}
    for i in turns:
        minute = int(minutes[i])
        if not 0 <= minute < count:
            continue
        day = datetime.date(year, 1, 1) + datetime.timedelta(days=minute // 1440)
        events.setdefault(day, []).append((minute % 1440 // 60, minute % 60, int(round(height[i]))))
    return events


def encode_event(event):
    hh, mm, cm = event
    return hh * 1000000 + mm * 10000 + (cm if cm >= 0 else cm + 10000)


def write_atomic(path, data):
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    fd, work = tempfile.mkstemp(dir=folder, prefix=".new-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(work, 0o644)
        os.replace(work, path)
    except BaseException:
        if os.path.exists(work):
            os.unlink(work)
        raise


def write_year(folder, year, stations):
    root = os.path.join(folder, "shiomi", "%04d" % year)
    days = list(year_days(year))
    facts = {day: moon_facts(day) for day in days}
    for st in stations:
        if st["kind"] == "tide":
            events = tide_events(st, year)
            tide = bytearray()
            for day in days:
                slots = [encode_event(e) for e in events.get(day, [])[:4]]
                slots += [99000000] * (4 - len(slots))
                hourly = [int(round(v * 100)) for v in hourly_block(st, day)]
                tide += struct.pack("<i4s4i29i", day_key(day), facts[day][1], *slots, *hourly)
            observer = observer_at(st)
            sun, moon = bytearray(), bytearray()
            for day in days:
                rise, set_ = rise_set(observer, ephem.Sun(), day)
                sun += struct.pack("<2i", day_key(day), rise * 10000 + set_)
                rise, set_ = rise_set(observer, ephem.Moon(), day)
                moon += struct.pack("<3i", day_key(day), rise * 10000 + set_, facts[day][0])
            write_atomic(os.path.join(root, "潮位", st["name"]), bytes(tide))
            write_atomic(os.path.join(root, "日出没", st["name"]), bytes(sun))
            write_atomic(os.path.join(root, "月出没", st["name"]), bytes(moon))
        else:
            stream = bytearray()
            for day in days:
                values = []
                for knots in hourly_block(st, day):
                    direction = st["flood"] if knots >= 0 else (st["flood"] + 180) % 360
                    values.append(int(round(direction)) * 100000 + int(round(abs(knots) * 1000)))
                stream += struct.pack("<i4s29i", day_key(day), facts[day][1], *values)
            write_atomic(os.path.join(root, "潮流", st["name"]), bytes(stream))
    # The lists last: a station is listed once its tables are in place.
    tides = "".join("%s,%d-%02d-%02d:%d-%02d-%02d\n" % ((st["name"],) + dms(st["lat"]) + dms(st["lon"]))
                    for st in stations if st["kind"] == "tide")
    streams = "".join("%s %d %d %d %d %d %d\n" % ((st["name"],) + dms(st["lat"]) + dms(st["lon"]))
                      for st in stations if st["kind"] == "stream")
    # The lists in the data maker's code page (CP932, as the tide names),
    # which the program reads first.
    write_atomic(os.path.join(root, "point_tbl.txt"), tides.encode("cp932"))
    write_atomic(os.path.join(root, "Ctiten.txt"), streams.encode("cp932"))


def main(argv):
    if len(argv) < 3:
        sys.stderr.write("usage: make_tide_tables.py <data folder> <year> [<year> ...]\n")
        return 2
    stations = read_stations(os.path.join(HERE, "tide_stations.tsv"))
    for year in argv[2:]:
        write_year(argv[1], int(year), stations)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
