#!/usr/bin/env bash
# time_export.sh -- wall time of krvexport on a seven-spin data set, as a whole process
#
# Usage: bench/time_export.sh [bin-folder] [runs]
#   bin-folder  the built programs (default: build/bin of this checkout)
#   runs        timed runs, of which the median is reported (default 21)
#
# The data set SEVEN (seven spins, all shifts different, all 21 couplings non-zero, 3003 lines) is
# calculated once, untimed: KRV1 in pipe mode enters and stores it, then krv2 and krv3 run from a
# folder of their own with /bin/true as krv4 (each program starts the next one beside its own
# executable). Each timed run is `krvexport SEVEN` with the default options: 65536 points, every
# line summed at every point, both files written. A run counts only if it ends with status 0,
# names both files and leaves a JCAMP-DX file with 65536 ordinates.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$repo/build/bin}" && pwd)
runs=${2:-21}
for program in krv1 krv2 krv3 krvexport; do
  [[ -x $bin/$program ]] || { echo "time_export.sh: no $bin/$program; build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/krv-export-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/programs" "$work/data_set"
cp "$bin/krv2" "$bin/krv3" "$work/programs/"
cp /bin/true "$work/programs/krv4"

couplings=""
for t in $(seq 1 21); do couplings+="$(( t % 9 + 1 )).$(( t % 4 ))"$'\n'; done
script="NS7"$'\n\n'"FR400"$'\n\n'"SH1"$'\n'"1.1"$'\n'"2"$'\n'"2.15"$'\n'"3"$'\n'"3.3"$'\n'"4"$'\n\n'
script+="JJ${couplings}"$'\n'"BAY"$'\n'"NXSSEVEN"$'\n\n'"HAY"$'\n'"QT"
(
  cd "$work/data_set"
  printf ' 0 \r\n 0 \r\nSEVEN\r\n' > scratch.nmr
  printf '%s' "$script" | "$bin/krv1" > krv1.out
  printf ' 1 \r\n 1 \r\nSEVEN\r\n' > scratch.nmr   # pause flag 1: no pause waits
  "$work/programs/krv2" < /dev/null > calculation.out
)
lines=$(tr -cd '\n' < "$work/data_set/SEVEN.lin" | wc -c)
[[ $lines -eq $(( 3 * 3003 )) ]] || { echo "time_export.sh: SEVEN.lin has $lines lines, not 9009" >&2; exit 1; }

python3 - "$work/data_set" "$bin/krvexport" "$runs" <<'PYTHON'
import statistics, subprocess, sys, time

folder, program, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])

def one_run():
    start = time.perf_counter_ns()
    done = subprocess.run([program, "SEVEN"], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True)
    seconds = (time.perf_counter_ns() - start) / 1e9
    with open(f"{folder}/SEVEN.jdx", "rb") as f:
        data = f.read().split(b"##XYDATA=(X++(Y..Y))\r\n")[1].split(b"##END=")[0]
    ordinates = sum(len(line.split()) - 1 for line in data.splitlines())
    if done.returncode != 0 or done.stdout != b"SEVEN.jdx\nSEVEN.csv\n" or ordinates != 65536:
        sys.exit(f"time_export.sh: run failed (status {done.returncode}, {ordinates} ordinates): "
                 + done.stderr.decode(errors="replace"))
    return seconds

one_run()  # warm the file cache
ms = sorted(one_run() * 1000 for _ in range(runs))
print(f"krvexport SEVEN, 3003 lines at 65536 points, {runs} runs: "
      f"median {statistics.median(ms):.2f} ms, min {ms[0]:.2f} ms, max {ms[-1]:.2f} ms")
PYTHON
