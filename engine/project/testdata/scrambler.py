#!/usr/bin/env python3
"""The program's own scrambler (no outside tool has it), written from its
key schedule: three streams of 23, 24 and 25 schedule bytes whose XOR is the
key byte. The project fixture scripts import it from this folder."""


def scramble(data, key):
    key = key or b'\0'
    s, b = [], 0
    for i in range(72):
        ki = key[i % len(key)]
        b = (b + 17 * (ki + i)) & 0xFF
        s.append((key[(i + 1) % len(key)] + ki * b) & 0xFF)
    a, c, d = s[0:23], s[23:47], s[47:72]
    period = bytes(a[i % 23] ^ c[i % 24] ^ d[i % 25] for i in range(23 * 24 * 25))
    stream = (period * (len(data) // len(period) + 1))[:len(data)]
    x = int.from_bytes(data, 'little') ^ int.from_bytes(stream, 'little')
    return x.to_bytes(len(data), 'little')
