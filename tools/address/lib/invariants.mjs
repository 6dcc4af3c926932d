// What both address files must satisfy. Works on the parsed files, so the
// generator and check.mjs test what was actually written.
const TONE_MARKS = /[āáǎàēéěèīíǐìōóǒòūúǔùǖǘǚǜ]/;

export function checkFiles(enRoot, zhRoot, { isoCodes } = {}) {
  const problems = [];
  const fail = (msg) => problems.push(msg);

  const countriesOf = (root) => root.children.filter((e) => e.tag === 'CountryRegion');
  const en = countriesOf(enRoot);
  const zh = countriesOf(zhRoot);

  for (const [label, countries] of [['en', en], ['zh', zh]]) {
    checkShape(label, countries, fail);
  }
  compareTrees(en, zh, fail);

  const codes = new Set(en.map((c) => c.attrs.Code));
  if (isoCodes) {
    for (const code of isoCodes) {
      if (!codes.has(code) && !['HK', 'MO', 'TW'].includes(code)) fail(`country ${code} missing`);
    }
    for (const code of codes) if (!isoCodes.includes(code)) fail(`country ${code} is not ISO 3166-1`);
  }
  // Hong Kong, Macao and Taiwan are regions of China, never also countries.
  for (const code of ['HK', 'MO', 'TW']) {
    if (codes.has(code)) fail(`${code} listed as a country`);
  }
  const states = (code) => en.find((c) => c.attrs.Code === code)?.children.filter((e) => e.tag === 'State') ?? [];
  const cn = states('CN').map((s) => s.attrs.Code);
  if (cn.length !== 34) fail(`China has ${cn.length} province-level entries, expected 34`);
  for (const code of ['HK', 'MO', 'TW']) {
    if (cn.filter((c) => c === code).length !== 1) fail(`China lists ${code} ${cn.filter((c) => c === code).length} times`);
  }
  if (states('US').length < 51) fail(`USA has ${states('US').length} states, expected at least 51`);
  if (states('JP').length !== 47) fail(`Japan has ${states('JP').length} prefectures, expected 47`);
  for (const s of states('CN')) {
    for (const e of [s, ...s.children]) {
      if (TONE_MARKS.test(e.attrs.Name)) fail(`tone mark in "${e.attrs.Name}"`);
    }
  }
  return problems;
}

function checkShape(label, countries, fail) {
  const where = (...names) => `${label}: ${names.join(' / ')}`;
  uniqueCodes(countries, where('countries'), fail);
  for (const country of countries) {
    const name = country.attrs.Name ?? '';
    checkNode(country, where(country.attrs.Code), fail);
    const tags = new Set(country.children.map((e) => e.tag));
    if (tags.has('State') && tags.has('City')) fail(where(name, 'mixes State and City children'));
    if (country.children.length === 0) fail(where(name, 'has no cities'));
    uniqueCodes(country.children, where(name), fail);
    for (const child of country.children) {
      checkNode(child, where(name, child.attrs.Code), fail);
      if (child.tag === 'State') {
        if (!child.children.length) fail(where(name, child.attrs.Name, 'state without cities'));
        uniqueCodes(child.children, where(name, child.attrs.Name), fail);
        for (const city of child.children) {
          checkNode(city, where(name, child.attrs.Name, city.attrs.Code), fail);
          if (city.tag !== 'City') fail(where(name, child.attrs.Name, `unexpected <${city.tag}>`));
          if (city.children.length) fail(where(name, city.attrs.Name, 'city with children'));
        }
      } else if (child.tag === 'City') {
        if (child.children.length) fail(where(name, child.attrs.Name, 'city with children'));
      } else {
        fail(where(name, `unexpected <${child.tag}>`));
      }
    }
  }
}

function checkNode(el, where, fail) {
  const { Code: code, Name: name } = el.attrs;
  if (!code) fail(`${where}: empty Code`);
  if (!name) fail(`${where}: empty Name`);
  else if (name !== name.trim() || /\s{2}/.test(name)) fail(`${where}: stray spaces in "${name}"`);
}

// Codes identify siblings; names must too, or the list shows two equal rows.
function uniqueCodes(elements, where, fail) {
  for (const attr of ['Code', 'Name']) {
    const seen = new Set();
    for (const e of elements) {
      if (seen.has(e.attrs[attr])) fail(`${where}: ${attr} "${e.attrs[attr]}" twice`);
      seen.add(e.attrs[attr]);
    }
  }
}

// Same elements and codes under the same parents; order and names may differ.
function compareTrees(en, zh, fail) {
  const index = (els) => new Map(els.map((e) => [`${e.tag}:${e.attrs.Code}`, e]));
  const walk = (a, b, path) => {
    const ia = index(a);
    const ib = index(b);
    for (const k of ia.keys()) if (!ib.has(k)) fail(`${path}/${k} only in the English file`);
    for (const k of ib.keys()) if (!ia.has(k)) fail(`${path}/${k} only in the Chinese file`);
    for (const [k, e] of ia) if (ib.has(k)) walk(e.children, ib.get(k).children, `${path}/${k}`);
  };
  walk(en, zh, '');
}

export function counts(root) {
  const countries = root.children.filter((e) => e.tag === 'CountryRegion');
  const states = countries.flatMap((c) => c.children.filter((e) => e.tag === 'State'));
  const cities = countries.flatMap((c) => c.children.flatMap((e) => (e.tag === 'State' ? e.children : [e])));
  return { countries: countries.length, withStates: countries.filter((c) => c.children.some((e) => e.tag === 'State')).length, states: states.length, cities: cities.length };
}
