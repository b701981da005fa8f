// krvsim_reader.test.mjs -- the JCAMP-DX files of krvsim opened by jcampconverter, the reader of
// the export test: for a system given as a file the reader must see the number of points, the
// first and last abscissa, the observe frequency and nucleus, the linewidth, and ordinates equal
// to the Lorentzian sum of the lines of krvsim's own line list to 1e-6 of its maximum.
//
// KRVSIM names the built program, KRV_FOLDER an empty folder to work in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { convert } from 'jcampconverter';

const program = process.env.KRVSIM;
const folder = process.env.KRV_FOLDER;

const abx = {
  name: 'phenylalanine CH2-CH',
  spectrometer_mhz: 100,
  spins: [{ label: 'HA', shift_ppm: 3.28 }, { label: 'HB', shift_ppm: 3.12 }, { label: 'HX', shift_ppm: 3.98 }],
  couplings_hz: [['HA', 'HB', -14.5], ['HA', 'HX', 5.2], ['HB', 'HX', 8.0]],
};

const cases = [
  { stem: 'ABX', system: abx, args: [], linewidth: 0.5, points: 65536, nucleus: '1H' },
  { stem: 'CF', system: { ...abx, nucleus: '19F', linewidth_hz: 1.5, points: 8193, from_ppm: 4.3, to_ppm: 2.6 },
    args: [], linewidth: 1.5, points: 8193, fromPpm: 4.3, toPpm: 2.6, nucleus: '19F' },
  { stem: 'WIDE', system: abx, args: ['--linewidth', '2', '--points', '4000'], linewidth: 2, points: 4000,
    nucleus: '1H' },
];

/// krvsim's line list: frequency and intensity of every row.
function csvLines(file) {
  return readFileSync(file, 'latin1').split(/\r\n/).slice(1).filter((line) => line !== '').map((line) => {
    const [, hz, , intensity] = line.split(',');
    return { hz: Number(hz), intensity: Number(intensity) };
  });
}

for (const c of cases) {
  test(`${c.stem} ${c.args.join(' ')}: the reader sees the spectrum krvsim wrote`, () => {
    writeFileSync(join(folder, `${c.stem}.json`), JSON.stringify(c.system));
    const written = execFileSync(program, [...c.args, `${c.stem}.json`], { cwd: folder, encoding: 'latin1' });
    assert.equal(written, `${c.stem}.csv\n${c.stem}.jdx\n${c.stem}.svg\n`);
    const lines = csvLines(join(folder, `${c.stem}.csv`));
    assert.ok(lines.length >= 10);
    const mhz = c.system.spectrometer_mhz;

    const result = convert(readFileSync(join(folder, `${c.stem}.jdx`), 'latin1'), { keepRecordsRegExp: /.*/ });
    assert.equal(result.flatten.length, 1);
    const entry = result.flatten[0];
    assert.equal(entry.dataType, 'NMR SPECTRUM');
    assert.equal(entry.xType, c.nucleus);
    assert.equal(entry.spectra.length, 1);
    const spectrum = entry.spectra[0];
    assert.equal(spectrum.observeFrequency, mhz);
    assert.equal(entry.meta['LINEWIDTH HZ'], c.linewidth);

    const x = Array.from(spectrum.data.x, (ppm) => ppm * mhz);
    const y = spectrum.data.y;
    assert.equal(x.length, c.points);
    assert.equal(y.length, c.points);
    const margin = 20 * c.linewidth;
    const first = c.fromPpm !== undefined ? c.fromPpm * mhz : Math.max(...lines.map((line) => line.hz)) + margin;
    const last = c.toPpm !== undefined ? c.toPpm * mhz : Math.min(...lines.map((line) => line.hz)) - margin;
    const step = (first - last) / (c.points - 1);
    assert.ok(Math.abs(x[0] - first) <= 1e-6 * step, `first x ${x[0]} Hz, expected ${first}`);
    assert.ok(Math.abs(x[c.points - 1] - last) <= 1e-6 * step, `last x ${x[c.points - 1]} Hz, expected ${last}`);

    const scale = 2 / c.linewidth;
    let largest = 0;
    const expected = new Float64Array(c.points);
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
    assert.ok(worst <= 1e-6 * largest, `ordinate ${where}: ${y[where]} against ${expected[where]}, maximum ${largest}`);
  });
}
