// reader.test.mjs -- the JCAMP-DX files of krvexport opened by jcampconverter, a JCAMP-DX reader
// used by spectrum viewers: for three calculated systems the reader must see the number of points, the first
// and last abscissa, the observe frequency and nucleus, the owner, the shift reference and the
// linewidth, and ordinates equal to the Lorentzian sum of the line file's lines of at least 1e-6
// of the strongest to 1e-6 of its maximum; the peak table of --peaks must read as those lines.
//
// KRVEXPORT names the built program, KRV_SYSTEMS the folder in which export_systems calculated
// the data sets AB, ABX and SEVEN.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { convert } from 'jcampconverter';

const program = process.env.KRVEXPORT;
const systems = process.env.KRV_SYSTEMS;

/// The numbers of a data file of the suite, one per line, exponent letter D or E.
function numbers(file) {
  return readFileSync(join(systems, file), 'latin1')
    .split(/\r\n/)
    .filter((line) => line.trim() !== '')
    .map((line) => Number(line.trim().replace(/[Dd]/, 'e')));
}

/// The data set as the test reads it, independently of krvexport: the spectrometer frequency
/// (the parameter file's second value) and the frequency and intensity of every line-file entry.
function dataSet(name) {
  const mhz = numbers(`${name}.0`)[1];
  const entries = numbers(`${name}.lin`);
  const lines = [];
  for (let k = 0; k + 2 < entries.length; k += 3) lines.push({ hz: entries[k + 1], intensity: entries[k + 2] });
  return { mhz, lines };
}

/// The lines krvexport keeps: at least minIntensity times the strongest.
function kept(lines, minIntensity) {
  const strongest = Math.max(...lines.map((line) => line.intensity));
  return lines.filter((line) => line.intensity >= minIntensity * strongest);
}

const cases = [
  { name: 'AB', lines: 4, args: ['--peaks'], linewidth: 0.5, points: 65536, peaks: true },
  { name: 'ABX', lines: 15, args: ['--linewidth', '1.5', '--points', '8193', '--from', '4.3', '--to', '1.8'],
    linewidth: 1.5, points: 8193, fromPpm: 4.3, toPpm: 1.8 },
  { name: 'SEVEN', lines: 3003, args: ['--nucleus', '19F', '--peaks'], linewidth: 0.5, points: 65536, nucleus: '19F',
    peaks: true },
  { name: 'SEVEN', lines: 3003, args: ['--min-intensity', '0', '--points', '20000'], linewidth: 0.5, points: 20000,
    minIntensity: 0 },
];

for (const c of cases) {
  test(`${c.name} ${c.args.join(' ')}: the reader sees the spectrum krvexport wrote`, () => {
    const written = execFileSync(program, [...c.args, c.name], { cwd: systems, encoding: 'latin1' });
    assert.equal(written, `${c.name}.jdx\n${c.name}.csv\n` + (c.peaks ? `${c.name}.peaks.jdx\n` : ''));
    const { mhz, lines: all } = dataSet(c.name);
    assert.equal(all.length, c.lines);
    const lines = kept(all, c.minIntensity ?? 1e-6);

    // Every label kept, the private ones too.
    const result = convert(readFileSync(join(systems, `${c.name}.jdx`), 'latin1'), { keepRecordsRegExp: /.*/ });
    assert.equal(result.flatten.length, 1);
    const entry = result.flatten[0];
    assert.equal(entry.dataType, 'NMR SPECTRUM');
    assert.equal(entry.xType, c.nucleus ?? '1H');
    assert.equal(entry.spectra.length, 1);
    const spectrum = entry.spectra[0];
    assert.equal(spectrum.observeFrequency, mhz);
    assert.equal(entry.info.OWNER, 'PUBLIC DOMAIN');
    assert.equal(entry.meta['LINEWIDTH HZ'], c.linewidth);  // a private label: meta

    // The reader gives the abscissa in ppm: back to Hz with the observe frequency.
    const x = Array.from(spectrum.data.x, (ppm) => ppm * mhz);
    const y = spectrum.data.y;
    assert.equal(x.length, c.points);
    assert.equal(y.length, c.points);
    const margin = 20 * c.linewidth;
    const highest = Math.max(...lines.map((line) => line.hz));
    const lowest = Math.min(...lines.map((line) => line.hz));
    const first = c.fromPpm !== undefined ? c.fromPpm * mhz : highest + margin;
    const last = c.toPpm !== undefined ? c.toPpm * mhz : lowest - margin;
    const step = (first - last) / (c.points - 1);
    assert.ok(Math.abs(x[0] - first) <= 1e-6 * step, `first x ${x[0]} Hz, expected ${first}`);
    assert.ok(Math.abs(x[c.points - 1] - last) <= 1e-6 * step, `last x ${x[c.points - 1]} Hz, expected ${last}`);
    const reference = entry.info['.SHIFTREFERENCE'].split(',').map((field) => field.trim());
    assert.deepEqual(reference.slice(0, 3), ['INTERNAL', 'TMS', '1']);
    assert.ok(Math.abs(Number(reference[3]) * mhz - first) <= 1e-6 * step, `shift reference ${reference[3]} ppm`);

    // The Lorentzian sum of all lines at every point of the grid.
    const scale = 2 / c.linewidth;
    const expected = new Float64Array(c.points);
    let largest = 0;
    for (let j = 0; j < c.points; j++) {
      const at = first + (last - first) * (j / (c.points - 1));
      let sum = 0;
      for (const line of lines) {
        const u = (at - line.hz) * scale;
        sum += line.intensity / (1 + u * u);
      }
      expected[j] = sum;
      largest = Math.max(largest, sum);
    }
    assert.ok(largest > 0);
    let worst = 0;
    let where = 0;
    for (let j = 0; j < c.points; j++) {
      const error = Math.abs(y[j] - expected[j]);
      if (error > worst) [worst, where] = [error, j];
    }
    assert.ok(worst <= 1e-6 * largest,
      `ordinate ${where}: ${y[where]} against ${expected[where]}, maximum ${largest}`);
  });

  if (c.peaks) {
    test(`${c.name}: the reader sees the peak table krvexport wrote`, () => {
      const { mhz, lines: all } = dataSet(c.name);
      const lines = kept(all, 1e-6).sort((a, b) => b.hz - a.hz);
      const entry = convert(readFileSync(join(systems, `${c.name}.peaks.jdx`), 'latin1')).flatten[0];
      assert.equal(entry.dataType, 'NMR PEAK TABLE');
      const peaks = entry.spectra[0];
      assert.ok(peaks.isPeaktable);
      assert.equal(peaks.data.x.length, lines.length);
      for (let k = 0; k < lines.length; k++) {
        // The reader gives ppm; the line file's values hold 16 digits.
        assert.ok(Math.abs(peaks.data.x[k] * mhz - lines[k].hz) <= 1e-9 * Math.max(1, Math.abs(lines[k].hz)),
          `peak ${k}: ${peaks.data.x[k] * mhz} Hz against ${lines[k].hz}`);
        assert.ok(Math.abs(peaks.data.y[k] - lines[k].intensity) <= 1e-15 * lines[k].intensity + 1e-300);
      }
    });
  }
}
