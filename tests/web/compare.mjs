// The one rule by which the web engine's output is held against the native engine's:
// the same bits, except where the native side flushed a subnormal to zero, which
// WebAssembly cannot do; there the two may differ by less than 2^-120.
export const subnormalBound = 2 ** -120;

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
