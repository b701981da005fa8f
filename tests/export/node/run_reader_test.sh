#!/bin/sh
# run_reader_test.sh KRVEXPORT SYSTEMS -- the JCAMP-DX reader test under Node
#
# KRVEXPORT is the built program, SYSTEMS the folder of calculated data sets (export_systems).
# Exit 77 (skipped) when Node or the reader is missing: nothing is downloaded while the tests run.
# `.ci/run` installs the reader from the lockfile with `npm ci` before the tests.
set -eu
here=$(cd "${0%/*}" && pwd)
if ! command -v node >/dev/null 2>&1; then
  echo "run_reader_test.sh: node is not installed; the JCAMP-DX reader test is skipped"
  exit 77
fi
if [ ! -f "$here/node_modules/jcampconverter/package.json" ]; then
  echo "run_reader_test.sh: the JCAMP-DX reader is not installed (run npm ci in $here); the test is skipped"
  exit 77
fi
KRVEXPORT="$1" KRV_SYSTEMS="$2" exec node --test "$here/reader.test.mjs"
