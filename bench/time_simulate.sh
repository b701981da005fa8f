#!/usr/bin/env bash
# time_simulate.sh -- krvsim as a whole process against nmr-processing's simulate1D in its own warm
# Node process, side by side in one run
#
# Usage: bench/time_simulate.sh [bin-folder] [runs]
#   bin-folder  the built programs (default: build/bin of this checkout)
#   runs        timed runs of each krvsim case, of which the median is reported (default 21;
#               the 10,000 systems a fifth of that, at least 3)
#
# The peer comes from bench/peer (`npm ci` there installs nmr-processing from its lockfile).
# The systems, made here and the same for both:
#   seven   7 spins 4 to 9 Hz apart at 100 MHz, all 21 pairs coupled by 2 to 14 Hz, a third of
#           them negatively: one connected group, 3003 lines (the peer takes all 7 as one cluster)
#   ten, twelve   the same pattern with 10 and 12 spins
#   library 10,000 seven-spin systems of the same kind, shifts and couplings drawn at random
#           (fixed seed), one a line of one .jsonl
# krvsim runs with --lines-only: each run one process that reads the file, calculates every line
# and writes the line list; the library with --jobs left at the machine's cores. A run counts
# only if it ends with status 0 and writes the expected number of line lists. The peer's time is
# one simulate1D call on a system, in a process warmed by one untimed call per system, at its
# default 16384 points and again at 4 points, where what it computes is the line list (its
# spectrum is part of what simulate1D does).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$repo/build/bin}" && pwd)
runs=${2:-21}
[[ -x $bin/krvsim ]] || { echo "time_simulate.sh: no $bin/krvsim; build first" >&2; exit 1; }
command -v node >/dev/null || { echo "time_simulate.sh: node is not installed" >&2; exit 1; }
[[ -f $repo/bench/peer/node_modules/nmr-processing/package.json ]] ||
  { echo "time_simulate.sh: run npm ci in $repo/bench/peer first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/krv-simulate-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$bin/krvsim" "$repo/bench/peer/simulate1d.mjs" "$runs" <<'PYTHON'
import json, os, random, statistics, subprocess, sys, time

work, program, peer, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def strongly_coupled(n, name):
    shifts = [1 + (6.3 * s + 0.41 * s * s) / 100 for s in range(n)]
    couplings = []
    for s in range(n):
        for t in range(s + 1, n):
            j = 14.0 - 1.3 * (t - s) + 0.37 * ((s * t) % 5) + 0.05 * s
            couplings.append([s + 1, t + 1, -j if (s + t) % 3 == 0 else j])
    return {"name": name, "spectrometer_mhz": 100, "spins": [{"shift_ppm": x} for x in shifts],
            "couplings_hz": couplings, "linewidth_hz": 0.5}

def write(name, systems):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write("".join(json.dumps(s) + "\n" for s in systems) if name.endswith(".jsonl") else json.dumps(systems[0]))
    return path

seven = write("seven.json", [strongly_coupled(7, "seven")])
seven_lines = write("seven.jsonl", [strongly_coupled(7, "seven")])
ten = write("ten.json", [strongly_coupled(10, "ten")])
twelve = write("twelve.json", [strongly_coupled(12, "twelve")])
rng = random.Random(20261226)
library = []
for k in range(10000):
    shifts = [round(rng.uniform(0.8, 4.5), 4) for _ in range(7)]
    couplings = [[s + 1, t + 1, round(rng.uniform(-15, 15), 2)] for s in range(7) for t in range(s + 1, 7)]
    library.append({"spectrometer_mhz": rng.choice([60, 100, 300, 400, 600]),
                    "spins": [{"shift_ppm": x} for x in shifts], "couplings_hz": couplings})
library_path = write("library.jsonl", library)
write("peer_library.jsonl", library[:200])

def krvsim(path, out, expected):
    start = time.perf_counter_ns()
    done = subprocess.run([program, "--lines-only", "-o", out, path], stdin=subprocess.DEVNULL, capture_output=True)
    seconds = (time.perf_counter_ns() - start) / 1e9
    written = done.stdout.decode().count("\n")
    if done.returncode != 0 or written != expected:
        sys.exit(f"time_simulate.sh: krvsim {path} failed (status {done.returncode}, {written} files): "
                 + done.stderr.decode(errors="replace"))
    return seconds

def median_ms(path, expected, count):
    out = os.path.join(work, "out")
    krvsim(path, out, expected)  # warm the file cache
    return statistics.median(krvsim(path, out, expected) * 1000 for _ in range(count))

def peer_ms(path, count, points):
    done = subprocess.run(["node", peer, path, str(count), str(points)], capture_output=True, check=True)
    return json.loads(done.stdout)["median_ms"]

print(f"krvsim {program}, {os.cpu_count()} cores; krvsim medians of {runs} runs")
k7 = median_ms(seven, 1, runs)
p7 = peer_ms(seven_lines, runs, 16384)
p7_small = peer_ms(seven_lines, runs, 4)
print(f"seven spins, one system:  krvsim {k7:8.2f} ms | simulate1D {p7:8.2f} ms (16384 points), "
      f"{p7_small:8.2f} ms (4 points) | krvsim/peer {k7 / p7:.3f}, {k7 / p7_small:.3f} at 4 points (goal <= 0.5)")
k10 = median_ms(ten, 1, runs)
print(f"ten spins, one system:    krvsim {k10:8.2f} ms (goal <= 100 ms)")
k12 = median_ms(twelve, 1, max(3, runs // 3))
print(f"twelve spins, one system: krvsim {k12:8.2f} ms (goal <= 2000 ms)")
library_runs = max(3, runs // 5)
kl = median_ms(library_path, 10000, library_runs)
pl = peer_ms(os.path.join(work, "peer_library.jsonl"), 1, 16384)
pl_small = peer_ms(os.path.join(work, "peer_library.jsonl"), 1, 4)
rate, peer_rate, peer_rate_small = 10000 / (kl / 1000), 1000 / pl, 1000 / pl_small
print(f"10,000 seven-spin systems: krvsim {kl:8.1f} ms ({library_runs} runs), {rate:,.0f} systems/s | "
      f"simulate1D {pl:.2f} ms a system (median of 200), {peer_rate:,.0f} systems/s; at 4 points "
      f"{pl_small:.2f} ms, {peer_rate_small:,.0f} systems/s | ratio {rate / peer_rate:.1f}, "
      f"{rate / peer_rate_small:.1f} at 4 points (goal >= 50)")
PYTHON
