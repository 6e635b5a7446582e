// Appended to Emscripten's ES module glue (--extern-post-js): the engine as the page,
// its AudioWorklet and the tests use it. BrackwindCore is the glue's factory.

const wasmName = 'brackwind-engine.wasm';
let corePromise = null;

// Loads the module once per realm. The wasm bytes come from options.wasmBinary where
// there is no fetch (an AudioWorklet, Node), else from beside this file.
function loadCore(options = {}) {
  if (corePromise) return corePromise;
  const bytes = options.wasmBinary
    ? Promise.resolve(options.wasmBinary)
    : fetch(new URL(wasmName, import.meta.url)).then((r) => {
        if (!r.ok) throw new Error(`${wasmName}: HTTP ${r.status}`);
        return r.arrayBuffer();
      });
  corePromise = bytes.then((binary) =>
    BrackwindCore({
      // The glue would otherwise resolve the file with URL, which an AudioWorklet lacks;
      // the bytes are at hand already.
      locateFile: (name) => name,
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(binary, imports).then((result) => done(result.instance, result.module));
        return {};
      },
    })
  );
  return corePromise;
}

// The scratch the module's heap lends to one engine: two channels of `frames`.
function makeScratch(core) {
  let frames = 0;
  let pointer = 0;
  return {
    ensure(n) {
      if (n <= frames) return pointer;
      if (pointer) core._free(pointer);
      pointer = core._malloc(8 * n);
      if (!pointer) throw new Error('out of memory');
      frames = n;
      return pointer;
    },
    free() {
      if (pointer) core._free(pointer);
      pointer = 0;
      frames = 0;
    },
  };
}

// The four parameters' IDs, ranges and defaults, from the plug-in's own table.
export async function parameterDefinitions(options) {
  const core = await loadCore(options);
  const out = core._malloc(20);
  const list = [];
  for (let i = 0; i < core._bw_parameter_count(); ++i) {
    core._bw_parameter_range(i, out);
    const [start, end, interval, skew, defaultValue] = core.HEAPF32.subarray(out >> 2, (out >> 2) + 5);
    list.push({ id: core.UTF8ToString(core._bw_parameter_id(i)), start, end, interval, skew, defaultValue });
  }
  core._free(out);
  return list;
}

// The renderer's built-in demo at sampleRate: { left, right } Float32Arrays.
export async function demoSignal(sampleRate, options) {
  const core = await loadCore(options);
  const frames = core._bw_demo_length(sampleRate);
  const p = core._malloc(8 * Math.max(frames, 1));
  core._bw_demo_generate(sampleRate, p, p + 4 * frames);
  const left = core.HEAPF32.slice(p >> 2, (p >> 2) + frames);
  const right = core.HEAPF32.slice((p >> 2) + frames, (p >> 2) + 2 * frames);
  core._free(p);
  return { left, right };
}

// A Brackwind instance: the plug-in freshly constructed and prepared for sampleRate,
// with its default parameter values.
export async function createEngine(sampleRate, options) {
  const core = await loadCore(options);
  const handle = core._bw_create(sampleRate);
  if (!handle) throw new Error('out of memory');
  const scratch = makeScratch(core);
  const record = core._malloc(20);
  const values = { dryWet: 0, combTime: 0, variation: 0, feedback: 0 };
  let views = null;
  {
    const defs = await parameterDefinitions(options);
    const byId = Object.fromEntries(defs.map((d) => [d.id, d.defaultValue]));
    Object.assign(values, {
      dryWet: byId.dry_wet,
      combTime: byId.comb_time,
      variation: byId.variation,
      feedback: byId.feedback,
    });
  }
  return {
    // Plain values in the parameters' units, taken as given; a field left out keeps
    // its value.
    setParameters(p) {
      for (const key of Object.keys(values)) if (p[key] !== undefined) values[key] = Number(p[key]);
      core._bw_set_parameters(handle, values.dryWet, values.combTime, values.variation, values.feedback);
    },
    getParameters() {
      return { ...values };
    },
    // What the last block handed to the engine.
    engineParameters() {
      core._bw_engine_parameters(handle, record);
      const r = core.HEAPF32.subarray(record >> 2, (record >> 2) + 5);
      return { freeze: r[0] === 1, dryWet: r[1], combTime: r[2], variation: r[3], feedback: r[4] };
    },
    // One host block, in place. The views on the module's memory are kept while its
    // size and the block length stay the same, so that an AudioWorklet's steady
    // 128-frame blocks allocate nothing.
    process(left, right) {
      const n = left.length;
      if (right.length !== n) throw new Error('process: channels of different lengths');
      const p = scratch.ensure(n);
      if (!views || views.buffer !== core.HEAPF32.buffer || views.p !== p || views.n !== n) {
        const heap = core.HEAPF32;
        views = {
          buffer: heap.buffer, p, n,
          left: heap.subarray(p >> 2, (p >> 2) + n),
          right: heap.subarray((p >> 2) + n, (p >> 2) + 2 * n),
        };
      }
      views.left.set(left);
      views.right.set(right);
      core._bw_process(handle, p, p + 4 * n, n);
      // Memory does not grow while a block is processed, so the views still hold.
      left.set(views.left);
      right.set(views.right);
    },
    reset(rate) {
      core._bw_reset(handle, rate);
    },
    destroy() {
      scratch.free();
      core._free(record);
      core._bw_destroy(handle);
    },
  };
}
