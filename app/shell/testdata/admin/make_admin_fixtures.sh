#!/bin/sh
# The administrator files of the tests, written by the administrator's own
# script (Python's hashlib for both digests), not by the program.
set -e
here=$(dirname "$0")
make=$here/../../../../scripts/make-admin-file.py
salt=00112233445566778899aabbccddeeff
echo 'sea-chart-7' | /usr/bin/python3 "$make" "$here/level2.adm" 2 --salt $salt
echo 'sea-chart-7' | /usr/bin/python3 "$make" "$here/otherkey.adm" 2 --salt $salt --key ABCDEFG
