#!/usr/bin/env bash
# Counts the programs started by exec in a chain koriven -> krv1 -> krv4 (OL) -> krv1 (E) -> QT,
# with strace, and checks who runs where:
#  - with the built programs, every transfer runs in the one process: one execve, the first;
#  - with KRV_TRANSFER=exec, every transfer is an exec: four;
#  - with a krv4 that is another file (a copy: another build), the transfer to it is an exec and
#    the one from it back to krv1 as well, since that krv1 is not the copy: three;
#  - with no krv4 beside the others, OL is refused as it always was, with the reason naming it.
# Skipped (77) where strace is missing or cannot trace.
# Usage: transfer_check.sh <bin folder>
set -euo pipefail
bin=$(cd "$1" && pwd)
command -v strace > /dev/null || { echo "strace is not installed"; exit 77; }
strace -f -o /dev/null true 2> /dev/null || { echo "strace cannot trace here"; exit 77; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
fail() { echo "transfer_check: $*" >&2; exit 1; }

# The launcher's two pauses; KRV1: OL with the data set name and its pause; KRV4's banner pause
# and E; KRV1's QT.
script=$'\n\nOLNONE\n\n\nEQT'

# execs <bin folder> [env...]: the execve calls of one run of the chain, which must end well.
execs() {
  local programs=$1; shift
  rm -rf "$folder/run" && mkdir "$folder/run"
  # The leak checker of a sanitizer build cannot run under strace.
  (cd "$folder/run" && printf '%s' "$script" | env ASAN_OPTIONS=detect_leaks=0 "$@" strace -f -qq -e trace=execve -o "$folder/trace" \
      "$programs/koriven" > "$folder/out" 2> "$folder/err") || fail "the chain ended with status $?: $(cat "$folder/err")"
  grep -q "Returning control to system" "$folder/out" || fail "the chain did not end with QT"
  grep -c 'execve(' "$folder/trace"
}

[[ $(execs "$bin") == 1 ]] || fail "a transfer ran by exec: $(cat "$folder/trace")"
[[ $(execs "$bin" KRV_TRANSFER=exec) == 4 ]] || fail "KRV_TRANSFER=exec: $(cat "$folder/trace")"

mkdir "$folder/bin"
cp "$bin/koriven" "$folder/bin/koriven"
ln "$folder/bin/koriven" "$folder/bin/krv1"
cp "$bin/koriven" "$folder/bin/krv4"
[[ $(execs "$folder/bin") == 3 ]] || fail "a copy of krv4 ran in process: $(cat "$folder/trace")"

rm "$folder/bin/krv4"
rm -rf "$folder/run" && mkdir "$folder/run"
(cd "$folder/run" && printf '%s' "$script" | "$folder/bin/koriven" > "$folder/out" 2> "$folder/err") || true
grep -q "krv1: $folder/bin/krv4: No such file or directory" "$folder/err" || fail "a missing krv4: $(cat "$folder/err")"
echo "transfer check passed"
