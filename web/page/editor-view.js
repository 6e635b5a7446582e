// The plug-in's editor, drawn as its code draws it: the palette, the panels and their
// line pattern, the dry/wet pill, and the animated overlay (the variation ring, the
// feedback arcs, the comb_time disc), which holds still while the reverb is frozen.

const hex = (s) => ({ a: parseInt(s.slice(0, 2), 16), r: parseInt(s.slice(2, 4), 16), g: parseInt(s.slice(4, 6), 16), b: parseInt(s.slice(6, 8), 16) });
export const palette = {
  black: hex('88000000'),
  pink: hex('FFEE3AAD'),
  red: hex('FFE2475B'),
  orange: hex('FFEF8358'),
  lightGreen: hex('FF46B26C'),
  darkGreen: hex('FF335C57'),
};
const ramp = [palette.darkGreen, palette.lightGreen, palette.orange, palette.red, palette.pink];

// juce::Colour::interpolatedWith: each channel moved by the proportion, clamped to [0, 1].
function mix(a, b, proportion) {
  if (!(proportion > 0)) return a;
  if (proportion >= 1) return b;
  const m = (x, y) => Math.round(x + (y - x) * proportion);
  return { a: m(a.a, b.a), r: m(a.r, b.r), g: m(a.g, b.g), b: m(a.b, b.b) };
}
const css = (c) => `rgba(${c.r},${c.g},${c.b},${(c.a / 255).toFixed(3)})`;

// CustomColors::overlayColour: orange → red → pink by value, muted into dark green when dry.
function overlayColour(value, dryWet) {
  const warm = value < 0.5 ? mix(ramp[2], ramp[3], 2 * value) : mix(ramp[3], ramp[4], 2 * (value - 0.5));
  return mix(ramp[0], warm, dryWet);
}

// The dry/wet pill's ramp in thirds (light green → orange → red → pink).
function dryWetColour(p) {
  if (p < 0.33) return mix(ramp[1], ramp[2], 3 * p);
  if (p > 0.33 && p < 0.66) return mix(ramp[2], ramp[3], 3 * (p - 0.33));
  if (p > 0.66) return mix(ramp[3], ramp[4], 3 * (p - 0.66));
  return ramp[4];
}

const ringStartTwelfths = [6, 0, 7, 11, 5, 1, 9, 3, 2, 10, 8, 4];
const maxCombTime = 3.9;

function roundedRect(g, x, y, w, h, r) {
  g.beginPath();
  g.roundRect(x, y, w, h, r);
}

function drawBackground(g, logo) {
  g.fillStyle = css(palette.darkGreen);
  g.fillRect(0, 0, 300, 560);
  // One segment per 10 × 10 cell: its top edge or its diagonal, at random.
  g.strokeStyle = css(palette.black);
  g.lineWidth = 0.5;
  g.lineCap = 'round';
  g.beginPath();
  for (let x = 0; x < 300; x += 10)
    for (let y = 0; y < 560; y += 10) {
      if (Math.random() > 0.5) {
        g.moveTo(x + 10, y);
        g.lineTo(x, y);
      } else {
        g.moveTo(x, y);
        g.lineTo(x + 10, y + 10);
      }
    }
  g.stroke();
  const panels = [
    [palette.black, 19, 64, 127, 127], [palette.black, 154, 64, 127, 127],
    [palette.lightGreen, 20, 65, 125, 125], [palette.lightGreen, 155, 65, 125, 125],
    [palette.black, 19, 199, 262, 42], [palette.darkGreen, 20, 200, 260, 40],
    [palette.black, 19, 249, 262, 252], [palette.lightGreen, 20, 250, 260, 250],
  ];
  for (const [colour, x, y, w, h] of panels) {
    g.fillStyle = css(colour);
    roundedRect(g, x, y, w, h, 5);
    g.fill();
  }
  g.fillStyle = css(palette.pink);
  // The framework's 60-pixel font height spans ascent and descent: about 52 CSS pixels.
  g.font = 'italic 52px "Times New Roman", "Liberation Serif", Tinos, "Nimbus Roman", serif';
  g.textAlign = 'center';
  g.textBaseline = 'middle';
  g.fillText('Brackwind', 150, 30);
  if (logo) g.drawImage(logo, 132, 560 - 45, 36, 36);
}

export class EditorView {
  constructor(canvas) {
    this.g = canvas.getContext('2d');
    this.background = document.createElement('canvas');
    this.background.width = 300;
    this.background.height = 560;
    drawBackground(this.background.getContext('2d'), null);
    const logo = new Image();
    logo.onload = () => drawBackground(this.background.getContext('2d'), logo);
    logo.src = 'logo.svg';
    this.ring = ringStartTwelfths.map((t) => t / 12);
    this.arcPhase = 0;
    this.values = { dry_wet: 1, comb_time: 1, variation: 0.1, feedback: 0.3 };
  }

  // One frame of the editor's 30 Hz timer: the overlay moves unless frozen.
  tick() {
    const frozen = this.values.feedback >= 1;
    if (!frozen) {
      const advance = (phase, frequency) => {
        const next = phase + frequency / 60;
        return next > 1 ? next - 1 : next;
      };
      this.arcPhase = advance(this.arcPhase, 0.2);
      this.ring = this.ring.map((phase) => advance(phase, 0.15));
    }
    this.draw();
  }

  draw() {
    const g = this.g;
    const v = this.values;
    g.drawImage(this.background, 0, 0);
    this.drawPill(g, v.dry_wet);
    const combTimeNorm = v.comb_time / maxCombTime;
    this.drawRing(g, v.variation, combTimeNorm, v.dry_wet);
    this.drawArcs(g, v.feedback * v.feedback, v.dry_wet);
    this.drawDisc(g, combTimeNorm, v.dry_wet);
  }

  drawPill(g, position) {
    // The slider's bounds (25, 205, 265 × 40), the pill turning as it travels.
    const width = 265;
    const height = 40;
    g.save();
    g.translate(25 + width * position * 0.9 + 5, 205 + height * 0.5 - 5);
    g.rotate(position * 3.14);
    g.fillStyle = css(dryWetColour(position));
    roundedRect(g, -5, (10 - height) / 2, 10, height - 10, 5);
    g.fill();
    g.restore();
  }

  drawRing(g, variation, combTimeNorm, dryWet) {
    g.strokeStyle = css(overlayColour(variation, dryWet));
    g.lineWidth = 2;
    const inner = 60 * (combTimeNorm + 0.01);
    const diameter = 10 * combTimeNorm + 4.05;
    const outer = inner + 60 * variation;
    const spread = variation / 12;
    let share = 0;
    for (const phase of this.ring) {
      const angle = 2 * Math.PI * phase;
      const radius = inner + share * (outer - inner);
      share += spread;
      g.beginPath();
      g.arc(150 + radius * Math.cos(angle), 375 + radius * Math.sin(angle), diameter / 2, 0, 2 * Math.PI);
      g.stroke();
    }
  }

  drawArcs(g, feedbackSquared, dryWet) {
    const sweep = 0.08 + 0.92 * feedbackSquared;
    const rotation = this.arcPhase * Math.PI;
    const headScale = Math.pow(1 - sweep, 0.3);
    g.strokeStyle = css(overlayColour(feedbackSquared, dryWet));
    g.lineWidth = 2;
    g.lineCap = 'round';
    g.lineJoin = 'round';
    for (const start of [rotation, rotation + Math.PI]) {
      // The framework's arcs run clockwise from twelve o'clock.
      const from = start - Math.PI / 2;
      const to = from + sweep * Math.PI;
      g.beginPath();
      g.arc(83, 128, 50, from, to);
      g.stroke();
      if (headScale > 0.01) {
        // A hollow arrowhead at the arc's end, pointing along it.
        const x = 83 + 50 * Math.cos(to);
        const y = 128 + 50 * Math.sin(to);
        const dx = -Math.sin(to);
        const dy = Math.cos(to);
        const w = 6 * headScale;
        const l = 10 * headScale;
        g.beginPath();
        g.moveTo(x + dx * l, y + dy * l);
        g.lineTo(x - dy * w, y + dx * w);
        g.lineTo(x + dy * w, y - dx * w);
        g.closePath();
        g.stroke();
      }
    }
  }

  drawDisc(g, combTimeNorm, dryWet) {
    const extent = 1.3 * (combTimeNorm + 0.1);
    const diameter = 125 * extent;
    g.save();
    roundedRect(g, 155, 65, 125, 125, 5);
    g.clip();
    g.fillStyle = css(overlayColour(extent, dryWet));
    g.beginPath();
    g.arc(217.5, 127.5, diameter / 2, 0, 2 * Math.PI);
    g.fill();
    g.restore();
  }
}
