// The table of cases on which the WebAssembly engine must give the native one's bits.
// Each case is a list of operations, written once into a file that the native tool
// runs and run again here through the module: create, reset, parameters, blocks of
// input.
//
// The last cases drive values below the smallest normal float, which the plug-in's
// flush modes turn into zeros and the web engine flushes in software. `silentFor`
// marks the decays that must end in exact zeros: at least that many seconds of them
// close the run.

const rates = [44100, 48000, 96000];
const blocks = [1, 128, 441, 4096];

// Deterministic input: a 32-bit linear congruential generator scaled to [-0.5, 0.5).
export function noise(seed, n, gain = 1) {
  const out = new Float32Array(n);
  let s = seed >>> 0;
  for (let i = 0; i < n; ++i) {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    out[i] = gain * ((s >>> 8) / 16777216 - 0.5);
  }
  return out;
}

// Appends `frames` frames in blocks of `block`; each block may first set parameters.
function run(ops, frames, block, signal, paramsAt) {
  const count = Math.ceil(frames / block);
  for (let b = 0; b < count; ++b) {
    if (paramsAt) ops.push({ params: paramsAt(b / Math.max(count - 1, 1)) });
    const n = Math.min(block, frames - b * block);
    ops.push({ block: signal(n, b) });
  }
}

const silence = (n) => ({ left: new Float32Array(n), right: new Float32Array(n) });
const noisy = (seed, gain = 1) => (n, b) => ({
  left: noise(seed + 2 * b, n, gain),
  right: noise(seed + 2 * b + 1, n, gain),
});

// A session through everything a host does: steady reverb, a comb_time glide set
// every block, freeze and unfreeze, a variation sweep, and a reset at another rate.
function session(rate, block, otherRate) {
  const at = (seconds) => Math.round(seconds * rate);
  const room = { dryWet: 0.5, combTime: 0.05, variation: 0.35, feedback: 0.7 };
  const ops = [{ create: rate }, { params: room }];
  run(ops, at(0.25), block, noisy(1));
  run(ops, at(0.25), block, noisy(1000), (x) => ({ ...room, combTime: 0.05 + 0.1 * x }));
  run(ops, at(0.1), block, noisy(2000), () => ({ ...room, feedback: 1 }));
  run(ops, at(0.1), block, silence);
  run(ops, at(0.1), block, silence, () => ({ ...room, feedback: 0.6 }));
  run(ops, at(0.2), block, noisy(3000), (x) => ({ ...room, variation: x }));
  ops.push({ reset: otherRate });
  run(ops, Math.round(0.15 * otherRate), block, noisy(4000));
  return ops;
}

export function cases() {
  const list = [];
  for (const [i, rate] of rates.entries())
    for (const block of blocks)
      list.push({
        name: `session at ${rate} Hz, blocks of ${block}`,
        ops: session(rate, block, rates[(i + 1) % rates.length]),
      });

  // A fresh engine holds the plug-in's defaults: nothing set, one second and a bit of
  // noise so that the default one-second combs are heard.
  {
    const ops = [{ create: 48000 }];
    run(ops, 60000, 512, noisy(5000));
    list.push({ name: 'fresh engine with the default parameters', ops });
  }

  // Parameters a host should never send: non-finite values keep the previous ones;
  // absurd rates are clamped as prepareToPlay clamps them.
  {
    const ops = [{ create: 44100.9 }, { params: { dryWet: 0.4, combTime: 0.2, variation: 0.5, feedback: 0.8 } }];
    run(ops, 8000, 256, noisy(6000));
    ops.push({ params: { dryWet: NaN, combTime: Infinity, variation: -Infinity, feedback: NaN } });
    run(ops, 8000, 256, noisy(7000));
    ops.push({ reset: 0.5 });
    run(ops, 300, 100, noisy(8000));
    ops.push({ reset: 32000 });
    ops.push({ params: { dryWet: 2, combTime: 10, variation: -1, feedback: 1.5 } });
    run(ops, 8000, 333, noisy(9000));
    list.push({ name: 'non-finite parameters and clamped rates', ops });
  }

  // Subnormal input: the plug-in reads it as zero (denormals-are-zero), on the dry
  // path and into the combs.
  {
    const ops = [{ create: 48000 }, { params: { dryWet: 0.5, combTime: 0.05, variation: 0.4, feedback: 0.9 } }];
    run(ops, 4800, 128, noisy(10000, 1e-38));
    run(ops, 4800, 128, noisy(11000));
    list.push({ name: 'subnormal input', ops });
  }

  // Subnormal parameter values, as a host could send them: read as zeros too.
  {
    const ops = [{ create: 48000 }, { params: { dryWet: 1e-40, combTime: 0.05, variation: -1e-40, feedback: 1e-39 } }];
    run(ops, 4800, 128, noisy(10500));
    ops.push({ params: { dryWet: 0.7, combTime: 1e-41, variation: 3e-39, feedback: 0.5 } });
    run(ops, 4800, 128, noisy(10600));
    list.push({ name: 'subnormal parameters', ops });
  }

  // A tiny sound decaying through the subnormal range in the combs and all-passes.
  {
    const ops = [{ create: 44100 }, { params: { dryWet: 1, combTime: 0.045, variation: 1, feedback: 0.5 } }];
    run(ops, 512, 128, noisy(12000, 1e-30));
    run(ops, 44100, 441, silence);
    list.push({ name: 'tiny sound decaying below the normal range', ops });
  }

  // Noise, then a moment of silence: the all-passes fall through the subnormal range
  // within about 45 samples, and their delay lines still hold that fall when the run
  // ends (the native twin's kept values are compared).
  {
    const ops = [{ create: 48000 }, { params: { dryWet: 0.5, combTime: 0.05, variation: 0.35, feedback: 0.7 } }];
    run(ops, 4800, 128, noisy(14000));
    run(ops, 200, 100, silence);
    list.push({ name: 'noise, then 200 frames of silence', ops });
  }

  // One second of noise, then silence until the natively flushed engine has been
  // silent for a while: the tail rings out to exact zero (after about 13.3 s and
  // 24.4 s of silence), and from the same sample in both engines.
  for (const [combTime, feedback, seconds] of [
    [0.01, 0.5, 16],
    [0.02, 0.6, 27],
  ]) {
    const rate = 48000;
    const ops = [{ create: rate }, { params: { dryWet: 1, combTime, variation: 0.5, feedback } }];
    run(ops, rate, 128, noisy(13000));
    run(ops, seconds * rate, 128, silence);
    list.push({ name: `noise, then silence: comb_time ${combTime}, feedback ${feedback}`, ops, silentFor: 1, rate });
  }
  return list;
}

// The operations as the native tool reads them (see NativeEngineTool.cpp).
export function encode(ops) {
  const parts = [];
  const record = (tag, bytes) => {
    const b = new Uint8Array(1 + bytes.byteLength);
    b[0] = tag.charCodeAt(0);
    b.set(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength), 1);
    parts.push(b);
  };
  for (const op of ops) {
    if (op.create !== undefined) record('C', new Float64Array([op.create]));
    else if (op.reset !== undefined) record('R', new Float64Array([op.reset]));
    else if (op.params) {
      const p = op.params;
      record('P', new Float32Array([p.dryWet, p.combTime, p.variation, p.feedback]));
    } else {
      const n = op.block.left.length;
      const body = new Uint8Array(4 + 8 * n);
      new DataView(body.buffer).setUint32(0, n, true);
      body.set(new Uint8Array(op.block.left.buffer), 4);
      body.set(new Uint8Array(op.block.right.buffer), 4 + 4 * n);
      record('B', body);
    }
  }
  return Buffer.concat(parts);
}
