#!/usr/bin/env bash
# time_calculation.sh -- wall time of the whole calculation of a seven-spin data set
#
# Usage: bench/time_calculation.sh [bin-folder] [runs]
#   bin-folder  the built programs (default: build/bin of this checkout); a Release build is
#               what the goal is measured with
#   runs        timed runs, of which the median is reported (default 21)
#
# KRV1 (pipe mode) enters a seven-spin system with all shifts different and all 21 couplings
# non-zero, saves it as the data set SEVEN and stores its Hamiltonian. Each timed run starts
# krv2 as a process with the pause flag 1 and the auto-read flag 1; krv2 hands over to krv3,
# which writes SEVEN.lin (3003 transitions) and hands over to krv4, which loads the data set
# with its 3003 lines before its first prompt and reads "Q" from the standard input the chain
# was started with. The programs find the next one beside their own executable, so krv2, krv3
# and krv4 are copied into a folder of their own. Every run starts from the Hamiltonian files
# again (KRV2 rewrites them) and checks that the line file is complete and that krv4 loaded it;
# copying the files is not timed. Then krv4 alone is timed the same way on the data set the
# last run left: its start-up, the load and Q, krv4's own share of the chain.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$repo/build/bin}" && pwd)
runs=${2:-21}
for program in krv1 krv2 krv3 krv4; do
  [[ -x $bin/$program ]] || { echo "time_calculation.sh: no $bin/$program; build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/krv-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/programs" "$work/data_set" "$work/run"
cp "$bin/krv2" "$bin/krv3" "$bin/krv4" "$work/programs/"

# The data set, entered through KRV1's commands NS, FR, SH, JJ, BA, XS and HA.
couplings=""
for t in $(seq 1 21); do couplings+="$(( t % 9 + 1 )).$(( t % 4 ))"$'\n'; done
script="NS7"$'\n\n'"FR400"$'\n\n'"SH1"$'\n'"1.1"$'\n'"2"$'\n'"2.15"$'\n'"3"$'\n'"3.3"$'\n'"4"$'\n\n'
script+="JJ${couplings}"$'\n'"BAY"$'\n'"NXSSEVEN"$'\n\n'"HAY"$'\n'"QT"
(
  cd "$work/data_set"
  printf ' 0 \r\n 0 \r\nSEVEN\r\n' > scratch.nmr
  printf '%s' "$script" | "$bin/krv1" > krv1.out
)
for b in 1 2 3 4 5 6 7 8; do
  [[ -s $work/data_set/SEVEN.$b ]] || { echo "time_calculation.sh: krv1 did not store SEVEN.$b" >&2; exit 1; }
done

python3 - "$work" "$runs" <<'EOF'
import os, shutil, statistics, subprocess, sys, time

work, runs = sys.argv[1], int(sys.argv[2])
data_set, run = f"{work}/data_set", f"{work}/run"
krv2, krv4 = f"{work}/programs/krv2", f"{work}/programs/krv4"
names = ["SEVEN.0", "SEVEN.inf"] + [f"SEVEN.{b}" for b in range(1, 9)]
loaded = b"    SEVEN.lin\n\nReading from disk completed."

def write_handover():
    with open(f"{run}/scratch.nmr", "wb") as f:
        f.write(b" 1 \r\n 1 \r\nSEVEN\r\n")   # pause flag 1: no pause waits; auto-read flag 1

def timed(program):
    """Runs the program in the run folder with "Q" as its whole input: seconds and the result."""
    start = time.perf_counter_ns()
    done = subprocess.run([program], cwd=run, input=b"Q", stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return (time.perf_counter_ns() - start) / 1e9, done

def check(done, what):
    if done.returncode != 0 or loaded not in done.stdout:
        sys.exit(f"time_calculation.sh: {what} failed (status {done.returncode}): "
                 + done.stderr.decode(errors="replace"))

def one_run():
    for name in os.listdir(run):
        os.remove(f"{run}/{name}")
    for name in names:
        shutil.copyfile(f"{data_set}/{name}", f"{run}/{name}")
    write_handover()
    seconds, done = timed(krv2)
    with open(f"{run}/SEVEN.lin", "rb") as f:
        lines = f.read().count(b"\r\n")
    if lines != 3 * 3003:
        sys.exit(f"time_calculation.sh: run failed ({lines} lines in SEVEN.lin)")
    check(done, "run")
    return seconds

def listing_run():
    write_handover()
    seconds, done = timed(krv4)
    check(done, "krv4")
    return seconds

def report(what, times):
    ms = sorted(t * 1000 for t in times)
    print(f"{what}, {runs} runs: median {statistics.median(ms):.2f} ms, min {ms[0]:.2f} ms, max {ms[-1]:.2f} ms")

one_run()  # warm the file cache
report("seven spins, krv2 + krv3 + krv4", [one_run() for _ in range(runs)])
listing_run()
report("krv4 alone (start-up, 3003 lines loaded, Q)", [listing_run() for _ in range(runs)])
EOF
