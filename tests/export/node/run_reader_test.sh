#!/bin/sh
# run_reader_test.sh KRVEXPORT SYSTEMS -- the JCAMP-DX reader test under Node
#
# KRVEXPORT is the built program, SYSTEMS the folder of calculated data sets (export_systems).
# Exit 77 (skipped) only when Node itself is missing; a missing reader is installed from the
# lockfile with `npm ci`, and its failure to install fails the test.
set -eu
here=$(cd "${0%/*}" && pwd)
if ! command -v node >/dev/null 2>&1; then
  echo "run_reader_test.sh: node is not installed; the JCAMP-DX reader test is skipped"
  exit 77
fi
if [ ! -f "$here/node_modules/jcampconverter/package.json" ]; then
  echo "run_reader_test.sh: installing the JCAMP-DX reader (npm ci in $here)"
  (cd "$here" && npm ci --no-audit --no-fund </dev/null)
fi
KRVEXPORT="$1" KRV_SYSTEMS="$2" exec node --test "$here/reader.test.mjs"
