// Generates the birthplace picker's address files:
//   assets/address/LocList1.xml  English names
//   assets/address/LocList2.xml  Chinese (simplified) names, English where none is known
//   assets/address/NOTICE        sources and licences
// Run: cd tools/address && npm ci && node generate.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { buildChina } from './lib/china.mjs';
import { buildWorld, loadCountries } from './lib/world.mjs';
import { latinKey, pinyinKey, sortByName } from './lib/sort.mjs';
import { toXml } from './lib/xml.mjs';
import { readXml } from './lib/xml-read.mjs';
import { checkFiles, counts } from './lib/invariants.mjs';
import { writeNotice } from './lib/notice.mjs';

const require = createRequire(import.meta.url);
const here = dirname(fileURLToPath(import.meta.url));
const outDir = join(here, '..', '..', 'assets', 'address');
const log = (msg) => console.error(msg);

function fail(problems) {
  for (const p of problems.slice(0, 50)) console.error(`  ${p}`);
  if (problems.length > 50) console.error(`  ... and ${problems.length - 50} more`);
  process.exit(1);
}

const countries = loadCountries();
if (countries.length !== 249) fail([`CLDR gives ${countries.length} ISO 3166-1 countries, expected 249`]);

const china = buildChina();
// Province names must agree with CLDR's English subdivision names where it has one.
const cldrSub = require('cldr-subdivisions-full/subdivisions/en/en.json').subdivisions.localeDisplayNames.subdivisions;
const mismatched = china.filter((s) => cldrSub[`cn${s.code.toLowerCase()}`] && cldrSub[`cn${s.code.toLowerCase()}`] !== s.en);
if (mismatched.length) fail(mismatched.map((s) => `province ${s.code}: "${s.en}" but CLDR says "${cldrSub[`cn${s.code.toLowerCase()}`]}"`));

const world = buildWorld(countries, log);

const tree = countries
  .filter((c) => !['HK', 'MO', 'TW'].includes(c.code))
  .map((c) => {
    if (c.code === 'CN') return { ...c, hasStates: true, fixedOrderZh: true, children: china };
    const { hasStates, children } = world.get(c.code);
    if (children.length) return { ...c, hasStates, children };
    // Uninhabited territories: the territory itself is the only place to choose.
    log(`${c.code}: no populated place in the data, listed as itself`);
    return { ...c, hasStates: false, children: [{ code: c.code, en: c.en, zh: c.zh, children: [] }] };
  });

// English: China first, then everything alphabetical. Chinese: China first
// with its provinces and cities in division-code order, the rest by pinyin.
function ordered(lang) {
  const key = lang === 'en' ? latinKey : pinyinKey;
  const name = (n) => n[lang];
  const sortLevel = (nodes, keepOrder) => (keepOrder ? nodes : sortByName(nodes, key, name));
  const china = tree.find((c) => c.code === 'CN');
  const rest = sortByName(tree.filter((c) => c !== china), key, name);
  return [china, ...rest].map((c) => {
    const keep = lang === 'zh' && c.fixedOrderZh;
    const children = sortLevel(c.children, keep).map((child) => (
      c.hasStates ? { ...child, children: sortLevel(child.children, keep) } : child));
    return { ...c, children };
  });
}

const enXml = toXml(ordered('en'), (n) => n.en);
const zhXml = toXml(ordered('zh'), (n) => n.zh);
const enRoot = readXml(enXml);
const zhRoot = readXml(zhXml);
const problems = checkFiles(enRoot, zhRoot, { isoCodes: countries.map((c) => c.code) });
if (problems.length) fail(problems);

mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, 'LocList1.xml'), enXml);
writeFileSync(join(outDir, 'LocList2.xml'), zhXml);
writeNotice(join(outDir, 'NOTICE'));

const c = counts(enRoot);
console.log(`countries ${c.countries} (${c.withStates} with states), states ${c.states}, cities ${c.cities}`);
console.log(`LocList1.xml ${Buffer.byteLength(enXml)} bytes, LocList2.xml ${Buffer.byteLength(zhXml)} bytes`);
