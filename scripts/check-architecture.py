#!/usr/bin/python3
"""Checks docs/ARCHITECTURE.md against the tree: each library's row in the
link table names exactly what its CMakeLists.txt links, each library's own
sources (not its tests) include only headers of what it links, and a
library links only folders below it in the layer table's order. Prints what
disagrees and exits 1 then."""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
doc = open(os.path.join(ROOT, 'docs', 'ARCHITECTURE.md'), encoding='utf-8').read()

# The layer table: folders from the bottom up.
order = []
for row in re.findall(r'^\| (?:platform|utility|engine|application) \| ([^|]*)\|', doc, re.M):
    order += [f for f in re.findall(r'`([^`]+)`', row) if os.path.isdir(os.path.join(ROOT, f))]
rank = {f: i for i, f in enumerate(order)}
library = {f: 'kiv_' + f.replace('/', '_') for f in order}
folder_of = {v: k for k, v in library.items()}

faults = []
links = {}
for f in order:
    cmake = os.path.join(ROOT, f, 'CMakeLists.txt')
    text = open(cmake, encoding='utf-8').read() if os.path.exists(cmake) else ''
    m = re.search(r'kiv_library\(\s*' + library[f] + r'\b(.*?)\)', text, re.S)
    if not m:
        continue
    part = re.search(r'\bLINK\b(.*?)(?:\bTEST_LINK\b|$)', m.group(1), re.S)
    links[f] = {folder_of[t] for t in re.findall(r'kiv_[a-z_]+', part.group(1) if part else '') if t in folder_of}
    row = re.search(r'^\| `' + re.escape(f) + r'` \| ([^|]*)\|', doc, re.M)
    listed = set(re.findall(r'`([^`]+)`', row.group(1))) if row else None
    if listed is None:
        faults.append(f'{f}: no row in the link table')
    elif listed != links[f]:
        faults.append(f'{f}: the table lists {sorted(listed)}, CMake links {sorted(links[f])}')
    for t in links[f]:
        if rank[t] >= rank[f]:
            faults.append(f'{f} links {t}, which is not below it')


def owner(path):
    for f in order:
        if path.startswith(f + '/'):
            return f
    return None


files = subprocess.run(['git', '-C', ROOT, 'ls-files', '*.cpp', '*.h'], capture_output=True, text=True,
                       check=True).stdout.split()
for path in files:
    f = owner(path)
    if f not in links or path.endswith('_test.cpp') or '/testing/' in path or path.endswith('main.cpp'):
        continue
    with open(os.path.join(ROOT, path), encoding='utf-8', errors='replace') as src:
        for line in src:
            m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            t = owner(m.group(1)) if m else None
            if t and t != f and t not in links[f]:
                faults.append(f'{path} includes {m.group(1)}, but {f} does not link {t}')

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
