// What one 128-frame block costs the engine in WebAssembly, in headless Chromium,
// against the native engine's time per block (the same wrapper, built as the plug-in
// is), on the same setting and input, in the same run: on noise, and on the silent
// tail after it, which rings out through the range of subnormal numbers to exact zero.
// Runs alternate between the engines and the two inputs; prints the medians and the
// ratios. With --soft-flush, the web build's arithmetic compiled natively
// (brackwind_web_native_soft_flush: flushing in software, no AVX2 loops) runs too, to
// tell the cost of the flushing and the vector width from that of WebAssembly itself.
//   node bench/web/block-cost.mjs --native TOOL --site DIR --modules NODE_MODULES
//       [--soft-flush TOOL] [--blocks N] [--runs R]
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const { values: args } = parseArgs({
  options: {
    native: { type: 'string' }, site: { type: 'string' }, modules: { type: 'string' }, 'soft-flush': { type: 'string' },
    chromium: { type: 'string', default: '/usr/bin/chromium' },
    blocks: { type: 'string', default: '20000' }, runs: { type: 'string', default: '5' },
  },
});
const blocks = Number(args.blocks);
const runs = Number(args.runs);
const puppeteer = createRequire(join(resolve(args.modules), '..', 'resolve-from-here.js'))('puppeteer-core');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Nanoseconds per block in the page: 2000 blocks of noise to settle, then `n` blocks
// of noise, or of silence for the tail, timed.
async function wasmBlock(page, n, tail) {
  return page.evaluate(async (n, tail) => {
    const { createEngine } = await import('./brackwind-engine.js');
    const engine = await createEngine(48000);
    engine.setParameters({ dryWet: 0.35, combTime: 0.05, variation: 0.35, feedback: 0.45 });
    const frames = 128, cycle = 64;
    const noise = new Float32Array(2 * frames * cycle);
    let seed = 1;
    for (let i = 0; i < noise.length; ++i) {
      seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
      noise[i] = (seed >>> 8) / 16777216 - 0.5;
    }
    const left = new Float32Array(frames), right = new Float32Array(frames);
    const block = (i, silent) => {
      if (silent) {
        left.fill(0);
        right.fill(0);
      } else {
        const at = 2 * frames * (i % cycle);
        left.set(noise.subarray(at, at + frames));
        right.set(noise.subarray(at + frames, at + 2 * frames));
      }
      engine.process(left, right);
    };
    for (let i = 0; i < 2000; ++i) block(i, false);
    const start = performance.now();
    for (let i = 0; i < n; ++i) block(i, tail);
    const ns = ((performance.now() - start) * 1e6) / n;
    engine.destroy();
    return ns;
  }, n, tail);
}

function nativeBlock(tool, n, tail) {
  const r = spawnSync(tool, ['time', '48000', String(n), tail ? 'tail' : 'noise'], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(r.stderr);
  return Number(r.stdout);
}

const server = spawn(process.execPath, [join(repo, 'web/tools/serve.mjs'), args.site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const origin = await new Promise((r) => server.stdout.once('data', (d) => r(String(d).trim())));
const profile = mkdtempSync(join(tmpdir(), 'brackwind-bench-'));
const browser = await puppeteer.launch({
  executablePath: args.chromium, headless: true, userDataDir: profile,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'],
});
try {
  const page = await browser.newPage();
  await page.goto(origin, { waitUntil: 'networkidle0' });
  const engines = [['wasm', 'WebAssembly in Chromium'], ['native', 'native']];
  if (args['soft-flush']) engines.push(['soft', 'native, software flush']);
  const times = Object.fromEntries(engines.map(([e]) => [e, { noise: [], tail: [] }]));
  // Run 0 only warms up (the browser compiles WebAssembly in tiers) and is not counted.
  for (let run = 0; run <= runs; ++run)
    for (const input of ['noise', 'tail']) {
      const tail = input === 'tail';
      const t = {
        wasm: await wasmBlock(page, blocks, tail),
        native: nativeBlock(args.native, blocks, tail),
        soft: args['soft-flush'] ? nativeBlock(args['soft-flush'], blocks, tail) : 0,
      };
      if (run === 0) continue;
      for (const [e] of engines) times[e][input].push(t[e]);
    }
  const us = (x) => (x / 1000).toFixed(2);
  const m = (engine, input) => median(times[engine][input]);
  console.log(`one 128-frame block at 48 kHz (Medium Room), median of ${runs} alternating runs of ${blocks} blocks:`);
  for (const [engine, label] of engines)
    for (const input of ['noise', 'tail'])
      console.log(`  ${label.padEnd(24)} ${input.padEnd(6)} ${us(m(engine, input)).padStart(7)} µs  ` +
        `(runs: ${times[engine][input].map(us).join(' ')})`);
  console.log(`  WebAssembly / native: noise ${(m('wasm', 'noise') / m('native', 'noise')).toFixed(2)}, ` +
    `tail ${(m('wasm', 'tail') / m('native', 'tail')).toFixed(2)}`);
  if (args['soft-flush'])
    console.log(`  native with software flush / native: noise ${(m('soft', 'noise') / m('native', 'noise')).toFixed(2)}; ` +
      `WebAssembly / native with software flush: noise ${(m('wasm', 'noise') / m('soft', 'noise')).toFixed(2)}`);
  console.log(`  tail / noise: WebAssembly ${(m('wasm', 'tail') / m('wasm', 'noise')).toFixed(2)}, ` +
    `native ${(m('native', 'tail') / m('native', 'noise')).toFixed(2)}; real time allows ${((128 / 48000) * 1e6).toFixed(0)} µs`);
} finally {
  await browser.close();
  server.kill();
  rmSync(profile, { recursive: true, force: true });
}
