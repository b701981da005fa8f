// simulate1d.mjs -- the peer of the krvsim benchmark: nmr-processing's simulate1D on the systems
// of a spin-system file (JSON Lines, krvsim's format), timed in this one warm Node process
//
// Usage: node simulate1d.mjs SYSTEMS.jsonl RUNS [NB_POINTS]
// Each system is made into the library's spin system (shifts in ppm, couplings in Hz, spin 1/2
// throughout) and simulated whole (maxClusterSize = its spin count), with the file's linewidth,
// over the range of its shifts and 20 linewidths more, at NB_POINTS points (default: the
// library's 16384). Every system is simulated once untimed to warm the process, then RUNS times
// over the file; the output is one JSON line: the median, least and largest milliseconds of one
// system.
import { readFileSync } from 'node:fs';
import { simulate1D } from 'nmr-processing';

const [file, runsText, pointsText] = process.argv.slice(2);
const runs = Number(runsText);
const nbPoints = pointsText ? Number(pointsText) : 16384;

function peerSystem(system) {
  const n = system.spins.length;
  const labels = system.spins.map((spin, k) => spin.label ?? String(k + 1));
  const index = (name) => (typeof name === 'number' ? name - 1 : labels.indexOf(name));
  const j = Array.from({ length: n }, () => new Array(n).fill(0));
  for (const [a, b, hz] of system.couplings_hz ?? []) {
    j[index(a)][index(b)] = hz;
    j[index(b)][index(a)] = hz;
  }
  const shifts = system.spins.map((spin) => spin.shift_ppm);
  const linewidth = system.linewidth_hz ?? 0.5;
  const margin = (20 * linewidth) / system.spectrometer_mhz;
  return {
    spinSystem: { chemicalShifts: shifts, couplingConstants: j, levels: new Array(n).fill(2) },
    options: {
      frequency: system.spectrometer_mhz,
      from: Math.min(...shifts) - 0.1 - margin,
      to: Math.max(...shifts) + 0.1 + margin,
      lineWidth: linewidth,
      nbPoints,
      maxClusterSize: n,
      isProton: true,
    },
  };
}

const systems = readFileSync(file, 'utf8').split('\n').filter((line) => line.trim() !== '')
  .map((line) => peerSystem(JSON.parse(line)));

let sink = 0;
const simulate = ({ spinSystem, options }) => {
  // A fresh copy each time: the library may keep what it derives in the object it is given.
  const copy = { ...spinSystem, couplingConstants: spinSystem.couplingConstants.map((row) => row.slice()) };
  const { y } = simulate1D(copy, options);
  sink += y[y.length >> 1];
};

for (const system of systems) simulate(system);
const ms = [];
for (let r = 0; r < runs; r++) {
  for (const system of systems) {
    const start = process.hrtime.bigint();
    simulate(system);
    ms.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
}
ms.sort((a, b) => a - b);
const median = ms.length % 2 ? ms[ms.length >> 1] : (ms[ms.length / 2 - 1] + ms[ms.length / 2]) / 2;
console.log(JSON.stringify({ systems: systems.length, runs, nbPoints, median_ms: median, min_ms: ms[0],
  max_ms: ms[ms.length - 1], checksum: Number.isFinite(sink) }));
