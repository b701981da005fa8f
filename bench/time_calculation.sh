#!/usr/bin/env bash
# time_calculation.sh -- wall time of the whole calculation of a seven-spin data set
#
# Usage: bench/time_calculation.sh [--against BASELINE] [--floor] [--peer] [bin-folder] [runs]
#   bin-folder  the built programs (default: build/bin of this checkout); a Release build is
#               what the goal is measured with
#   runs        timed runs, of which the median is reported (default 21)
#   --against BASELINE
#               also times the chain of a baseline, in the same call, on the same data set:
#               BASELINE is a folder of built programs, or a git revision of this repository,
#               which is then built (Release, no tests) in a folder of its own under TMPDIR, from
#               `git archive`, outside this checkout. The runs alternate between the two, in
#               turns whose order changes from one turn to the next; the script prints both
#               medians and their ratio, and checks after every run that both chains left the
#               same files, byte for byte.
#   --floor     also times bench/floor_chain.c the same way: three static programs that start,
#               read the files the calculation reads, write the bytes it writes (taken from the
#               first run) as it writes them, and hand over, the floor of this machine
#   --peer      also times the peer in the same turns: the same seven-spin line list computed by
#               nmr-processing's simulate1D in one warm Node process (bench/peer; run `npm ci`
#               there first), one computation per turn; prints its median and the ratio of this
#               chain's median to it
#
# KRV1 (pipe mode) enters a seven-spin system with all shifts different and all 21 couplings
# non-zero, saves it as the data set SEVEN and stores its Hamiltonian. Each timed run starts
# krv2 as a process with the pause flag 1 and the auto-read flag 1; krv2 hands over to krv3,
# which writes SEVEN.lin (3003 transitions) and hands over to krv4, which loads the data set
# with its 3003 lines before its first prompt and reads "Q" from the standard input the chain
# was started with. The programs find the next one beside their own executable, so krv2, krv3
# and krv4 are copied into a folder of their own (one file under three names when they are one
# executable, so that the transfers run in its process as they do where it was built). Every run starts from the Hamiltonian files
# again (KRV2 rewrites them) and checks that the line file is complete and that krv4 loaded it;
# copying the files is not timed. Then krv4 alone is timed the same way on the data set the
# last run left: its start-up, the load and Q, krv4's own share of the chain.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
baseline=""
floor=0
peer=0
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --against) baseline=${2:?--against needs a folder or a revision}; shift 2 ;;
    --floor) floor=1; shift ;;
    --peer) peer=1; shift ;;
    *) echo "time_calculation.sh: unknown option $1" >&2; exit 1 ;;
  esac
done
bin=$(cd "${1:-$repo/build/bin}" && pwd)
runs=${2:-21}

work=$(mktemp -d "${TMPDIR:-/tmp}/krv-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A baseline given as a revision is built from its own sources, outside this checkout.
if [[ -n $baseline && ! -d $baseline ]]; then
  revision=$(git -C "$repo" rev-parse --verify "$baseline^{commit}")
  echo "building the baseline $revision in $work/baseline (Release)" >&2
  mkdir "$work/baseline"
  git -C "$repo" archive "$revision" | tar -x -C "$work/baseline"
  cmake -S "$work/baseline" -B "$work/baseline/build" -DCMAKE_BUILD_TYPE=Release -DKRV_TESTS=OFF > /dev/null
  cmake --build "$work/baseline/build" -j2 --target krv2 krv3 krv4 > /dev/null
  baseline=$work/baseline/build/bin
fi

sets=("$bin")
[[ -n $baseline ]] && sets+=("$(cd "$baseline" && pwd)")
for folder in "${sets[@]}"; do
  for program in krv2 krv3 krv4; do
    [[ -x $folder/$program ]] || { echo "time_calculation.sh: no $folder/$program; build first" >&2; exit 1; }
  done
done
[[ -x $bin/krv1 ]] || { echo "time_calculation.sh: no $bin/krv1; build first" >&2; exit 1; }
mkdir "$work/data_set" "$work/run"
for i in "${!sets[@]}"; do
  mkdir "$work/programs$i"
  from=${sets[$i]}
  if [[ $from/krv2 -ef $from/krv3 && $from/krv2 -ef $from/krv4 ]]; then
    cp "$from/krv2" "$work/programs$i/krv2"
    ln "$work/programs$i/krv2" "$work/programs$i/krv3"
    ln "$work/programs$i/krv2" "$work/programs$i/krv4"
  else
    cp "$from/krv2" "$from/krv3" "$from/krv4" "$work/programs$i/"
  fi
done
if [[ $peer == 1 ]]; then
  command -v node > /dev/null || { echo "time_calculation.sh: --peer needs node" >&2; exit 1; }
  [[ -d $repo/bench/peer/node_modules/nmr-processing ]] ||
    { echo "time_calculation.sh: --peer needs nmr-processing: (cd bench/peer && npm ci)" >&2; exit 1; }
fi
if [[ $floor == 1 ]]; then
  mkdir "$work/floor"
  cc -O2 -static -o "$work/floor/krv2" "$repo/bench/floor_chain.c"
  cp "$work/floor/krv2" "$work/floor/krv3"
  cp "$work/floor/krv2" "$work/floor/krv4"
fi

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

python3 - "$work" "$runs" "${#sets[@]}" "$floor" "$peer" "$repo" "${sets[@]}" <<'EOF'
import json, os, shutil, statistics, subprocess, sys, time

work, runs, count, floor = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1"
peer, repo = sys.argv[5] == "1", sys.argv[6]
folders = sys.argv[7:7 + count]
data_set, run = f"{work}/data_set", f"{work}/run"
names = ["SEVEN.0", "SEVEN.inf"] + [f"SEVEN.{b}" for b in range(1, 9)]
results = names + ["SEVEN.lin", "scratch.nmr"]
loaded = b"    SEVEN.lin\n\nReading from disk completed."

# What is timed: the programs of this checkout, the baseline's, the floor.
chains = [("this", f"{work}/programs0", True)]
if count > 1:
    chains.append(("baseline", f"{work}/programs1", True))
if floor:
    chains.append(("floor", f"{work}/floor", False))

def write_handover():
    with open(f"{run}/scratch.nmr", "wb") as f:
        f.write(b" 1 \r\n 1 \r\nSEVEN\r\n")   # pause flag 1: no pause waits; auto-read flag 1

def timed(program, environment=None):
    """Runs the program in the run folder with "Q" as its whole input: seconds and the result."""
    start = time.perf_counter_ns()
    done = subprocess.run([program], cwd=run, input=b"Q", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=environment)
    return (time.perf_counter_ns() - start) / 1e9, done

def check(done, what, listing=True):
    if done.returncode != 0 or (listing and loaded not in done.stdout):
        sys.exit(f"time_calculation.sh: {what} failed (status {done.returncode}): "
                 + done.stderr.decode(errors="replace"))

def files_left():
    files = {}
    for name in results:
        with open(f"{run}/{name}", "rb") as f:
            files[name] = f.read()
    return files

reference = None   # the files the first chain left, which every other must leave as well

def one_run(chain):
    global reference
    what, folder, real = chain
    for name in os.listdir(run):
        os.remove(f"{run}/{name}")
    for name in names:
        shutil.copyfile(f"{data_set}/{name}", f"{run}/{name}")
    write_handover()
    environment = dict(os.environ, FLOOR_FILES=f"{work}/reference") if not real else None
    seconds, done = timed(f"{folder}/krv2", environment)
    check(done, what, real)
    files = files_left()
    lines = files["SEVEN.lin"].count(b"\r\n")
    if lines != 3 * 3003:
        sys.exit(f"time_calculation.sh: {what} failed ({lines} lines in SEVEN.lin)")
    if reference is None:
        reference = files
        os.makedirs(f"{work}/reference")
        for name, content in files.items():
            with open(f"{work}/reference/{name}", "wb") as f:
                f.write(content)
    elif real:
        for name in results:
            if files[name] != reference[name]:
                sys.exit(f"time_calculation.sh: {what} left another {name} than {chains[0][0]}")
    return seconds

def listing_run(folder):
    write_handover()
    seconds, done = timed(f"{folder}/krv4")
    check(done, "krv4")
    return seconds

# The peer: the system KRV1 entered above (shifts in ppm at 400 MHz; J(i,j) of the t-th pair,
# in the order (1,2), (1,3) .. (6,7), is (t % 9 + 1).(t % 4) Hz), in a warm Node process that
# computes its line list once for every line it is sent.
peer_process = None
if peer:
    pairs = [(i, j) for i in range(1, 8) for j in range(i + 1, 8)]
    system = {"mhz": 400, "shifts_ppm": [1, 1.1, 2, 2.15, 3, 3.3, 4],
              "couplings_hz": [[i, j, float(f"{t % 9 + 1}.{t % 4}")] for t, (i, j) in enumerate(pairs, 1)]}
    peer_process = subprocess.Popen(["node", f"{repo}/bench/peer/line_list.mjs", json.dumps(system), "serve"],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    if peer_process.stdout.readline().strip() != "ready":
        sys.exit("time_calculation.sh: the peer did not start")
    chains.append(("peer", None, False))

def peer_run():
    peer_process.stdin.write("x\n")
    peer_process.stdin.flush()
    return float(peer_process.stdout.readline()) / 1000

def median_ms(times):
    return statistics.median(times) * 1000

def report(what, times):
    ms = sorted(t * 1000 for t in times)
    print(f"{what}, {len(ms)} runs: median {statistics.median(ms):.2f} ms, min {ms[0]:.2f} ms, max {ms[-1]:.2f} ms")

def timed_run(chain):
    return peer_run() if chain[0] == "peer" else one_run(chain)

for chain in chains:
    timed_run(chain)  # warm the file cache; the first leaves the reference files
times = {chain[0]: [] for chain in chains}
for turn in range(runs):
    # The order turns round from one turn to the next, so that no chain always runs first.
    shift = turn % len(chains)
    for chain in chains[shift:] + chains[:shift]:
        times[chain[0]].append(timed_run(chain))
if peer_process:
    peer_process.stdin.write("\n")
    peer_process.stdin.close()
    peer_process.wait()
titles = {"floor": "seven spins, the floor (three static programs, the same files)",
          "peer": "seven spins, the peer (nmr-processing simulate1D, the line list in a warm Node process)"}
for what, folder, real in chains:
    shown = {"this": folders[0], "baseline": folders[-1]}.get(what)
    report(titles.get(what, f"seven spins, krv2 + krv3 + krv4, {what} ({shown})"), times[what])
if count > 1:
    print(f"ratio this / baseline: {median_ms(times['this']) / median_ms(times['baseline']):.3f}"
          f" (medians {median_ms(times['this']):.2f} and {median_ms(times['baseline']):.2f} ms);"
          f" files the same byte for byte in every run")
if peer:
    print(f"ratio this / peer: {median_ms(times['this']) / median_ms(times['peer']):.3f}"
          f" (medians {median_ms(times['this']):.2f} and {median_ms(times['peer']):.2f} ms)")

krv4_times = {what: [] for what, _, real in chains if real}
for what, folder, real in chains:
    if real:
        listing_run(folder)
for turn in range(runs):
    for what, folder, real in chains:
        if real:
            krv4_times[what].append(listing_run(folder))
for what, times_of in krv4_times.items():
    report(f"krv4 alone (start-up, 3003 lines loaded, Q), {what}", times_of)
EOF
