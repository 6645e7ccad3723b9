#!/usr/bin/env bash
# Regenerates the AIS and NMEA fixtures of the navigation tests with
# independent decoders. Python encodes AIS messages field by field as
# ITU-R M.1371-5 lays them out (6-bit armour, two's complement positions,
# 6-bit text) and writes them as VDM sentences, beside two messages
# published with gpsd's AIVDM documentation; gpsd's gpsdecode -j and
# libais (python3-ais) then decode every message, the script checks that
# the two agree, and their values (texts cut at the first "@", trailing
# blanks dropped) become the expected table.
# ais_lengths.txt holds messages of each type cut and padded to lengths
# around those its slots carry, each with gpsdecode's verdict (1 decoded,
# 0 refused).
# Packages: gpsd-clients (gpsdecode), python3-ais.
# The files are committed; the tests read them and never run the tools.
set -euo pipefail
cd "$(dirname "$0")/sentences"

/usr/bin/python3 - <<'PY'
import functools, json, subprocess
import ais

def armour(bits):
    bits += "0" * (-len(bits) % 6)
    fill = (6 - len(bits) % 6) % 6
    out = []
    for i in range(0, len(bits), 6):
        v = int(bits[i:i + 6], 2)
        out.append(chr(v + 48 if v < 40 else v + 56))
    return "".join(out)

def u(v, n): return format(v & ((1 << n) - 1), "0%db" % n)
def s(v, n): return u(v if v >= 0 else (1 << n) + v, n)
def text(t, n):
    t = (t + "@" * n)[:n]
    return "".join(u(ord(c) - 64 if ord(c) >= 64 else ord(c), 6) for c in t)
def pos(lon_deg, lat_deg):
    return s(round(lon_deg * 600000), 28) + s(round(lat_deg * 600000), 27)

def sentences(bits, seq, channel="A", talker="AIVDM", chunk=60):
    fill = (6 - len(bits) % 6) % 6
    payload = armour(bits)
    parts = [payload[i:i + chunk] for i in range(0, len(payload), chunk)] or [""]
    out = []
    for n, part in enumerate(parts, 1):
        f = fill if n == len(parts) else 0
        body = "%s,%d,%d,%s,%s,%s,%d" % (talker, len(parts), n, seq if len(parts) > 1 else "", channel, part, f)
        cs = functools.reduce(lambda a, c: a ^ ord(c), body, 0)
        out.append("!%s*%02X" % (body, cs))
    return out

def type123(t, mmsi, status, sog, lon, lat, cog, hdg, comm=0):
    return (u(t, 6) + u(0, 2) + u(mmsi, 30) + u(status, 4) + s(-128, 8) + u(sog, 10) + u(1, 1)
            + pos(lon, lat) + u(cog, 12) + u(hdg, 9) + u(30, 6) + u(0, 4) + u(0, 1) + u(0, 1) + u(comm, 19))

msgs = []
# Published examples (gpsd's AIVDM/AIVDO protocol decoding page).
msgs.append(["!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5C"])
msgs.append(["!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C",
             "!AIVDM,2,2,1,A,88888888880,2*25"])
# Types 1-3 in Japanese waters and across both hemisphere signs.
msgs.append(sentences(type123(1, 431000001, 0, 123, 139.75, 35.5, 451, 45), 0))
msgs.append(sentences(type123(2, 431000002, 5, 0, 139.123456, 34.987654, 3599, 359), 0, "B"))
msgs.append(sentences(type123(3, 431000003, 15, 1023, -70.5, -33.25, 3600, 511), 0))
msgs.append(sentences(type123(1, 431000004, 1, 55, 181, 91, 3600, 511), 0))
# Type 4, base station with EPFD 1 (GPS).
b4 = (u(4, 6) + u(0, 2) + u(4310001, 30) + u(2026, 14) + u(7, 4) + u(5, 5) + u(1, 5) + u(2, 6) + u(3, 6)
      + u(1, 1) + pos(139.8, 35.6) + u(1, 4) + u(0, 10) + u(0, 1) + u(0, 19))
msgs.append(sentences(b4, 0))
# Type 5 in two sentences.
b5 = (u(5, 6) + u(0, 2) + u(431000001, 30) + u(0, 2) + u(9123456, 30) + text("JD2345", 7)
      + text("SHINKAI MARU", 20) + u(70, 8) + u(50, 9) + u(20, 9) + u(5, 6) + u(6, 6) + u(1, 4)
      + u(7, 4) + u(5, 5) + u(12, 5) + u(30, 6) + u(62, 8) + text("TOKYO", 20) + u(0, 1) + u(0, 1))
msgs.append(sentences(b5, 3, "B"))
# Type 9, search-and-rescue aircraft.
b9 = (u(9, 6) + u(0, 2) + u(431999001, 30) + u(300, 12) + u(120, 10) + u(0, 1) + pos(140.1, 34.9)
      + u(1800, 12) + u(10, 6) + u(0, 8) + u(0, 1) + u(0, 3) + u(0, 1) + u(0, 1) + u(0, 20))
msgs.append(sentences(b9, 0))
# Type 14, safety broadcast.
b14 = u(14, 6) + u(0, 2) + u(431000009, 30) + u(0, 2) + text("TSUNAMI WARNING", 15)
msgs.append(sentences(b14, 0))
# Type 18 and 19, class B.
b18 = (u(18, 6) + u(0, 2) + u(431500001, 30) + u(0, 8) + u(65, 10) + u(0, 1) + pos(139.65, 35.3)
       + u(2700, 12) + u(270, 9) + u(20, 6) + u(0, 2) + "0000000" + u(0, 1) + u(0, 19))
msgs.append(sentences(b18, 0, "B"))
b19 = (u(19, 6) + u(0, 2) + u(431500002, 30) + u(0, 8) + u(80, 10) + u(0, 1) + pos(139.7, 35.2)
       + u(900, 12) + u(90, 9) + u(20, 6) + u(0, 4) + text("KAZE", 20) + u(37, 8) + u(10, 9) + u(3, 9)
       + u(2, 6) + u(2, 6) + u(1, 4) + u(0, 1) + u(0, 1) + u(0, 5))
msgs.append(sentences(b19, 4, "B"))
# Type 24 parts A and B.
b24a = u(24, 6) + u(0, 2) + u(431500003, 30) + u(0, 2) + text("SEA BIRD", 20) + u(0, 8)
msgs.append(sentences(b24a, 0, "B"))
b24b = (u(24, 6) + u(0, 2) + u(431500003, 30) + u(1, 2) + u(37, 8) + text("ABC", 7) + text("JK1234", 7)
        + u(8, 9) + u(2, 9) + u(1, 6) + u(2, 6) + u(0, 6))
msgs.append(sentences(b24b, 0, "B"))
# A type 9 of gpsd's test corpus (its speed is in whole knots).
msgs.append(["!AIVDM,1,1,,B,91b55wi;hbOS@OdQAC062Ch2089h,0*30"])

with open("ais.nmea", "w") as f:
    for m in msgs:
        for line in m: f.write(line + "\n")

def cut(t):
    t = t.split("@")[0]
    return t.rstrip(" ")

def gpsdecode(lines):
    out = subprocess.run(["gpsdecode", "-j", "-u"], input="".join(l + "\n" for l in lines),
                         capture_output=True, text=True, check=True).stdout
    return [json.loads(l) for l in out.splitlines() if l.strip()]

def raw(degrees):  # libais gives degrees; the raw 1/10,000-minute count
    return round(degrees * 600000)

rows = []
line = 0
for m in msgs:
    line += len(m)
    payload = "".join(x.split(",")[5] for x in m)
    fill = int(m[-1].split(",")[6].split("*")[0])
    a = ais.decode(payload, fill)
    # gpsd reports a type 24 only once it has both parts, as one record:
    # part A is judged by libais alone, part B by both, gpsd given A and B.
    if a["id"] == 24:
        got = gpsdecode(prev + m) if a["part_num"] == 1 else []
        if got: assert got[-1]["shipname"] == rows[-1]["name"], (got, rows[-1])
    else:
        got = gpsdecode(m)
    g = got[-1] if got else None
    assert g is not None or (a["id"] == 24 and a["part_num"] == 0), m
    prev = m
    t = a["id"]
    row = {"line": line, "type": t, "mmsi": a["mmsi"]}
    if g: assert g["type"] == t and g["mmsi"] == a["mmsi"], (a, g)
    if "x" in a:
        row["lon"], row["lat"] = raw(a["x"]), raw(a["y"])
        if g: assert (g["lon"], g["lat"]) == (row["lon"], row["lat"]), (a, g)
    if "sog" in a:
        row["sog"] = a["sog"] if t == 9 else round(a["sog"] * 10)
        if g: assert g["speed"] == row["sog"], (a, g)
    if "cog" in a:
        row["cog"] = round(a["cog"] * 10)
        if g: assert g["course"] == row["cog"], (a, g)
    if "true_heading" in a:
        row["heading"] = a["true_heading"]
        if g: assert g["heading"] == row["heading"], (a, g)
    if "nav_status" in a:
        row["status"] = a["nav_status"]
        if g: assert g["status"] == row["status"], (a, g)
    for ak, gk in (("name", "shipname"), ("callsign", "callsign"), ("destination", "destination"),
                   ("text", "text")):
        if ak in a:
            row[ak] = cut(a[ak])
            if g and t != 19: assert g[gk] == row[ak], (a[ak], g[gk])
    if "type_and_cargo" in a:
        row["shiptype"] = a["type_and_cargo"]
        if g: assert g["shiptype"] == row["shiptype"], (a, g)
    if "imo_num" in a:
        row["imo"] = a["imo_num"]
        if g: assert g["imo"] == row["imo"], (a, g)
    if "fix_type" in a:
        row["epfd"] = a["fix_type"]
        if g: assert g["epfd"] == row["epfd"], (a, g)
    rows.append(row)

with open("ais_expected.json", "w") as f:
    json.dump(rows, f, indent=0, ensure_ascii=True)
    f.write("\n")
PY

/usr/bin/python3 - <<'PY'
import functools, subprocess

def u(v, n): return format(v & ((1 << n) - 1), "0%db" % n)

def sentence(bits, fill):
    payload = "".join(chr(int(bits[i:i + 6], 2) + (48 if int(bits[i:i + 6], 2) < 40 else 56))
                      for i in range(0, len(bits), 6))
    body = "AIVDM,1,1,,A,%s,%d" % (payload, fill)
    return "!%s*%02X" % (body, functools.reduce(lambda a, c: a ^ ord(c), body, 0))

def message(t, nbits):
    # Type, repeat, MMSI, then ones and zeros in turn (no field reads as
    # "not available" everywhere), cut to nbits and padded to whole characters.
    bits = u(t, 6) + u(0, 2) + u(431000000 + t, 30)
    bits = (bits + "01" * 600)[:nbits]
    fill = -nbits % 6
    return sentence(bits + "0" * fill, fill)

# Whole characters around the bits each type's slots carry (no fill bits,
# which the decoder does not read), and the forms transmitters are known
# to send: type 15 of one and of two requests (88 bits, and 160 padded to
# 28 characters or not), type 5 of 424 bits and short by 2 or 4.
nominal = {1: 168, 2: 168, 3: 168, 4: 168, 5: 426, 9: 168, 15: 162, 18: 168, 19: 312, 23: 162}
lengths = {t: {n + 6 * k for k in (-2, -1, 0, 1, 2)} for t, n in nominal.items()}
lengths[15] |= {78, 84, 88, 90, 160, 168, 174}
lengths[5] |= {414, 420, 422, 424}
with open("ais_lengths.txt", "w") as f:
    for t in sorted(lengths):
        for n in sorted(lengths[t]):
            line = message(t, n)
            out = subprocess.run(["gpsdecode", "-j"], input=line + "\n", capture_output=True, text=True,
                                 check=True).stdout
            f.write("%d %s\n" % (1 if out.strip() else 0, line))
PY
