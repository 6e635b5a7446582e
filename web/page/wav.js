// A stereo 24-bit PCM WAV file from two Float32Arrays. Samples are clamped to full
// scale and rounded to the nearest step of 2^-23.
export function quantize24(x) {
  return Math.max(-8388608, Math.min(8388607, Math.round(x * 8388608)));
}

export function encodeWav24(left, right, sampleRate) {
  const frames = left.length;
  const dataBytes = frames * 6;
  const bytes = new Uint8Array(44 + dataBytes);
  const view = new DataView(bytes.buffer);
  const text = (at, s) => [...s].forEach((c, i) => (bytes[at + i] = c.charCodeAt(0)));
  text(0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 2, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 6, true);
  view.setUint16(32, 6, true);
  view.setUint16(34, 24, true);
  text(36, 'data');
  view.setUint32(40, dataBytes, true);
  let at = 44;
  for (let i = 0; i < frames; ++i)
    for (const channel of [left, right]) {
      const v = quantize24(channel[i]) & 0xffffff;
      bytes[at++] = v & 0xff;
      bytes[at++] = (v >> 8) & 0xff;
      bytes[at++] = (v >> 16) & 0xff;
    }
  return bytes;
}
