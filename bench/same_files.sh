#!/usr/bin/env bash
# same_files.sh -- the files of a calculation, byte for byte, from two builds of the programs
#
# Usage: bench/same_files.sh BASELINE [bin-folder]
#   BASELINE    a folder of built programs, or a git revision of this repository, which is then
#               built (Release, no tests) in a folder of its own under TMPDIR, outside this checkout
#   bin-folder  the programs to compare with it (default: build/bin of this checkout)
#
# KRV1 of bin-folder enters each data set below in pipe mode and stores its Hamiltonian; then
# the chain krv2, krv3, krv4 (pause flag 1, auto-read flag 1, "Q" to end) runs once with each
# build, each in a copy of the same files. Every file the data set then holds (parameter, info,
# sub-block and line files, the hand-over file) must be the same byte for byte, and so must
# the screen text of the chain. The data sets: the reference systems of the tests (one spin, AB,
# AB2, ABX, A2B2, seven strongly coupled spins), the benchmark's SEVEN, and some that take other
# ways through the solver and the number forms: four and six equivalent spins (clusters of equal
# eigenvalues), six spins at 900 MHz with large and tiny couplings, five uncoupled spins.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
baseline=${1:?usage: same_files.sh BASELINE [bin-folder]}
bin=$(cd "${2:-$repo/build/bin}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/krv-same.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [[ ! -d $baseline ]]; then
  revision=$(git -C "$repo" rev-parse --verify "$baseline^{commit}")
  echo "building the baseline $revision in $work/baseline (Release)" >&2
  mkdir "$work/baseline"
  git -C "$repo" archive "$revision" | tar -x -C "$work/baseline"
  cmake -S "$work/baseline" -B "$work/baseline/build" -DCMAKE_BUILD_TYPE=Release -DKRV_TESTS=OFF > /dev/null
  cmake --build "$work/baseline/build" -j2 --target krv2 krv3 krv4 > /dev/null
  baseline=$work/baseline/build/bin
fi
baseline=$(cd "$baseline" && pwd)
for folder in "$bin" "$baseline"; do
  for program in krv2 krv3 krv4; do
    [[ -x $folder/$program ]] || { echo "same_files.sh: no $folder/$program" >&2; exit 1; }
  done
done
mkdir "$work/this" "$work/baseline_programs"
cp "$bin/krv2" "$bin/krv3" "$bin/krv4" "$work/this/"
cp "$baseline/krv2" "$baseline/krv3" "$baseline/krv4" "$work/baseline_programs/"

# A data set: name, spectrometer MHz, the shifts in ppm, the couplings J(1,2), J(1,3) .. J(n-1,n).
data_set() {
  local name=$1 mhz=$2 shifts=$3 couplings=$4
  local n script
  n=$(wc -w <<< "$shifts")
  script="NS$n"$'\n\n'"FR$mhz"$'\n\n'"SH"
  for s in $shifts; do script+="$s"$'\n'; done
  script+=$'\n'
  if (( n > 1 )); then
    script+="JJ"
    for j in $couplings; do script+="$j"$'\n'; done
    script+=$'\n'
  fi
  script+="BAY"$'\n'"NXS$name"$'\n\n'"HAY"$'\n'"QT"
  mkdir "$work/$name"
  (
    cd "$work/$name"
    printf ' 0 \r\n 0 \r\n%s\r\n' "$name" > scratch.nmr
    printf '%s' "$script" | "$bin/krv1" > krv1.out
  )
  [[ -s $work/$name/$name.2 ]] || { echo "same_files.sh: krv1 did not store $name" >&2; exit 1; }
}

all_pairs() {  # the couplings of n spins from a rule on s and t
  local n=$1 rule=$2 s t couplings=""
  for (( s = 1; s < n; ++s )); do
    for (( t = s + 1; t <= n; ++t )); do couplings+="$(awk -v s=$s -v t=$t "BEGIN { print $rule }") "; done
  done
  echo "$couplings"
}

data_set ONE 100 "2.5" ""
data_set AB 100 "1 2" "7"
data_set AB2 100 "1.3 1 1" "8 8 12"
data_set ABX 100 "1 1.1 3.4" "12 7 -3"
data_set A2B2 100 "1 1 1.3 1.3" "14 7 7 7 7 14"
data_set STRONG 100 "1 1.04 1.09 1.15 1.22 1.3 1.39" "$(all_pairs 7 '14 - 3 * (t - s)')"
data_set SEVEN 400 "1 1.1 2 2.15 3 3.3 4" "$(all_pairs 7 '(s * 7 + t) % 9 + 1 + ((s + t) % 4) / 10')"
data_set FOURSAME 100 "2 2 2 2" "0 0 0 0 0 0"
data_set SIXSAME 250 "3.7 3.7 3.7 3.7 3.7 3.7" "6.5 6.5 6.5 6.5 6.5 6.5 6.5 6.5 6.5 6.5 6.5 6.5 6.5 6.5 6.5"
data_set WIDE 900 "0.01 1.5 4.25 7.125 9.999 12" "$(all_pairs 6 '(s % 2 ? -1 : 1) * (0.01 + (s * t) % 7 * 2.35)')"
data_set LOOSE 60 "0.5 1.5 2.5 3.5 4.5" "0 0 0 0 0 0 0 0 0 0"

different=0
for set_folder in "$work"/*/; do
  name=$(basename "$set_folder")
  [[ -f $set_folder/$name.0 ]] || continue
  for build in this baseline_programs; do
    mkdir "$work/run_$build"
    cp "$set_folder"/"$name".* "$work/run_$build/"
    printf ' 1 \r\n 1 \r\n%s\r\n' "$name" > "$work/run_$build/scratch.nmr"
    (cd "$work/run_$build" && printf 'Q' | "$work/$build/krv2" > screen.txt 2> errors.txt) || {
      echo "$name: the chain of $build failed: $(cat "$work/run_$build/errors.txt")" >&2; different=1; }
  done
  files=$(cd "$work/run_this" && ls)
  for file in $files; do
    if ! cmp -s "$work/run_this/$file" "$work/run_baseline_programs/$file"; then
      echo "$name: $file differs" >&2
      different=1
    fi
  done
  [[ $files == "$(cd "$work/run_baseline_programs" && ls)" ]] || { echo "$name: other files" >&2; different=1; }
  lines=$(grep -c $'\r' "$work/run_this/$name.lin" || true)
  echo "$name: $(wc -w <<< "$files") files compared, $((lines / 3)) transitions"
  rm -rf "$work/run_this" "$work/run_baseline_programs"
done
if [[ $different == 0 ]]; then
  echo "same_files.sh: every file and every screen the same byte for byte"
else
  echo "same_files.sh: differences found" >&2
  exit 1
fi
