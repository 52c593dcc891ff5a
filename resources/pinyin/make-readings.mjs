#!/usr/bin/env node
// Builds readings.txt, the pinyin reading table of the phonetic keys, from the
// data of the npm package "pinyin" 4.0.0 (MIT; its tables come from the
// pinyin-data and phrase-pinyin-data projects, also MIT).
//
// Usage (any folder; needs node, npm and the Debian package unicode-data):
//   node make-readings.mjs            fetches pinyin@4.0.0 and pinyin-pro@3.29.4 with `npm pack`
//   node make-readings.mjs path/to/pinyin.js path/to/pinyin-pro/dist/index.js
//
// A character's reading is its most frequent one: the kHanyuPinlu counts of
// Unihan (frequencies of use measured over a corpus of modern Chinese,
// tones merged) where Unihan has them, else the first reading listed. The
// package lists readings in dictionary order, not by use: it reads 率 "shuai"
// and 着 "zhao", where "lu" and "zhe" are the everyday readings.
// Phrases come from both packages (pinyin-pro, MIT, holds many everyday
// phrases the other lacks, such as 银行 and 着急, and wins where they differ);
// phrase-corrections.txt (beside this script; "<phrase>\t<syllables>") adds
// everyday phrases the package lacks and overrides the ones it reads wrong
// (还款 "hai kuan").
//
// Output format (UTF-8, '#' starts a comment line):
//   [characters]
//   <syllable>\t<every character whose most common reading it is>
//   [phrases]
//   <phrase>\t<one syllable per character, separated by spaces>
//   [variants]
//   <word>\t<its second reading in common use, likewise>
// The variants are copied from variant-readings.txt (beside this script).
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

function locateSource(argument, spec, inside) {
  if (argument) return argument;
  const work = mkdtempSync(join(tmpdir(), 'pinyin-'));
  execFileSync('npm', ['pack', spec, '--silent'], { cwd: work, stdio: ['ignore', 'ignore', 'inherit'] });
  const archive = readdirSync(work).find((name) => name.endsWith('.tgz'));
  execFileSync('tar', ['xzf', archive], { cwd: work });
  return join(work, 'package', ...inside);
}

// pinyin-pro's bundle holds its phrase dictionaries as object literals:
// ..."银行":"yín háng",...
function proPhrases(source) {
  const phrases = {};
  for (const [, phrase, reading] of source.matchAll(/"(\p{Script=Han}{2,})":"([^"]+)"/gu)) {
    phrases[phrase] = reading.split(' ').map((syllable) => [syllable]);
  }
  return phrases;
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

// U+91CD kHanyuPinlu zhòng(1823) chóng(329) -> 重 -> Map { zhong: 1823, chong: 329 }
function readingFrequencies() {
  const text = execFileSync('bzcat', ['/usr/share/unicode/Unihan_Readings.txt.bz2'], { maxBuffer: 1 << 28 }).toString();
  const frequencies = new Map();
  for (const line of text.split('\n')) {
    const [code, field, value] = line.split('\t');
    if (field !== 'kHanyuPinlu' || !code.startsWith('U+')) continue;
    const counts = new Map();
    for (const [, syllable, count] of value.matchAll(/(\S+?)\((\d+)\)/g)) {
      const plain = toneless(syllable);
      counts.set(plain, (counts.get(plain) ?? 0) + Number(count));
    }
    frequencies.set(String.fromCodePoint(parseInt(code.slice(2), 16)), counts);
  }
  return frequencies;
}

function characterReadings(dict, frequencies) {
  const readings = new Map();
  for (const [codePoint, list] of Object.entries(dict)) {
    const character = String.fromCodePoint(Number(codePoint));
    let reading = toneless(list.split(',')[0]);
    let best = -1;
    for (const [syllable, count] of frequencies.get(character) ?? []) {
      if (count > best && isSyllable(syllable)) [reading, best] = [syllable, count];
    }
    if (isSyllable(reading)) readings.set(character, reading);
  }
  // Counted over running text, 儿 is mostly the erhua "r" and 地 the particle
  // "de"; in the words people look for (儿童, 地图) they read "er" and "di".
  for (const [character, reading] of [['儿', 'er'], ['兒', 'er'], ['地', 'di']]) readings.set(character, reading);
  return readings;
}

function phraseCorrections(file) {
  const corrections = {};
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const [phrase, syllables] = line.split('\t');
    const list = syllables.split(' ');
    if (!isHan(phrase) || list.length !== [...phrase].length || !list.every(isSyllable)) {
      throw new Error(`bad correction: ${line}`);
    }
    corrections[phrase] = list.map((syllable) => [syllable]);
  }
  return corrections;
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

function variantReadings(file) {
  const variants = new Map();
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const [word, syllables] = line.split('\t');
    const list = syllables.split(' ');
    if (!isHan(word) || list.length !== [...word].length || !list.every(isSyllable)) {
      throw new Error(`bad variant: ${line}`);
    }
    variants.set(word, list);
  }
  return variants;
}

function render(characters, phrases, variants) {
  const bySyllable = new Map();
  for (const [character, syllable] of characters) {
    if (!bySyllable.has(syllable)) bySyllable.set(syllable, []);
    bySyllable.get(syllable).push(character);
  }
  const lines = [
    '# Pinyin reading table of Lomantis: most common reading of each character,',
    '# and the phrases whose reading differs from their characters\'.',
    '# Made by make-readings.mjs from the npm packages "pinyin" 4.0.0 and "pinyin-pro" 3.29.4 (MIT), the',
    '# kHanyuPinlu frequencies of Unihan and phrase-corrections.txt; see LICENSE.',
    '[characters]',
  ];
  for (const syllable of [...bySyllable.keys()].sort()) {
    lines.push(`${syllable}\t${bySyllable.get(syllable).sort((a, b) => a.codePointAt(0) - b.codePointAt(0)).join('')}`);
  }
  lines.push('[phrases]');
  for (const phrase of [...phrases.keys()].sort()) lines.push(`${phrase}\t${phrases.get(phrase).join(' ')}`);
  lines.push('[variants]');
  for (const word of [...variants.keys()].sort()) lines.push(`${word}\t${variants.get(word).join(' ')}`);
  return lines.join('\n') + '\n';
}

const pinyinSource = locateSource(process.argv[2], 'pinyin@4.0.0', ['lib', 'cjs', 'pinyin.js']);
const proSource = locateSource(process.argv[3], 'pinyin-pro@3.29.4', ['dist', 'index.js']);
const { dict, phrases_dict: packagePhrases } = extractTables(readFileSync(pinyinSource, 'utf8'));
const here = dirname(fileURLToPath(import.meta.url));
const phrasesDict = {
  ...packagePhrases,
  ...proPhrases(readFileSync(proSource, 'utf8')),
  ...phraseCorrections(join(here, 'phrase-corrections.txt')),
};
const characters = characterReadings(dict, readingFrequencies());
const phrases = keptPhrases(phrasesDict, characters);
writeFileSync(join(here, 'readings.txt'), render(characters, phrases, variantReadings(join(here, 'variant-readings.txt'))));
console.log(`${characters.size} characters, ${phrases.size} of ${Object.keys(phrasesDict).length} phrases kept`);
