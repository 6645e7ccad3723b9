#!/usr/bin/env python3
"""Builds legacy_id_ver4.bin: a plain 496-byte identification record of a
version 4 file (kind 1, flags 0x8000, engine version 5.2.2.7.0), with its
check value computed here."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qem_fixture import id_record  # noqa: E402

record = id_record(1, 4, b'Qem-Atlas Ver4', 0x8000,
                   body_bytes=[(304, bytes([5, 2, 2, 7, 0])),  # engine version
                               (116, bytes([0x5A]))])  # something in the unread part
assert len(record) == 496
open('legacy_id_ver4.bin', 'wb').write(record)
