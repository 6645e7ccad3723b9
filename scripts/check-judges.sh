#!/usr/bin/env bash
# Checks that every judge of scripts/judges.list is on PATH and every
# python module of it imports, so a machine
# that lacks one stops here with the package to install rather than in the
# middle of the tests.
set -euo pipefail

# The modules are Debian's, in its own python3 (one of the user's own
# earlier on PATH lacks them); the tests use the same one.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
missing=0
while read -r program package; do
  if [[ $program == py:* ]]; then
    if ! "$python" -c "import ${program#py:}" >/dev/null 2>&1; then
      echo "the python module ${program#py:} does not import in $python: scripts/install-deps.sh installs $package" >&2
      missing=1
    fi
  elif ! command -v "$program" >/dev/null 2>&1; then
    echo "$program is missing: scripts/install-deps.sh installs $package" >&2
    missing=1
  fi
done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$(dirname "$0")/judges.list")
exit $missing
