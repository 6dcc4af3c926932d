// Sort keys that do not depend on the ICU build of the Node that runs the
// generator, so the files come out the same everywhere.
import { pinyin } from 'pinyin-pro';

// English order: letters without accents, case folded; ’ and ' ignored.
export function latinKey(name) {
  return name.normalize('NFD').replace(/\p{M}/gu, '').replace(/[’'.]/g, '').toLowerCase();
}

// Chinese order: Hanzi by their toneless pinyin, so names in Latin letters
// (no Chinese name known) fall in among them by their spelling.
export function pinyinKey(name) {
  if (!/\p{Script=Han}/u.test(name)) return latinKey(name);
  return latinKey(pinyin(name, { toneType: 'none', v: true, nonZh: 'consecutive', separator: '' }));
}

const compare = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

// Sorts by the key of each item's name, then by code so that ties are stable.
export function sortByName(items, key, name) {
  return items
    .map((item) => ({ item, k: key(name(item)) }))
    .sort((a, b) => compare(a.k, b.k) || compare(a.item.code, b.item.code))
    .map(({ item }) => item);
}
