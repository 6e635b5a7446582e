// The four parameters as the plug-in defines them (IDs, ranges, steps, skews and
// defaults come from the engine module, which holds the plug-in's own table), their
// knob travel, display text and the URL fragment that shares a setting.

// JUCE's NormalisableRange: skewed travel, values snapped to the step.
export function makeParameter(definition) {
  const { start, end, interval, skew } = definition;
  const decimals = Math.max(0, Math.round(-Math.log10(interval)));
  const p = {
    ...definition,
    decimals,
    toProportion(value) {
      const x = (value - start) / (end - start);
      return skew === 1 ? x : Math.pow(Math.max(x, 0), skew);
    },
    fromProportion(proportion) {
      const x = Math.min(1, Math.max(0, proportion));
      return start + (end - start) * (skew === 1 ? x : Math.exp(Math.log(x) / skew));
    },
    // The nearest value on the parameter's steps, written as a decimal in its units.
    snap(value) {
      if (!Number.isFinite(value)) return null;
      const clamped = Math.min(end, Math.max(start, value));
      const stepped = start + interval * Math.floor((clamped - start) / interval + 0.5);
      return Number(Math.min(end, Math.max(start, stepped)).toFixed(decimals));
    },
  };
  return p;
}

export const order = ['dry_wet', 'comb_time', 'variation', 'feedback'];
const engineNames = { dry_wet: 'dryWet', comb_time: 'combTime', variation: 'variation', feedback: 'feedback' };

// { dry_wet: 0.5, ... } as the engine's setParameters takes it.
export function engineValues(values) {
  return Object.fromEntries(order.map((id) => [engineNames[id], values[id]]));
}

export function displayText(id, value) {
  switch (id) {
    case 'dry_wet':
      return `${Math.round(value * 100)} % wet`;
    case 'comb_time':
      return `${value.toFixed(value < 1 ? 3 : 2)} s`;
    case 'feedback':
      return value >= 1 ? 'frozen' : value.toFixed(3);
    default:
      return value.toFixed(4);
  }
}

// The setting in the address: #dry_wet=0.5&comb_time=0.05&variation=0.35&feedback=0.7.
// Unknown keys and values that are not numbers are ignored; numbers are clamped and
// snapped to the steps.
export function readFragment(hash, parameters) {
  const found = {};
  for (const [key, text] of new URLSearchParams(hash.replace(/^#/, ''))) {
    const p = parameters[key];
    if (!p || text.trim() === '') continue;
    const v = p.snap(Number(text));
    if (v !== null) found[key] = v;
  }
  return found;
}

export function writeFragment(values) {
  return '#' + order.map((id) => `${id}=${values[id]}`).join('&');
}
