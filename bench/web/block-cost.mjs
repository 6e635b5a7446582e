// What one 128-frame block costs the engine in WebAssembly, in headless Chromium,
// against the native engine's time per block (the same wrapper, built as the plug-in
// is), on the same setting and noise, in the same run. Prints both and the ratio.
//   node bench/web/block-cost.mjs --native TOOL --site DIR --modules NODE_MODULES [--blocks N] [--runs R]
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
    native: { type: 'string' }, site: { type: 'string' }, modules: { type: 'string' },
    chromium: { type: 'string', default: '/usr/bin/chromium' },
    blocks: { type: 'string', default: '20000' }, runs: { type: 'string', default: '5' },
  },
});
const blocks = Number(args.blocks);
const runs = Number(args.runs);
const puppeteer = createRequire(join(resolve(args.modules), '..', 'resolve-from-here.js'))('puppeteer-core');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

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
  const wasm = [];
  const native = [];
  // Run 0 only warms up (the browser compiles WebAssembly in tiers) and is not counted.
  for (let run = 0; run <= runs; ++run) {
    // Alternating, so that both see the same machine load.
    const w = await page.evaluate(async (n) => {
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
      const block = (i) => {
        const at = 2 * frames * (i % cycle);
        left.set(noise.subarray(at, at + frames));
        right.set(noise.subarray(at + frames, at + 2 * frames));
        engine.process(left, right);
      };
      for (let i = 0; i < 2000; ++i) block(i);
      const start = performance.now();
      for (let i = 0; i < n; ++i) block(i);
      const ns = ((performance.now() - start) * 1e6) / n;
      engine.destroy();
      return ns;
    }, blocks);
    const r = spawnSync(args.native, ['time', '48000', String(blocks)], { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(r.stderr);
    if (run === 0) continue;
    wasm.push(w);
    native.push(Number(r.stdout));
  }
  const w = median(wasm);
  const n = median(native);
  console.log(`one 128-frame block at 48 kHz, median of ${runs} runs of ${blocks} blocks:`);
  console.log(`  WebAssembly in Chromium: ${(w / 1000).toFixed(2)} µs  (runs: ${wasm.map((x) => (x / 1000).toFixed(2)).join(' ')})`);
  console.log(`  native:                  ${(n / 1000).toFixed(2)} µs  (runs: ${native.map((x) => (x / 1000).toFixed(2)).join(' ')})`);
  console.log(`  ratio (WebAssembly / native): ${(w / n).toFixed(2)}; real time allows ${((128 / 48000) * 1e6).toFixed(0)} µs`);
} finally {
  await browser.close();
  server.kill();
  rmSync(profile, { recursive: true, force: true });
}
