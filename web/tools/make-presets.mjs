// Writes presets.js for the page from resources/presets/factory-presets.txt, the one
// source of the factory presets: name | dry_wet | variation | comb_time | feedback | description.
//   node make-presets.mjs IN.txt OUT.js
import { readFileSync, writeFileSync } from 'node:fs';

const [input, output] = process.argv.slice(2);
const presets = [];
for (const [index, raw] of readFileSync(input, 'utf8').split('\n').entries()) {
  const line = raw.trim();
  if (line === '' || line.startsWith('#')) continue;
  const fields = line.split('|').map((f) => f.trim());
  const numbers = fields.slice(1, 5).map(Number);
  if (fields.length !== 6 || numbers.some((n) => !Number.isFinite(n)))
    throw new Error(`${input}:${index + 1}: expected name | four numbers | description`);
  const [dryWet, variation, combTime, feedback] = numbers;
  presets.push({
    name: fields[0],
    values: { dry_wet: dryWet, comb_time: combTime, variation, feedback },
    description: fields[5],
  });
}
writeFileSync(
  output,
  `// Generated from resources/presets/factory-presets.txt by web/tools/make-presets.mjs.\n` +
    `export const presets = ${JSON.stringify(presets, null, 2)};\n`
);
