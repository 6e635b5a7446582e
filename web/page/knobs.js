// The four controls: invisible areas over the editor's panels, as in the plug-in,
// each a focusable slider for the keyboard and for screen readers.
import { displayText } from './parameters.js';

// Pixels of drag for the whole travel, as the framework's rotary drag.
const dragPixels = 250;

export function attachKnob(element, parameter, onChange) {
  const knob = {
    value: parameter.defaultValue,
    set(value, fromUser = false) {
      const v = parameter.snap(value);
      if (v === null) return;
      this.value = v;
      element.setAttribute('aria-valuenow', String(v));
      element.setAttribute('aria-valuetext', displayText(parameter.id, v));
      if (fromUser) onChange(parameter.id, v);
    },
  };
  element.setAttribute('aria-valuemin', String(parameter.start));
  element.setAttribute('aria-valuemax', String(Number(parameter.end.toFixed(parameter.decimals))));

  // A step of the travel, but always at least one of the parameter's steps.
  const move = (proportionDelta) => {
    const from = knob.value;
    let to = parameter.snap(parameter.fromProportion(parameter.toProportion(from) + proportionDelta));
    if (to === from) to = parameter.snap(from + Math.sign(proportionDelta) * parameter.interval);
    knob.set(to, true);
  };

  element.addEventListener('keydown', (event) => {
    const actions = {
      ArrowUp: () => move(0.01),
      ArrowRight: () => move(0.01),
      ArrowDown: () => move(-0.01),
      ArrowLeft: () => move(-0.01),
      PageUp: () => move(0.1),
      PageDown: () => move(-0.1),
      Home: () => knob.set(parameter.start, true),
      End: () => knob.set(parameter.end, true),
    };
    const action = actions[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  });

  const horizontal = element.dataset.drag === 'horizontal';
  let drag = null;
  element.addEventListener('pointerdown', (event) => {
    element.setPointerCapture(event.pointerId);
    element.focus();
    drag = { x: event.clientX, y: event.clientY, proportion: parameter.toProportion(knob.value) };
    event.preventDefault();
  });
  element.addEventListener('pointermove', (event) => {
    if (!drag) return;
    const pixels = horizontal ? event.clientX - drag.x : drag.y - event.clientY;
    knob.set(parameter.fromProportion(drag.proportion + pixels / dragPixels), true);
  });
  const end = () => (drag = null);
  element.addEventListener('pointerup', end);
  element.addEventListener('pointercancel', end);
  return knob;
}
