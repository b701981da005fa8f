// line_list.mjs -- the peer of bench/time_calculation.sh: the line list of one spin system
// computed again and again in this one warm Node process by nmr-processing's simulate1D, the
// median of the timed runs printed in milliseconds.
//
// Usage: node line_list.mjs SYSTEM_JSON RUNS | serve
//   SYSTEM_JSON  {"mhz": 400, "shifts_ppm": [...], "couplings_hz": [[i, j, J], ...]} (spins from 1)
//   RUNS         timed runs after the warm-up; prints one line:
//                "median_ms <m> min_ms <a> max_ms <b> runs <n>"
//   serve        after the warm-up, prints "ready", then for every line read on standard input
//                one timed run, its milliseconds on a line of their own (time_calculation.sh
//                interleaves them with the chain's runs)
//
// simulate1D computes every transition of the spin system (one cluster: all spins are coupled)
// and then sums the lines into a spectrum; the spectrum is made as small as it may be (a few
// points), so that what is timed is the line list.
import { simulate1D } from 'nmr-processing';

const [, , systemText, runsText] = process.argv;
const system = JSON.parse(systemText);
const n = system.shifts_ppm.length;
const couplings = Array.from({ length: n }, () => new Array(n).fill(0));
for (const [i, j, hz] of system.couplings_hz) {
  couplings[i - 1][j - 1] = hz;
  couplings[j - 1][i - 1] = hz;
}
const spinSystem = { chemicalShifts: system.shifts_ppm, couplingConstants: couplings };
const options = { frequency: system.mhz, from: 0, to: 5, nbPoints: 4, lineWidth: 1, maxClusterSize: n };

function once() {
  const start = process.hrtime.bigint();
  const spectrum = simulate1D(spinSystem, options);
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (spectrum.y.length !== options.nbPoints) throw new Error('simulate1D gave no spectrum');
  return ms;
}

// Warm: the code compiled and optimised, as in a process that has run it before.
for (let k = 0; k < 10; ++k) once();
if (runsText === 'serve') {
  const { createInterface } = await import('node:readline');
  console.log('ready');
  for await (const line of createInterface({ input: process.stdin })) {
    if (line === '') break;
    console.log(once().toFixed(4));
  }
} else {
  const runs = Number(runsText ?? 21);
  const times = [];
  for (let k = 0; k < runs; ++k) times.push(once());
  times.sort((a, b) => a - b);
  const median = runs % 2 ? times[(runs - 1) / 2] : (times[runs / 2 - 1] + times[runs / 2]) / 2;
  console.log(`median_ms ${median.toFixed(3)} min_ms ${times[0].toFixed(3)} max_ms ${times[runs - 1].toFixed(3)} runs ${runs}`);
}
