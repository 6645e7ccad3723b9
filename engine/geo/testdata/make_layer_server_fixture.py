#!/usr/bin/env python3
# Writes layer_server_abc.bin: the read request (command 3, parameter 7)
# for the server layer "ABC", as the layer-server record lays it out, with
# the computer and user names left zero (the test compares those 512 bytes
# against the machine's own names). Independent of the C++ writer: built
# field by field with struct.
import struct

HEADER = 656
name = "ABC".encode("utf-16-le") + b"\0\0"
record = bytearray(HEADER)
struct.pack_into("<iiii", record, 0, HEADER, HEADER + len(name), 3, 0)
struct.pack_into("<ii", record, 16, HEADER, len(name))  # entry 0: the name
struct.pack_into("<i", record, 24, 7)                   # entry 1's offset word: the parameter
record += name
assert len(record) == 664
with open("layer_server_abc.bin", "wb") as f:
    f.write(record)
