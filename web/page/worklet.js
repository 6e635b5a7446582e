// The page's audio path: the engine module in an AudioWorklet, one host block per
// 128-frame render quantum. Bypass plays the input itself while the engine keeps
// running beside it, so that switching back is seamless. Once the output has been
// exact zero for a second since the page asked to be told ('watch'), the page hears
// 'silent' and may suspend the context: the engine flushes as the plug-in does, so a
// tail ends in exact zeros.
import { createEngine } from './brackwind-engine.js';

class BrackwindProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.engine = null;
    this.bypass = Boolean(o.bypass);
    this.pending = o.parameters;
    this.allocate(128);
    this.blocks = 0; // render quanta processed, for the page's test
    this.silentFrames = 0;
    this.watching = false;
    this.port.onmessage = (event) => this.receive(event.data);
    createEngine(sampleRate, { wasmBinary: o.wasmBinary }).then(
      (engine) => {
        engine.setParameters(this.pending);
        this.engine = engine;
        this.port.postMessage({ type: 'ready' });
      },
      (error) => this.port.postMessage({ type: 'error', message: String(error) })
    );
  }

  allocate(n) {
    this.left = new Float32Array(n);
    this.right = new Float32Array(n);
  }

  receive(message) {
    if (message.type === 'parameters') {
      this.pending = message.values;
      this.engine?.setParameters(message.values);
    } else if (message.type === 'bypass') this.bypass = message.on;
    else if (message.type === 'watch') {
      this.watching = true;
      this.silentFrames = 0;
    } else if (message.type === 'state')
      this.port.postMessage({
        type: 'state',
        parameters: this.engine?.getParameters() ?? null,
        engine: this.engine?.engineParameters() ?? null,
        bypass: this.bypass,
        blocks: this.blocks,
      });
  }

  process(inputs, outputs) {
    const input = inputs[0];
    const output = outputs[0];
    const n = output[0].length;
    if (!this.engine) {
      for (const channel of output) channel.fill(0);
      return true;
    }
    if (this.left.length !== n) this.allocate(n);
    const { left, right } = this;
    if (input.length === 0) {
      left.fill(0);
      right.fill(0);
    } else {
      left.set(input[0]);
      right.set(input.length > 1 ? input[1] : input[0]);
    }
    if (this.bypass) {
      output[0].set(left);
      output[1].set(right);
      this.engine.process(left, right);
    } else {
      this.engine.process(left, right);
      output[0].set(left);
      output[1].set(right);
    }
    this.blocks += 1;
    if (this.watching) this.watchSilence(output, n);
    return true;
  }

  watchSilence(output, n) {
    const silent = output.every((channel) => channel.every((x) => x === 0));
    this.silentFrames = silent ? this.silentFrames + n : 0;
    if (this.silentFrames >= sampleRate) {
      this.watching = false;
      this.port.postMessage({ type: 'silent' });
    }
  }
}

registerProcessor('brackwind', BrackwindProcessor);
