// The page in headless Chromium (the system's, through puppeteer-core): it loads with
// no console error and no request beyond its own server, its controls and keys set
// the values the worklet's engine receives, a preset sets all four, and its Download
// of the demo is the native engine's render of the same demo and setting. It also
// passes axe-core's WCAG 2.0/2.1 A and AA audit, each control's focus ring has 3:1
// against the editor's picture under it, and the page fits a phone's width.
//   node page-test.mjs --site DIR --native TOOL --chromium PATH --modules NODE_MODULES
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { compareSamples } from './compare.mjs';
import { hex, ringBands, weakestContrast } from './focus-ring.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..');
const { values: args } = parseArgs({
  options: { site: { type: 'string' }, native: { type: 'string' }, chromium: { type: 'string' }, modules: { type: 'string' } },
});
const puppeteer = createRequire(join(resolve(args.modules), '..', 'resolve-from-here.js'))('puppeteer-core');
const work = mkdtempSync(join(tmpdir(), 'brackwind-page-'));
mkdirSync(join(work, 'downloads'));
const ids = ['dry_wet', 'comb_time', 'variation', 'feedback'];

// The factory presets, read here from their source file rather than from the page.
const presets = readFileSync(join(repo, 'resources/presets/factory-presets.txt'), 'utf8')
  .split('\n')
  .filter((l) => l.trim() && !l.startsWith('#'))
  .map((l) => l.split('|').map((f) => f.trim()))
  .map(([name, dryWet, variation, combTime, feedback, description]) => ({
    name,
    description,
    values: { dry_wet: +dryWet, comb_time: +combTime, variation: +variation, feedback: +feedback },
  }));

let server, browser, page, origin;
const problems = [];
const requests = [];

// A tab in a browser context of its own, with its listeners.
let context = null;
async function openPage() {
  await context?.close();
  context = await browser.createBrowserContext();
  page = await context.newPage();
  page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('response', async (r) => {
    const length = await r.buffer().then((b) => b.length, () => 0);
    requests.push({ url: r.url(), length });
  });
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {
    behavior: 'allow',
    downloadPath: join(work, 'downloads'),
    browserContextId: context.id,
  });
}

before(async () => {
  server = spawn(process.execPath, [join(repo, 'web/tools/serve.mjs'), args.site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  origin = await new Promise((resolve) => server.stdout.once('data', (d) => resolve(String(d).trim().replace(/\/$/, ''))));
  browser = await puppeteer.launch({
    executablePath: args.chromium,
    headless: true,
    userDataDir: join(work, 'profile'),
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
  });
  await openPage();
});

after(async () => {
  await browser?.close();
  server?.kill();
  rmSync(work, { recursive: true, force: true });
});

const f32 = (x) => Math.fround(x);
const knobValue = (id) => page.$eval(`#knob-${id}`, (e) => Number(e.getAttribute('aria-valuenow')));
const knobValues = async () => Object.fromEntries(await Promise.all(ids.map(async (id) => [id, await knobValue(id)])));

// Polls the worklet until its engine's last block used `expected` (plain values).
async function engineReceives(expected) {
  const want = { dryWet: f32(expected.dry_wet), combTime: f32(expected.comb_time), variation: f32(expected.variation), feedback: f32(expected.feedback) };
  let last = null;
  for (let i = 0; i < 100; ++i) {
    last = await page.evaluate(() => window.brackwind.engineState());
    const e = last?.engine;
    if (e && e.dryWet === want.dryWet && e.combTime === want.combTime && e.variation === want.variation && e.feedback === want.feedback)
      return e;
    await new Promise((r) => setTimeout(r, 30));
  }
  assert.fail(`the engine never received ${JSON.stringify(want)}; last ${JSON.stringify(last)}`);
}

async function downloadWav() {
  // The browser writes over a file of the same name: start from an empty folder.
  const dir = join(work, 'downloads');
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir);
  await page.click('#download');
  for (let i = 0; i < 200; ++i) {
    const fresh = readdirSync(dir).filter((f) => f.endsWith('.wav'));
    if (fresh.length) return readFileSync(join(dir, fresh[0]));
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`no WAV was downloaded; the page says: ${await page.$eval('#status', (e) => e.textContent)}`);
}

// { rate, left, right } as 24-bit integers.
function parseWav(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  assert.equal(bytes.toString('ascii', 0, 4), 'RIFF');
  assert.equal(view.getUint16(20, true), 1);
  assert.equal(view.getUint16(22, true), 2);
  assert.equal(view.getUint16(34, true), 24);
  const rate = view.getUint32(24, true);
  const frames = view.getUint32(40, true) / 6;
  const left = new Int32Array(frames);
  const right = new Int32Array(frames);
  for (let i = 0, at = 44; i < frames; ++i)
    for (const channel of [left, right]) {
      channel[i] = (view.getUint8(at) | (view.getUint8(at + 1) << 8) | (view.getInt8(at + 2) << 16));
      at += 3;
    }
  return { rate, left, right };
}

// The WAV format's rule: clamp to full scale, round to the nearest 2^-23.
const to24 = (x) => Math.max(-8388608, Math.min(8388607, Math.round(x * 8388608)));
function nativeRender(args_) {
  const out = join(work, `native-${Date.now()}.f32`);
  const r = spawnSync(args.native, [...args_, out], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  const bytes = readFileSync(out);
  const all = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
  const half = all.length / 2;
  return { left: Int32Array.from(all.subarray(0, half), to24), right: Int32Array.from(all.subarray(half), to24) };
}

function assertSameInts(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: length`);
  const a = new Float32Array(actual);
  const b = new Float32Array(expected);
  const r = compareSamples(a, b);
  assert.equal(r.differing, 0, `${what}: ${r.differing} samples differ, the first at ${r.firstDifference}`);
}

test('the page loads with no console error, only from its own server, under 500 KB', async () => {
  await page.goto(`${origin}/`, { waitUntil: 'networkidle0' });
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  assert.deepEqual(problems, []);
  for (const r of requests) assert.ok(r.url.startsWith(origin + '/') || r.url.startsWith('blob:') || r.url.startsWith('data:'), r.url);
  const weight = requests.reduce((n, r) => n + r.length, 0);
  console.log(`# page weight: ${weight} bytes in ${requests.length} requests`);
  assert.ok(weight < 500 * 1024, `${weight} bytes`);
  // Every control is a slider with its value announced.
  for (const id of ids) {
    const a = await page.$eval(`#knob-${id}`, (e) => ({ role: e.getAttribute('role'), now: e.getAttribute('aria-valuenow'), text: e.getAttribute('aria-valuetext') }));
    assert.equal(a.role, 'slider');
    assert.ok(Number.isFinite(Number(a.now)) && a.text.length > 0, JSON.stringify(a));
  }
});

test('a setting in the address is taken, and a bad one ignored', async () => {
  await page.goto(`${origin}/#dry_wet=0.42&comb_time=0.3&variation=banana&feedback=7`, { waitUntil: 'networkidle0' });
  await page.waitForSelector('body[data-ready="true"]');
  const v = await knobValues();
  assert.equal(v.dry_wet, 0.42);
  assert.equal(v.comb_time, 0.3);
  assert.equal(v.feedback, 1, 'clamped to the top of the range');
  const defaults = await page.evaluate(() => window.brackwind.values());
  assert.equal(v.variation, defaults.variation);
});

test('the controls and keys change the values the engine receives', async () => {
  await page.goto(`${origin}/#dry_wet=0.5&comb_time=0.2&variation=0.3&feedback=0.5`, { waitUntil: 'networkidle0' });
  await page.waitForSelector('body[data-ready="true"]');
  await page.click('#play');
  await engineReceives(await knobValues());

  const keys = [
    ['feedback', 'ArrowUp', (b, a) => a > b],
    ['feedback', 'PageDown', (b, a) => a < b],
    ['comb_time', 'ArrowDown', (b, a) => a < b],
    ['variation', 'PageUp', (b, a) => a > b],
    ['dry_wet', 'ArrowRight', (b, a) => a > b],
    ['dry_wet', 'Home', (b, a) => a === 0],
    ['feedback', 'End', (b, a) => a === 1],
  ];
  for (const [id, key, changed] of keys) {
    const before_ = await knobValue(id);
    await page.focus(`#knob-${id}`);
    await page.keyboard.press(key);
    const after_ = await knobValue(id);
    assert.ok(changed(before_, after_), `${key} on ${id}: ${before_} → ${after_}`);
    const e = await engineReceives(await knobValues());
    assert.equal(e.freeze, after_ >= 1 && id === 'feedback' ? true : e.freeze);
  }
  assert.equal((await engineReceives(await knobValues())).freeze, true, 'full feedback freezes');

  // Dragging upward turns variation up.
  const box = await (await page.$('#knob-variation')).boundingBox();
  const before_ = await knobValue('variation');
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 40, { steps: 4 });
  await page.mouse.up();
  assert.ok((await knobValue('variation')) > before_);
  await engineReceives(await knobValues());
  assert.match(await page.evaluate(() => location.hash), /variation=/);
  await page.click('#play');
});

test('a preset sets all four', async () => {
  const current = await knobValues();
  const preset = presets.find((p) => ids.every((id) => p.values[id] !== current[id]));
  assert.ok(preset, 'a preset that differs in all four');
  await page.select('#preset', preset.name);
  assert.deepEqual(await knobValues(), preset.values);
  await page.click('#play');
  await engineReceives(preset.values);
  await page.click('#play');
});

test("the demo's download is the native engine's render of it", async () => {
  const preset = presets.find((p) => p.name === 'Long Hall') ?? presets[1];
  await page.select('#preset', preset.name);
  const v = await knobValues();
  const wav = parseWav(await downloadWav());
  const native = nativeRender(['render-demo', String(wav.rate), '128', ...ids.map((id) => String(v[id])), '2']);
  assertSameInts(wav.left, native.left, 'left');
  assertSameInts(wav.right, native.right, 'right');
});

test('bypass gives the dry signal', async () => {
  await page.goto(`${origin}/`, { waitUntil: 'networkidle0' });
  await page.waitForSelector('body[data-ready="true"]');
  await page.click('#bypass');
  const wav = parseWav(await downloadWav());
  const dry = nativeRender(['demo', String(wav.rate)]);
  const tail = Math.round(2 * wav.rate);
  assertSameInts(wav.left, Int32Array.from([...dry.left, ...new Int32Array(tail)]), 'left');
  assertSameInts(wav.right, Int32Array.from([...dry.right, ...new Int32Array(tail)]), 'right');
  assert.deepEqual(problems, []);
});

test('a file the browser cannot decode gets a clear message', async () => {
  const path = join(work, 'not-audio.wav');
  writeFileSync(path, Buffer.from('RIFF\u0000\u0000\u0000\u0000WAVEthis is not audio', 'latin1'));
  await (await page.$('#file')).uploadFile(path);
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('could not be decoded'), { timeout: 10000 });
  assert.equal(await page.$eval('#source-file', (e) => e.checked), false, 'the demo stays the source');
});

test('a browser without AudioWorklet is told so', async () => {
  const bare = await context.newPage();
  await bare.evaluateOnNewDocument(() => {
    delete window.AudioWorkletNode;
  });
  await bare.goto(`${origin}/`, { waitUntil: 'networkidle0' });
  await bare.waitForFunction(() => document.getElementById('status').textContent.includes('AudioWorklet'), { timeout: 10000 });
  assert.equal(await bare.$eval('#play', (e) => e.disabled), true);
  await bare.close();
});

// The accessibility audit: axe-core (from the lock file) with the WCAG 2.0 and 2.1
// level A and AA rules, in a tab of its own, on each state a listener meets. Any
// violation fails, listed with the elements it was found on.
const wcagTags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
const axeSource = readFileSync(join(resolve(args.modules), 'axe-core', 'axe.min.js'), 'utf8');

async function audit(tab) {
  if (!(await tab.evaluate(() => typeof window.axe === 'object'))) await tab.evaluate(axeSource);
  return tab.evaluate((tags) => window.axe.run(document, { runOnly: { type: 'tag', values: tags } }), wcagTags);
}

function describeViolations(violations) {
  return violations
    .map((v) => [`${v.id} (${v.impact}): ${v.help} [${v.tags.filter((tag) => tag.startsWith('wcag')).join(', ')}]`,
      ...v.nodes.map((n) => `  ${n.target.join(' ')}: ${n.failureSummary.replace(/\s*\n\s*/g, ' ')}`)].join('\n'))
    .join('\n');
}

// Each state, how the tab reaches it, and the text the contrast rule must have
// measured there (so an audit that missed the text cannot pass).
const auditedStates = [
  {
    name: 'the page as loaded',
    measured: ids.map((id) => `#value-${id}`),
    async reach(tab) {
      await tab.goto(`${origin}/`, { waitUntil: 'networkidle0' });
      await tab.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
    },
  },
  {
    name: 'a preset chosen, its description shown',
    measured: ['#status', ...ids.map((id) => `#value-${id}`)],
    async reach(tab) {
      const { name, description } = presets[1];
      await tab.select('#preset', name);
      await tab.waitForFunction((text) => document.getElementById('status').textContent === text, { timeout: 10000 },
        `${name}: ${description}`);
    },
  },
  {
    name: 'an error shown (a file the browser cannot decode)',
    measured: ['#status'],
    async reach(tab) {
      const path = join(work, 'audit-not-audio.wav');
      writeFileSync(path, Buffer.from('RIFF\u0000\u0000\u0000\u0000WAVEthis is not audio', 'latin1'));
      await (await tab.$('#file')).uploadFile(path);
      await tab.waitForFunction(() => document.getElementById('status').textContent.includes('could not be decoded'), { timeout: 10000 });
    },
  },
];

test('the page passes the WCAG 2.0 and 2.1 A and AA audit', async (t) => {
  const tab = await context.newPage();
  try {
    for (const state of auditedStates)
      await t.test(state.name, async () => {
        await state.reach(tab);
        const result = await audit(tab);
        assert.equal(result.violations.length, 0, `${result.violations.length} violated rules:\n${describeViolations(result.violations)}`);
        const contrast = result.passes.find((r) => r.id === 'color-contrast');
        const measured = new Set(contrast?.nodes.map((n) => n.target.join(' ')));
        for (const selector of state.measured) assert.ok(measured.has(selector), `the contrast of ${selector} was not measured`);
        // The text closest to the contrast its size asks for.
        const closest = contrast.nodes
          .map((n) => ({ target: n.target.join(' '), ...n.any.find((c) => c.id === 'color-contrast').data }))
          .map((n) => ({ ...n, margin: n.contrastRatio / parseFloat(n.expectedContrastRatio) }))
          .reduce((a, b) => (b.margin < a.margin ? b : a));
        console.log(`# audit, ${state.name}: ${result.passes.length} rules passed, ${result.incomplete.length} left for review; ` +
          `closest to its threshold: ${closest.target}, ${closest.contrastRatio}:1 for ${closest.expectedContrastRatio}`);
      });
  } finally {
    await tab.close();
  }
});

// The focus ring of each control, drawn over the editor's picture, against every colour
// of that picture it can lie over or beside (the rule is in focus-ring.mjs). The ring
// comes from the control's computed style with keyboard focus on it; the colours from
// the page's own editor drawing (editor-view.js) in an offscreen canvas, in every
// setting that moves its overlay near a control (the pill with dry_wet; the variation
// ring, which reaches the variation and dry_wet controls at full comb_time and
// variation, turned through a full step of its circles; the comb_time disc; the
// feedback arcs), read in the band the ring covers and 2 pixels either side of it.
test("each control's focus ring has 3:1 against every colour of the editor under and beside it", async () => {
  const tab = await context.newPage();
  try {
    await tab.goto(`${origin}/`, { waitUntil: 'networkidle0' });
    await tab.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
    const rings = [];
    for (let i = 0; i < ids.length; ++i) {
      await tab.keyboard.press('Tab');
      const ring = await tab.evaluate(() => {
        const e = document.activeElement;
        const s = getComputedStyle(e);
        return {
          id: e.dataset.id, focusVisible: e.matches(':focus-visible'),
          box: { x: e.offsetLeft, y: e.offsetTop, width: e.offsetWidth, height: e.offsetHeight },
          style: { outlineStyle: s.outlineStyle, outlineWidth: s.outlineWidth, outlineOffset: s.outlineOffset,
            outlineColor: s.outlineColor, boxShadow: s.boxShadow },
        };
      });
      assert.ok(ids.includes(ring.id) && ring.focusVisible, `Tab ${i + 1} reaches a control, focus visible: ${JSON.stringify(ring)}`);
      rings.push({ ...ring, bands: ringBands(ring.style) });
    }
    assert.deepEqual(rings.map((r) => r.id).sort(), [...ids].sort(), 'Tab reaches each control once');

    const margin = 2;
    const regions = rings.map(({ box, bands }) => ({
      ...box,
      inner: Math.min(0, ...bands.map((b) => b.from)) - margin,
      outer: Math.max(0, ...bands.map((b) => b.to)) + margin,
    }));
    const sampled = await tab.evaluate(async (regions) => {
      const canvas = document.getElementById('editor');
      if (canvas.offsetLeft !== 0 || canvas.offsetTop !== 0) throw new Error('the picture is not at the editor\'s corner');
      const { EditorView } = await import(new URL('editor-view.js', location.href).href);
      const offscreen = document.createElement('canvas');
      offscreen.width = canvas.width;
      offscreen.height = canvas.height;
      const view = new EditorView(offscreen);
      const g = offscreen.getContext('2d');
      const start = view.ring.slice();
      const found = regions.map(() => new Set());
      let outside = 0;
      for (const dry_wet of [0, 0.1, 0.25, 0.5, 0.75, 0.9, 1])
        for (const comb_time of [0.01, 1, 3.9])
          for (const variation of [0, 0.5, 0.9, 1])
            for (const feedback of [0.3, 1])
              for (let turn = 0; turn < 6; ++turn) {
                // Six turns of 5 degrees: the circles sit 30 degrees apart.
                view.values = { dry_wet, comb_time, variation, feedback };
                view.ring = start.map((phase) => (phase + turn / 72) % 1);
                view.arcPhase = turn / 6;
                view.draw();
                const pixels = g.getImageData(0, 0, offscreen.width, offscreen.height).data;
                regions.forEach((r, k) => {
                  for (let y = Math.floor(r.y - r.outer); y < Math.ceil(r.y + r.height + r.outer); ++y)
                    for (let x = Math.floor(r.x - r.outer); x < Math.ceil(r.x + r.width + r.outer); ++x) {
                      const inside = x >= r.x - r.inner && x < r.x + r.width + r.inner && y >= r.y - r.inner && y < r.y + r.height + r.inner;
                      if (inside) continue;
                      if (x < 0 || y < 0 || x >= offscreen.width || y >= offscreen.height) {
                        ++outside;
                        continue;
                      }
                      const at = 4 * (y * offscreen.width + x);
                      found[k].add((pixels[at] << 16) | (pixels[at + 1] << 8) | pixels[at + 2]);
                    }
                });
              }
      return { colours: found.map((s) => [...s]), outside };
    }, regions);
    assert.equal(sampled.outside, 0, 'every ring lies on the editor\'s picture');

    const failures = [];
    rings.forEach((ring, k) => {
      const colours = sampled.colours[k].map((c) => ({ r: c >> 16, g: (c >> 8) & 255, b: c & 255 }));
      assert.ok(colours.length > 0, `no colour read around ${ring.id}`);
      const weakest = weakestContrast(ring.bands, colours);
      const bands = ring.bands.map((b) => `${hex(b.colour)} ${b.from}–${b.to} px`).join(', ') || 'none';
      console.log(`# focus ring of ${ring.id} (${bands}): ${colours.length} colours under and beside it; ` +
        `the weakest has ${weakest.ratio.toFixed(2)}:1 (against ${hex(weakest.against)})`);
      if (!(weakest.ratio >= 3)) failures.push(`${ring.id}: ${weakest.ratio.toFixed(2)}:1 against ${hex(weakest.against)} (bands: ${bands})`);
    });
    assert.deepEqual(failures, [], 'focus rings below 3:1');
  } finally {
    await tab.close();
  }
});

test("on a phone's 390-pixel-wide screen the page does not scroll sideways", async () => {
  const tab = await context.newPage();
  try {
    await tab.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
    await tab.goto(`${origin}/`, { waitUntil: 'networkidle0' });
    await tab.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
    const widths = await tab.evaluate(() => ({ scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth }));
    assert.ok(widths.scroll <= widths.client, `the page is ${widths.scroll} px wide in a ${widths.client} px viewport`);
  } finally {
    await tab.close();
  }
});

// The page at rest: after Stop, once the tail has rung out to exact zero and a second
// of silence has passed, the AudioContext is suspended and the worklet's engine runs
// no more blocks; Play wakes it.
test('a page at rest runs no audio callbacks, and Play resumes them', async () => {
  // A fresh tab (no bypass left on). Short combs and a little feedback: flushed as in the
  // plug-in, the tail reaches exact zero within about eight seconds; unflushed, it would
  // circle below 2^-126 for ever.
  await openPage();
  await page.goto(`${origin}/#dry_wet=0.5&comb_time=0.01&variation=0&feedback=0.3`, { waitUntil: 'networkidle0' });
  await page.waitForSelector('body[data-ready="true"]');
  const audio = () => page.evaluate(() => window.brackwind.audioState());
  const blocks = async () => (await page.evaluate(() => window.brackwind.engineState())).blocks;
  await page.click('#play');
  await page.waitForFunction(() => window.brackwind.audioState()?.state === 'running');
  const playing = await blocks();
  await new Promise((r) => setTimeout(r, 300));
  assert.ok((await blocks()) > playing, 'the worklet runs while the sound plays');
  await page.click('#play'); // stop

  const stopped = Date.now();
  await page.waitForFunction(() => window.brackwind.audioState()?.state === 'suspended', { timeout: 30000 });
  console.log(`# suspended ${((Date.now() - stopped) / 1000).toFixed(1)} s after Stop`);
  const rest = { audio: await audio(), blocks: await blocks() };
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal((await audio()).time, rest.audio.time, 'the audio clock stands still');
  assert.equal(await blocks(), rest.blocks, 'no audio callback at rest');

  await page.click('#play');
  await page.waitForFunction(() => window.brackwind.audioState()?.state === 'running');
  await new Promise((r) => setTimeout(r, 300));
  assert.ok((await blocks()) > rest.blocks, 'Play resumes the audio callbacks');
  await page.click('#play');
  assert.deepEqual(problems, []);
});
