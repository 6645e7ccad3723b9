#!/usr/bin/python3
"""Writes an administrator file ("<program>.adm") for an access code.

    scripts/make-admin-file.py OUT.adm LEVEL [--key KEY] [--salt HEX]

The access code is read from standard input (first line), never from the
command line, where other users' process lists would show it. KEY is the
"Keys"/"Admin" setting of the installation (default KIV2ADM). Install the
file as root, mode 0644, in the program's folder or <prefix>/share/kiv2.
"""
import argparse
import hashlib
import os
import struct
import sys

SCHEDULE = 72


def schedule(key):
    key = key or b"\0"
    s, b = [], 0
    for i in range(SCHEDULE):
        ki = key[i % len(key)]
        b = (b + 17 * (ki + i)) & 0xFF
        s.append((key[(i + 1) % len(key)] + ki * b) & 0xFF)
    return s


def scramble(data, key):
    s = schedule(key)
    streams = [s[0:23], s[23:47], s[47:72]]
    out = bytearray(data)
    for i in range(len(out)):
        k = 0
        for st in streams:
            k ^= st[i % len(st)]
        out[i] ^= k
    return bytes(out)


def make(level, code, salt, key):
    salt = salt.ljust(16, b"\0")[:16]
    block = b"KADM" + struct.pack("<i", level) + salt + hashlib.sha256(salt + code.encode("utf-8")).digest()
    block = block.ljust(256, b"\0")
    return scramble(block, key) + hashlib.sha1(block).digest()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out")
    p.add_argument("level", type=int)
    p.add_argument("--key", default="KIV2ADM")
    p.add_argument("--salt", help="16 bytes in hex (default: random)")
    a = p.parse_args()
    if a.level <= 0:
        sys.exit("the level must be 1 or more")
    code = sys.stdin.readline().rstrip("\r\n")
    if not code:
        sys.exit("no access code on standard input")
    salt = bytes.fromhex(a.salt) if a.salt else os.urandom(16)
    with open(a.out, "wb") as f:
        f.write(make(a.level, code, salt, a.key.encode("latin-1")))


if __name__ == "__main__":
    main()
