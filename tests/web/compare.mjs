// The rule by which the web engine's output is held against the native engine's: the
// same bits, sample by sample.

// { differing, maxDifference, firstDifference } over two Float32Arrays of equal length.
export function compareSamples(wasm, native) {
  if (wasm.length !== native.length) throw new Error(`lengths differ: ${wasm.length} against ${native.length}`);
  const a = new Uint32Array(wasm.buffer, wasm.byteOffset, wasm.length);
  const b = new Uint32Array(native.buffer, native.byteOffset, native.length);
  let differing = 0;
  let maxDifference = 0;
  let firstDifference = -1;
  for (let i = 0; i < a.length; ++i) {
    if (a[i] === b[i]) continue;
    if (firstDifference < 0) firstDifference = i;
    ++differing;
    const d = Math.abs(wasm[i] - native[i]);
    maxDifference = Number.isNaN(d) ? Infinity : Math.max(maxDifference, d);
  }
  return { differing, maxDifference, firstDifference };
}

// How many samples are subnormal (nonzero, below 2^-126 in magnitude).
export function countSubnormals(samples) {
  let count = 0;
  for (const x of samples) if (x !== 0 && Math.abs(x) < 2 ** -126) ++count;
  return count;
}

// How many samples at the end are exact zeros.
export function trailingZeros(samples) {
  let i = samples.length;
  while (i > 0 && samples[i - 1] === 0) --i;
  return samples.length - i;
}
