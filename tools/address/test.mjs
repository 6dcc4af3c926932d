// node --test test.mjs  (after npm ci)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { englishDivisionName } from './lib/china-names.mjs';
import { toXml } from './lib/xml.mjs';
import { readXml } from './lib/xml-read.mjs';
import { checkFiles } from './lib/invariants.mjs';
import { pinyinKey } from './lib/sort.mjs';

test('English names of Chinese divisions', () => {
  const cases = [
    ['西安市', "Xi'an"], ['六安市', "Lu'an"], ['普洱市', "Pu'er"], ['南岸区', "Nan'an District"],
    ['陕西省', 'Shaanxi'], ['山西省', 'Shanxi'], ['内蒙古自治区', 'Inner Mongolia'],
    ['广西壮族自治区', 'Guangxi'], ['新疆维吾尔自治区', 'Xinjiang'], ['宁夏回族自治区', 'Ningxia'],
    ['西藏自治区', 'Tibet'], ['香港特别行政区', 'Hong Kong'], ['澳门特别行政区', 'Macao'],
    ['哈尔滨市', 'Harbin'], ['乌鲁木齐市', 'Urumqi'], ['呼和浩特市', 'Hohhot'], ['拉萨市', 'Lhasa'],
    ['喀什地区', 'Kashgar Prefecture'], ['呼伦贝尔市', 'Hulunbuir'], ['锡林郭勒盟', 'Xilingol League'],
    ['延边朝鲜族自治州', 'Yanbian Korean Autonomous Prefecture'],
    ['海西蒙古族藏族自治州', 'Haixi Mongol and Tibetan Autonomous Prefecture'],
    ['彭水苗族土家族自治县', 'Pengshui Miao and Tujia Autonomous County'],
    ['朝阳区', 'Chaoyang District'], ['闵行区', 'Minhang District'], ['浦东新区', 'Pudong New Area'],
    ['神农架林区', 'Shennongjia Forestry District'], ['重庆市', 'Chongqing'], ['厦门市', 'Xiamen'],
  ];
  for (const [zh, en] of cases) assert.equal(englishDivisionName(zh), en, zh);
});

const sample = (overrides = {}) => [
  {
    code: 'CN', en: 'China', zh: '中国', hasStates: true,
    children: [{ code: 'HK', en: 'Hong Kong', zh: '香港', children: [{ code: 'HCW', en: 'Central & "Western"', zh: '中西区', children: [] }] }],
  },
  { code: 'FR', en: 'France', zh: '法国', hasStates: false, children: [{ code: '1', en: "Villeneuve-d'Ascq <Nord>", zh: '维勒讷沃', children: [] }] },
  ...(overrides.extra ?? []),
];

const files = (countries, tweakZh = (x) => x) => [
  readXml(toXml(countries, (n) => n.en)),
  readXml(toXml(tweakZh(structuredClone(countries)), (n) => n.zh)),
];

test('names with XML specials survive writing and reading', () => {
  const [en] = files(sample());
  assert.equal(en.children[0].children[0].children[0].attrs.Name, 'Central & "Western"');
  assert.equal(en.children[1].children[0].attrs.Name, "Villeneuve-d'Ascq <Nord>");
});

test('invariants catch broken files', () => {
  const problemsOf = (countries, tweakZh) => checkFiles(...files(countries, tweakZh)).join('\n');
  const cases = [
    ['Hong Kong also a country', sample({ extra: [{ code: 'HK', en: 'Hong Kong', zh: '香港', hasStates: false, children: [{ code: '9', en: 'Victoria', zh: '维多利亚', children: [] }] }] }), undefined, /HK listed as a country/],
    ['state without cities', sample(), (c) => { c[0].children.push({ code: 'GD', en: 'Guangdong', zh: '广东', children: [] }); return c; }, /state without cities|only in the Chinese file/],
    ['code only in one file', sample(), (c) => { c[1].children[0].code = '2'; return c; }, /only in the English file/],
    ['same name twice', sample({ extra: [{ code: 'DE', en: 'Germany', zh: '德国', hasStates: false, children: [{ code: '1', en: 'Halle', zh: '哈雷', children: [] }, { code: '2', en: 'Halle', zh: '哈勒', children: [] }] }] }), undefined, /Name "Halle" twice/],
    ['empty name', sample(), (c) => { c[1].children[0].zh = ''; return c; }, /empty Name/],
  ];
  for (const [label, countries, tweak, expected] of cases) {
    assert.match(problemsOf(countries, tweak), expected, label);
  }
});

test('Chinese order interleaves pinyin and Latin names', () => {
  const names = ['Zurich', '北京', 'Aachen', '东京'];
  const sorted = [...names].sort((a, b) => (pinyinKey(a) < pinyinKey(b) ? -1 : 1));
  assert.deepEqual(sorted, ['Aachen', '北京', '东京', 'Zurich']);
});
