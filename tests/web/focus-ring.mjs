// A focus ring's bands from its computed style, and the rule it must meet against the
// colours it can be drawn over: WCAG 2.1's non-text contrast (success criterion 1.4.11),
// 3:1 for what shows that a control has the focus.
//
// The rule for a ring of several bands: against each colour C it can lie over or
// beside, at least one of its bands must have 3:1 with C, and the best band counts.
// That is WCAG's own reading of two-colour indicators (technique C40, "Creating a
// two-color focus indicator to ensure sufficient contrast with all components"): where
// one band blends into C, the band next to it still stands out, so the ring's shape
// shows on any picture. A ring of one colour must therefore have 3:1 with every C.

// WCAG 2.1's relative luminance of an sRGB colour { r, g, b } (0 to 255).
export function luminance({ r, g, b }) {
  const linear = (c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

export function contrast(a, b) {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// A computed CSS colour, as Chromium gives it: rgb(r, g, b) or rgba(r, g, b, a).
export function parseColour(text) {
  const m = /^rgba?\(\s*([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\s*\)$/.exec(text.trim());
  if (!m) throw new Error(`not a computed colour: ${text}`);
  return { r: +m[1], g: +m[2], b: +m[3], a: m[4] === undefined ? 1 : +m[4] };
}

export const hex = ({ r, g, b }) => '#' + [r, g, b].map((c) => Math.round(c).toString(16).padStart(2, '0')).join('');

// A band's colour as seen over the opaque colour under it.
const over = (band, under) => ({
  r: band.r * band.a + under.r * (1 - band.a),
  g: band.g * band.a + under.g * (1 - band.a),
  b: band.b * band.a + under.b * (1 - band.a),
});

// The ring's bands, from the inside out, in pixels from the element's border edge
// (outward positive): [{ from, to, colour }]. The outline is painted over the box
// shadows, and the first shadow of the list over the later ones. Only solid rings are
// read: shadows without offset or blur, not inset; anything else is an error, so that
// a style this reading does not understand cannot pass.
//   style: { outlineStyle, outlineWidth, outlineOffset, outlineColor, boxShadow }
export function ringBands(style) {
  const layers = []; // from the top down
  const outlineWidth = parseFloat(style.outlineWidth);
  if (style.outlineStyle !== 'none' && outlineWidth > 0) {
    if (style.outlineStyle !== 'solid') throw new Error(`outline style ${style.outlineStyle} is not read`);
    const offset = parseFloat(style.outlineOffset);
    layers.push({ from: offset, to: offset + outlineWidth, colour: parseColour(style.outlineColor) });
  }
  if (style.boxShadow !== 'none') {
    const shadow = /(rgba?\([^)]*\))\s+(-?[\d.]+)px\s+(-?[\d.]+)px\s+(-?[\d.]+)px\s+(-?[\d.]+)px(\s+inset)?/g;
    const shadows = [...style.boxShadow.matchAll(shadow)];
    if (shadows.length !== style.boxShadow.split(/,(?![^(]*\))/).length)
      throw new Error(`box shadow not read: ${style.boxShadow}`);
    for (const [, colour, x, y, blur, spread, inset] of shadows) {
      if (+x !== 0 || +y !== 0 || +blur !== 0 || inset) throw new Error(`only solid rings are read: ${style.boxShadow}`);
      if (+spread > 0) layers.push({ from: 0, to: +spread, colour: parseColour(colour) });
    }
  }
  const edges = [...new Set(layers.flatMap((l) => [l.from, l.to]))].sort((a, b) => a - b);
  const bands = [];
  for (let i = 0; i + 1 < edges.length; ++i) {
    const top = layers.find((l) => l.from <= edges[i] && edges[i + 1] <= l.to);
    if (!top) continue; // a gap: the picture shows through
    const last = bands[bands.length - 1];
    if (last && last.to === edges[i] && hex(last.colour) === hex(top.colour) && last.colour.a === top.colour.a)
      last.to = edges[i + 1];
    else bands.push({ from: edges[i], to: edges[i + 1], colour: top.colour });
  }
  return bands;
}

// Against each colour under or beside the ring, the best band's contrast; returns the
// worst of those, with the colour it was found against (null without colours).
export function weakestContrast(bands, colours) {
  let weakest = null;
  for (const c of colours) {
    const best = Math.max(...bands.map((band) => contrast(over(band.colour, c), c)));
    if (!weakest || best < weakest.ratio) weakest = { ratio: best, against: c };
  }
  return weakest;
}
