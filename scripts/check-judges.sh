#!/usr/bin/env bash
# Checks that every judge of scripts/judges.list is on PATH, so a machine
# that lacks one stops here with the package to install rather than in the
# middle of the tests.
set -euo pipefail

missing=0
while read -r program package; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "$program is missing: scripts/install-deps.sh installs $package" >&2
    missing=1
  fi
done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$(dirname "$0")/judges.list")
exit $missing
