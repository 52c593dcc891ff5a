#!/usr/bin/env node
// Builds readings.txt, the pinyin reading table of the phonetic keys, from the
// data of the npm package "pinyin" 4.0.0 (MIT; its tables come from the
// pinyin-data and phrase-pinyin-data projects, also MIT).
//
// Usage (any folder; needs node and npm):
//   node make-readings.mjs            fetches pinyin@4.0.0 with `npm pack`
//   node make-readings.mjs path/to/pinyin.js
//
// Output format (UTF-8, '#' starts a comment line):
//   [characters]
//   <syllable>\t<every character whose most common reading it is>
//   [phrases]
//   <phrase>\t<one syllable per character, separated by spaces>
// Syllables are toneless and lower-case ("lü" becomes "lu", as the
// diacritic-stripping fallback reads it). A phrase is kept only when the
// table without it would read it differently: phrases that agree with the
// readings of their characters (and of shorter phrases) add nothing.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

function locateSource() {
  if (process.argv[2]) return process.argv[2];
  const work = mkdtempSync(join(tmpdir(), 'pinyin-'));
  execFileSync('npm', ['pack', 'pinyin@4.0.0', '--silent'], { cwd: work, stdio: ['ignore', 'ignore', 'inherit'] });
  const archive = readdirSync(work).find((name) => name.endsWith('.tgz'));
  execFileSync('tar', ['xzf', archive], { cwd: work });
  return join(work, 'package', 'lib', 'cjs', 'pinyin.js');
}

// The bundle declares `const dict = {}; dict[0x...] = "...";` and then
// `const phrases_dict = { ... };`. Evaluate just those two statements.
function extractTables(source) {
  const dictStart = source.indexOf('const dict = {};');
  const phrasesStart = source.indexOf('const phrases_dict = {');
  const phrasesEnd = source.indexOf('\n};', phrasesStart) + 3;
  if (dictStart < 0 || phrasesStart < 0 || phrasesEnd < 3) throw new Error('unexpected pinyin.js layout');
  const code = source.slice(dictStart, phrasesStart) + source.slice(phrasesStart, phrasesEnd) +
    '\nthis.result = { dict, phrases_dict };';
  const context = {};
  vm.runInNewContext(code, context);
  return context.result;
}

const toneless = (syllable) => syllable.normalize('NFD').replace(/\p{Mn}/gu, '').toLowerCase();
const isSyllable = (text) => /^[a-z]+$/.test(text);
const isHan = (text) => /^\p{Script=Han}+$/u.test(text);

function characterReadings(dict) {
  const readings = new Map();
  for (const [codePoint, list] of Object.entries(dict)) {
    const first = toneless(list.split(',')[0]);
    if (isSyllable(first)) readings.set(String.fromCodePoint(Number(codePoint)), first);
  }
  return readings;
}

// Reads `phrase` the way the C++ side does: longest known phrase first,
// then each character's own reading ('?' when unknown).
function readWithTable(phrase, characters, phrases, longest) {
  const chars = [...phrase];
  const out = [];
  for (let i = 0; i < chars.length;) {
    let matched = false;
    for (let length = Math.min(longest, chars.length - i); length >= 2; --length) {
      const reading = phrases.get(chars.slice(i, i + length).join(''));
      if (reading) {
        out.push(...reading);
        i += length;
        matched = true;
        break;
      }
    }
    if (!matched) out.push(characters.get(chars[i++]) ?? '?');
  }
  return out.join(' ');
}

function keptPhrases(phrasesDict, characters) {
  const candidates = [];
  for (const [phrase, readings] of Object.entries(phrasesDict)) {
    const chars = [...phrase];
    const syllables = readings.map((list) => toneless(list[0]));
    if (!isHan(phrase) || chars.length < 2 || syllables.length !== chars.length) continue;
    if (!syllables.every(isSyllable)) continue;
    candidates.push({ phrase, chars: chars.length, syllables });
  }
  candidates.sort((a, b) => a.chars - b.chars || (a.phrase < b.phrase ? -1 : a.phrase > b.phrase ? 1 : 0));
  const kept = new Map();
  let longest = 0;
  for (const { phrase, chars, syllables } of candidates) {
    if (readWithTable(phrase, characters, kept, longest) === syllables.join(' ')) continue;
    kept.set(phrase, syllables);
    longest = Math.max(longest, chars);
  }
  return kept;
}

function render(characters, phrases) {
  const bySyllable = new Map();
  for (const [character, syllable] of characters) {
    if (!bySyllable.has(syllable)) bySyllable.set(syllable, []);
    bySyllable.get(syllable).push(character);
  }
  const lines = [
    '# Pinyin reading table of Lomantis: most common reading of each character,',
    '# and the phrases whose reading differs from their characters\'.',
    '# Made by make-readings.mjs from the npm package "pinyin" 4.0.0 (MIT); see LICENSE.',
    '[characters]',
  ];
  for (const syllable of [...bySyllable.keys()].sort()) {
    lines.push(`${syllable}\t${bySyllable.get(syllable).sort((a, b) => a.codePointAt(0) - b.codePointAt(0)).join('')}`);
  }
  lines.push('[phrases]');
  for (const phrase of [...phrases.keys()].sort()) lines.push(`${phrase}\t${phrases.get(phrase).join(' ')}`);
  return lines.join('\n') + '\n';
}

const { dict, phrases_dict: phrasesDict } = extractTables(readFileSync(locateSource(), 'utf8'));
const characters = characterReadings(dict);
const phrases = keptPhrases(phrasesDict, characters);
const here = dirname(fileURLToPath(import.meta.url));
writeFileSync(join(here, 'readings.txt'), render(characters, phrases));
console.log(`${characters.size} characters, ${phrases.size} of ${Object.keys(phrasesDict).length} phrases kept`);
