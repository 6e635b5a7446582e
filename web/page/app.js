// The page: four controls over the editor's picture, the presets, playback through
// the engine in an AudioWorklet, A/B bypass, loop, and Download, which renders the
// whole sound plus a tail offline through the same worklet and writes a 24-bit WAV.
import { demoSignal, parameterDefinitions } from './brackwind-engine.js';
import { EditorView } from './editor-view.js';
import { attachKnob } from './knobs.js';
import { engineValues, makeParameter, order, readFragment, writeFragment } from './parameters.js';
import { presets } from './presets.js';
import { encodeWav24 } from './wav.js';

const tailSeconds = 2;
const $ = (id) => document.getElementById(id);
const status = $('status');

function say(text, ok = false) {
  status.textContent = text;
  status.classList.toggle('ok', ok);
}

// What the page needs from the browser, with a sentence for each missing piece.
function missingFeatures() {
  const missing = [];
  if (typeof WebAssembly !== 'object') missing.push('WebAssembly');
  if (typeof AudioWorkletNode !== 'function' || typeof OfflineAudioContext !== 'function') missing.push('AudioWorklet');
  return missing;
}

const state = {
  values: {},
  knobs: {},
  parameters: {},
  wasmBinary: null,
  context: null,
  node: null,
  source: null,
  fileBuffer: null,
  fileName: '',
  demo: new Map(), // rate → AudioBuffer
  bypass: false,
  starting: false,
};

function engineMessage() {
  return { type: 'parameters', values: engineValues(state.values) };
}

function setValue(id, value, { fromUser = true } = {}) {
  state.knobs[id].set(value);
  state.values[id] = state.knobs[id].value;
  $(`value-${id}`).textContent = state.knobs[id].element.getAttribute('aria-valuetext');
  view.values[id] = state.values[id];
  if (fromUser) {
    history.replaceState(null, '', writeFragment(state.values));
    $('preset').value = '';
  }
  state.node?.port.postMessage(engineMessage());
}

// The real-time graph, made on the first action that needs sound.
async function audio() {
  if (state.context) return state.context;
  const context = new AudioContext({ latencyHint: 'interactive' });
  await context.audioWorklet.addModule('worklet.js');
  state.node = await makeNode(context);
  state.node.port.onmessage = (event) => {
    // A page at rest costs nothing: no sound playing, the tail rung out to exact zero.
    if (event.data.type === 'silent' && !state.source && !state.starting) context.suspend();
  };
  state.node.connect(context.destination);
  state.context = context;
  return context;
}

async function makeNode(context) {
  const node = new AudioWorkletNode(context, 'brackwind', {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    channelCount: 2,
    channelCountMode: 'explicit',
    channelInterpretation: 'speakers', // a mono source feeds both channels
    processorOptions: { wasmBinary: state.wasmBinary, parameters: engineValues(state.values), bypass: state.bypass },
  });
  await new Promise((resolve, reject) => {
    node.port.onmessage = (event) => {
      if (event.data.type === 'ready') resolve();
      else if (event.data.type === 'error') reject(new Error(event.data.message));
    };
  });
  return node;
}

// The rate everything runs at: the audio device's, or 48 kHz before there is one.
const workRate = () => (state.context ? state.context.sampleRate : 48000);

async function sourceBuffer(rate) {
  if (document.querySelector('input[name="source"]:checked').value === 'file' && state.fileBuffer) {
    if (state.fileBuffer.sampleRate === rate) return state.fileBuffer;
    state.fileBuffer = await decode(state.fileBytes, rate);
    return state.fileBuffer;
  }
  if (!state.demo.has(rate)) {
    const { left, right } = await demoSignal(rate, { wasmBinary: state.wasmBinary });
    const buffer = new AudioBuffer({ numberOfChannels: 2, length: left.length, sampleRate: rate });
    buffer.copyToChannel(left, 0);
    buffer.copyToChannel(right, 1);
    state.demo.set(rate, buffer);
  }
  return state.demo.get(rate);
}

function decode(bytes, rate) {
  const context = new OfflineAudioContext({ numberOfChannels: 2, length: 1, sampleRate: rate });
  return context.decodeAudioData(bytes.slice(0));
}

function stop() {
  state.source?.stop();
  state.source = null;
  $('play').textContent = 'Play';
  // The worklet says when the tail has been silent for a second; then the context sleeps.
  state.node?.port.postMessage({ type: 'watch' });
}

async function play() {
  if (state.source) return stop();
  state.starting = true; // no suspending while the sound is being set up
  try {
    const context = await audio();
    await context.resume();
    const buffer = await sourceBuffer(context.sampleRate);
    const source = new AudioBufferSourceNode(context, { buffer, loop: $('loop').checked });
    source.connect(state.node);
    source.onended = () => {
      if (state.source === source) stop();
    };
    source.start();
    state.source = source;
    $('play').textContent = 'Stop';
  } catch (error) {
    say(`Cannot play: ${error.message}`);
  } finally {
    state.starting = false;
  }
}

async function download() {
  const button = $('download');
  button.disabled = true;
  say('Rendering…');
  try {
    const rate = workRate();
    const input = await sourceBuffer(rate);
    const length = input.length + Math.round(tailSeconds * rate);
    const offline = new OfflineAudioContext({ numberOfChannels: 2, length, sampleRate: rate });
    await offline.audioWorklet.addModule('worklet.js');
    const node = await makeNode(offline);
    const source = new AudioBufferSourceNode(offline, { buffer: input });
    source.connect(node);
    node.connect(offline.destination);
    source.start(0);
    const rendered = await offline.startRendering();
    const wav = encodeWav24(rendered.getChannelData(0), rendered.getChannelData(1), rate);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([wav], { type: 'audio/wav' }));
    const base = state.fileName && input === state.fileBuffer ? state.fileName.replace(/\.[^.]*$/, '') : 'demo';
    link.download = `${base}-brackwind.wav`;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    say(`Rendered ${(length / rate).toFixed(1)} s at ${rate} Hz (24-bit WAV).`, true);
  } catch (error) {
    say(`Cannot render: ${error.message}`);
  } finally {
    button.disabled = false;
  }
}

async function openFile(file) {
  if (!file) return;
  try {
    const bytes = await file.arrayBuffer();
    const buffer = await decode(bytes, workRate()).catch(() => null);
    if (!buffer) {
      say(`“${file.name}” could not be decoded by this browser. Try WAV, FLAC, MP3 or Ogg.`);
      return;
    }
    stop();
    state.fileBytes = bytes;
    state.fileBuffer = buffer;
    state.fileName = file.name;
    $('file-name').textContent = file.name;
    $('source-file').disabled = false;
    $('source-file').checked = true;
    say(`Loaded “${file.name}”: ${buffer.duration.toFixed(1)} s, ${buffer.numberOfChannels === 1 ? 'mono' : 'stereo'}.`, true);
  } catch (error) {
    say(`“${file.name}” could not be read: ${error.message}`);
  }
}

function applyPreset(name) {
  const preset = presets.find((p) => p.name === name);
  if (!preset) return;
  for (const id of order) setValue(id, preset.values[id], { fromUser: false });
  history.replaceState(null, '', writeFragment(state.values));
  say(`${preset.name}: ${preset.description}`, true);
}

const view = new EditorView($('editor'));

async function start() {
  const missing = missingFeatures();
  if (missing.length) {
    say(`This browser lacks ${missing.join(' and ')}, which the engine needs to run here. ` +
      'A current Chromium, Firefox or Safari has both.');
    for (const control of document.querySelectorAll('button, input, select')) control.disabled = true;
    view.draw();
    return;
  }
  const response = await fetch('brackwind-engine.wasm');
  if (!response.ok) throw new Error(`the engine could not be loaded (HTTP ${response.status})`);
  state.wasmBinary = await response.arrayBuffer();
  const definitions = await parameterDefinitions({ wasmBinary: state.wasmBinary });
  for (const d of definitions) state.parameters[d.id] = makeParameter(d);

  for (const id of order) {
    const element = $(`knob-${id}`);
    state.knobs[id] = attachKnob(element, state.parameters[id], (changed, value) => setValue(changed, value));
    state.knobs[id].element = element;
    setValue(id, state.parameters[id].defaultValue, { fromUser: false });
  }
  const shared = readFragment(location.hash, state.parameters);
  for (const [id, value] of Object.entries(shared)) setValue(id, value, { fromUser: false });
  window.addEventListener('hashchange', () => {
    for (const [id, value] of Object.entries(readFragment(location.hash, state.parameters)))
      setValue(id, value, { fromUser: false });
  });

  for (const p of presets) $('preset').append(new Option(p.name, p.name));
  $('preset').addEventListener('change', (e) => applyPreset(e.target.value));
  $('play').addEventListener('click', play);
  $('download').addEventListener('click', download);
  $('bypass').addEventListener('change', (e) => {
    state.bypass = e.target.checked;
    state.node?.port.postMessage({ type: 'bypass', on: state.bypass });
  });
  $('loop').addEventListener('change', (e) => {
    if (state.source) state.source.loop = e.target.checked;
  });
  $('file').addEventListener('change', (e) => openFile(e.target.files[0]));
  const drop = $('drop');
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    drop.classList.add('over');
  });
  document.addEventListener('dragleave', () => drop.classList.remove('over'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    openFile(e.dataTransfer.files[0]);
  });

  setInterval(() => view.tick(), 33);
  view.draw();
  document.body.dataset.ready = 'true';
}

// For the page's tests and the curious: what the worklet's engine last received.
window.brackwind = {
  values: () => ({ ...state.values }),
  async engineState() {
    if (!state.node) return null;
    return new Promise((resolve) => {
      const previous = state.node.port.onmessage;
      state.node.port.onmessage = (event) => {
        if (event.data.type !== 'state') return;
        state.node.port.onmessage = previous;
        resolve(event.data);
      };
      state.node.port.postMessage({ type: 'state' });
    });
  },
  workRate,
  audioState: () => (state.context ? { state: state.context.state, time: state.context.currentTime } : null),
};

start().catch((error) => say(`The page could not start: ${error.message}`));
