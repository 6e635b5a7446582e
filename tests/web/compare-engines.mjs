// The WebAssembly engine against the native one (brackwind_web_native) on the table
// of cases in cases.mjs, sample by sample; and, given its native twin
// (brackwind_web_native_soft_flush: the web build's software flushing, compiled
// natively, the hardware's flush modes off), the twin against the native engine too,
// in its output and in every value it keeps.
//   node --no-experimental-fetch compare-engines.mjs NATIVE_TOOL SITE_DIR [SOFT_FLUSH_TOOL]
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { cases, encode } from './cases.mjs';
import { compareSamples, countSubnormals, trailingZeros } from './compare.mjs';

const [nativeTool, site, softFlushTool] = process.argv.slice(2);
if (!nativeTool || !site) throw new Error('usage: compare-engines.mjs NATIVE_TOOL SITE_DIR');
const module = await import(pathToFileURL(join(site, 'brackwind-engine.js')).href);
const options = { wasmBinary: readFileSync(join(site, 'brackwind-engine.wasm')) };
const work = mkdtempSync(join(tmpdir(), 'brackwind-web-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));

function native(args, tool = nativeTool) {
  const result = spawnSync(tool, args, { encoding: 'utf8' });
  assert.equal(result.status, 0, `${tool} ${args.join(' ')}: ${result.stderr}`);
  return result.stdout;
}

function floats(path) {
  const bytes = readFileSync(path);
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
}

async function runWasm(ops) {
  let engine = null;
  const chunks = [];
  for (const op of ops) {
    if (op.create !== undefined) {
      engine?.destroy();
      engine = await module.createEngine(op.create, options);
    } else if (op.reset !== undefined) engine.reset(op.reset);
    else if (op.params) engine.setParameters(op.params);
    else {
      const left = op.block.left.slice();
      const right = op.block.right.slice();
      engine.process(left, right);
      chunks.push(left, right);
    }
  }
  engine?.destroy();
  const out = new Float32Array(chunks.reduce((n, c) => n + c.length, 0));
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

const findings = [];
for (const [index, c] of cases().entries()) {
  test(c.name, async () => {
    const opsPath = join(work, `case-${index}.ops`);
    const outPath = join(work, `case-${index}.out`);
    writeFileSync(opsPath, encode(c.ops));
    const statePath = join(work, `case-${index}.state`);
    native(['run', opsPath, outPath, statePath]);
    const expected = floats(outPath);
    const actual = await runWasm(c.ops);
    const r = compareSamples(actual, expected);
    // Blocks of equal length alternate left and right: the end of the stream is the end in time.
    const zeros = { wasm: trailingZeros(actual), native: trailingZeros(expected) };
    findings.push({ name: c.name, frames: actual.length / 2, ...r, zeros, rate: c.rate });
    assert.equal(r.differing, 0, `${r.differing} samples differ, the first at ${r.firstDifference}, up to ${r.maxDifference}`);
    assert.equal(countSubnormals(actual), 0, 'a subnormal number left the web engine');
    assert.equal(countSubnormals(expected), 0, 'a subnormal number left the native engine');
    if (c.silentFor) {
      assert.ok(zeros.native >= 2 * c.silentFor * c.rate, `the native engine's tail ends in only ${zeros.native} zeros`);
      assert.equal(zeros.wasm, zeros.native, 'exact silence begins at another sample');
    }
    if (softFlushTool) {
      // The twin also keeps what the plug-in keeps: every slot of its delay lines and
      // every last output, with no subnormal among them.
      const twinPath = join(work, `case-${index}.twin`);
      const twinStatePath = join(work, `case-${index}.twin-state`);
      native(['run', opsPath, twinPath, twinStatePath], softFlushTool);
      const t = compareSamples(floats(twinPath), expected);
      assert.equal(t.differing, 0, `native twin: ${t.differing} samples differ, the first at ${t.firstDifference}`);
      const twinState = floats(twinStatePath);
      const k = compareSamples(twinState, floats(statePath));
      assert.equal(k.differing, 0, `native twin: ${k.differing} kept values differ, the first at ${k.firstDifference}`);
      assert.equal(countSubnormals(twinState), 0, 'the native twin keeps a subnormal number');
    }
  });
}

for (const rate of [44100, 48000, 96000])
  test(`demo signal at ${rate} Hz is the native port's, bit for bit`, async () => {
    const path = join(work, `demo-${rate}.f32`);
    native(['demo', String(rate), path]);
    const demo = await module.demoSignal(rate, options);
    const both = new Float32Array(2 * demo.left.length);
    both.set(demo.left);
    both.set(demo.right, demo.left.length);
    assert.equal(compareSamples(both, floats(path)).differing, 0);
  });

test('summary', () => {
  for (const f of findings)
    console.log(
      `# ${f.name}: ${f.frames} frames, ${f.differing} samples differ` +
        (f.differing ? `, at most ${f.maxDifference.toExponential(3)} (2^${Math.log2(f.maxDifference).toFixed(1)})` : '') +
        (f.rate ? `; exact zeros from ${((f.frames - f.zeros.native / 2) / f.rate).toFixed(2)} s into the run on` : '')
    );
});
