#!/bin/sh
# run_krvsim_reader_test.sh KRVSIM FOLDER -- krvsim's JCAMP-DX files opened by the export test's
# reader under Node, in FOLDER (emptied first)
#
# Exit 77 (skipped) when Node or the reader is missing: nothing is downloaded while the tests run.
set -eu
here=$(cd "${0%/*}" && pwd)
if ! command -v node >/dev/null 2>&1; then
  echo "run_krvsim_reader_test.sh: node is not installed; the JCAMP-DX reader test is skipped"
  exit 77
fi
if [ ! -f "$here/node_modules/jcampconverter/package.json" ]; then
  echo "run_krvsim_reader_test.sh: the JCAMP-DX reader is not installed (run npm ci in $here); the test is skipped"
  exit 77
fi
rm -rf "$2"
mkdir -p "$2"
KRVSIM="$1" KRV_FOLDER="$2" exec node --test "$here/krvsim_reader.test.mjs"
