#!/usr/bin/env bash
# Fails when a C++ source of the repository is not in the house format
# (.clang-format). Pinned to clang-format 14, the version Debian 12 ships:
# other versions format some constructs differently.
set -euo pipefail
cd "$(dirname "$0")/.."
CF=${CLANG_FORMAT:-clang-format-14}
command -v "$CF" >/dev/null || CF=clang-format
if ! "$CF" --version | grep -q 'version 14\.'; then
  echo "check-format: clang-format 14 is needed, found: $("$CF" --version)" >&2
  exit 1
fi
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r "$CF" --dry-run --Werror
