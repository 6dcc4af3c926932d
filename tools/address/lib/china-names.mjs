// English names for Chinese divisions: Hanyu Pinyin without tones, with the
// division type translated, and the established English forms where plain
// pinyin would be wrong or unrecognisable.
import { pinyin } from 'pinyin-pro';

// Place-name stems (without the division type) whose English name is not their
// plain pinyin: conventional or minority-language forms, and characters that
// pinyin-pro reads with the wrong tone group in a place name.
export const STEM_EXCEPTIONS = new Map([
  // province level
  ['内蒙古', 'Inner Mongolia'],
  ['西藏', 'Tibet'],
  ['陕西', 'Shaanxi'],
  ['香港', 'Hong Kong'],
  ['澳门', 'Macao'],
  // Inner Mongolia
  ['呼和浩特', 'Hohhot'],
  ['鄂尔多斯', 'Ordos'],
  ['呼伦贝尔', 'Hulunbuir'],
  ['巴彦淖尔', 'Bayannur'],
  ['乌兰察布', 'Ulanqab'],
  ['兴安', 'Hinggan'],
  ['锡林郭勒', 'Xilingol'],
  ['阿拉善', 'Alxa'],
  // Heilongjiang
  ['哈尔滨', 'Harbin'],
  ['齐齐哈尔', 'Qiqihar'],
  ['大兴安岭', 'Da Hinggan Ling'],
  // Tibet
  ['拉萨', 'Lhasa'],
  ['日喀则', 'Shigatse'],
  ['昌都', 'Qamdo'],
  ['林芝', 'Nyingchi'],
  ['那曲', 'Nagqu'],
  ['阿里', 'Ngari'],
  // Xinjiang
  ['乌鲁木齐', 'Urumqi'],
  ['克拉玛依', 'Karamay'],
  ['吐鲁番', 'Turpan'],
  ['昌吉', 'Changji'],
  ['博尔塔拉', 'Bortala'],
  ['巴音郭楞', 'Bayingolin'],
  ['阿克苏', 'Aksu'],
  ['克孜勒苏', 'Kizilsu'],
  ['喀什', 'Kashgar'],
  ['和田', 'Hotan'],
  ['伊犁', 'Ili'],
  ['塔城', 'Tacheng'],
  ['阿勒泰', 'Altay'],
  ['阿拉尔', 'Aral'],
  ['图木舒克', 'Tumxuk'],
  ['可克达拉', 'Kokdala'],
  // Sichuan, Yunnan, Qinghai
  ['阿坝', 'Ngawa'],
  ['甘孜', 'Garze'],
  ['果洛', 'Golog'],
  // pinyin-pro reads these characters as in common words, not as in the place
  ['朝阳', 'Chaoyang'],
  ['闵行', 'Minhang'],
  ['丰都', 'Fengdu'],
]);

// Ethnic groups in the names of autonomous divisions, longest first so that
// "蒙古族" is not read as "蒙古" + "族".
const ETHNIC = [
  ['土家族', 'Tujia'], ['布依族', 'Bouyei'], ['哈尼族', 'Hani'], ['景颇族', 'Jingpo'],
  ['傈僳族', 'Lisu'], ['朝鲜族', 'Korean'], ['蒙古族', 'Mongol'], ['柯尔克孜', 'Kirgiz'],
  ['哈萨克', 'Kazakh'], ['蒙古', 'Mongol'], ['藏族', 'Tibetan'], ['羌族', 'Qiang'],
  ['彝族', 'Yi'], ['苗族', 'Miao'], ['侗族', 'Dong'], ['壮族', 'Zhuang'], ['傣族', 'Dai'],
  ['白族', 'Bai'], ['回族', 'Hui'], ['黎族', 'Li'], ['维吾尔', 'Uyghur'],
].sort((a, b) => b[0].length - a[0].length);

// Division types, longest suffix first. `stemOnly` types are dropped from the
// English name (Guangdong, Guangzhou, Jiyuan), the others are translated.
const TYPES = [
  ['特别行政区', ''],
  ['自治区', ''],
  ['自治州', 'Autonomous Prefecture'],
  ['自治县', 'Autonomous County'],
  ['林区', 'Forestry District'],
  ['新区', 'New Area'],
  ['地区', 'Prefecture'],
  ['省', ''],
  ['市', ''],
  ['盟', 'League'],
  ['区', 'District'],
  ['县', 'County'],
];

// Syllables that start with a vowel get an apostrophe when they follow another
// syllable, as Pinyin spelling rules ask (Xi'an, Tai'an, Pu'er).
export function pinyinWord(chinese) {
  const syllables = pinyin(chinese, { toneType: 'none', type: 'array' });
  let out = '';
  for (const s of syllables) {
    if (!/^[a-zü]+$/.test(s)) throw new Error(`no pinyin for "${chinese}": ${JSON.stringify(syllables)}`);
    out += out && /^[aeo]/.test(s) ? `'${s}` : s;
  }
  return out.charAt(0).toUpperCase() + out.slice(1);
}

function stemEnglish(stem) {
  return STEM_EXCEPTIONS.get(stem) ?? pinyinWord(stem);
}

function splitEthnic(rest) {
  // rest is "延边朝鲜族": peel ethnic groups off the end.
  const groups = [];
  let stem = rest;
  for (;;) {
    const hit = ETHNIC.find(([zh]) => stem.endsWith(zh) && stem.length > zh.length);
    if (!hit) break;
    groups.unshift(hit[1]);
    stem = stem.slice(0, -hit[0].length);
  }
  if (groups.length === 0) throw new Error(`autonomous division without a known ethnic group: ${rest}`);
  return { stem, groups };
}

function joinGroups(groups) {
  if (groups.length === 1) return groups[0];
  return `${groups.slice(0, -1).join(', ')} and ${groups.at(-1)}`;
}

// English name of a Chinese division name such as "延边朝鲜族自治州" or "朝阳区".
export function englishDivisionName(chinese) {
  const name = chinese.replace(/（.*）$/, '');
  const type = TYPES.find(([suffix]) => name.endsWith(suffix) && name.length > suffix.length);
  if (!type) return stemEnglish(name);
  const [suffix, english] = type;
  const rest = name.slice(0, -suffix.length);
  if (suffix === '自治区' && !STEM_EXCEPTIONS.has(rest) && ETHNIC.some(([zh]) => rest.endsWith(zh))) {
    // Region names are known without their ethnic group (Guangxi, Xinjiang).
    return stemEnglish(splitEthnic(rest).stem);
  }
  if (suffix === '自治州' || suffix === '自治县') {
    const { stem, groups } = splitEthnic(rest);
    return `${stemEnglish(stem)} ${joinGroups(groups)} ${english}`;
  }
  const stem = stemEnglish(rest);
  return english ? `${stem} ${english}` : stem;
}
