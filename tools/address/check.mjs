// Checks the committed address files without regenerating them and without
// any package: node check.mjs [dir]   (default: ../../assets/address)
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readXml } from './lib/xml-read.mjs';
import { checkFiles, counts } from './lib/invariants.mjs';

const dir = process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'assets', 'address');
const en = readXml(readFileSync(join(dir, 'LocList1.xml'), 'utf8'));
const zh = readXml(readFileSync(join(dir, 'LocList2.xml'), 'utf8'));
const problems = checkFiles(en, zh);
// Without CLDR at hand, the country count stands in for the ISO list:
// 249 ISO 3166-1 codes less Hong Kong, Macao and Taiwan.
const c = counts(en);
if (c.countries !== 246) problems.push(`${c.countries} countries, expected 246`);
for (const p of problems) console.error(p);
console.log(`countries ${c.countries} (${c.withStates} with states), states ${c.states}, cities ${c.cities}`);
console.log(problems.length ? `FAILED: ${problems.length} problems` : 'OK');
process.exit(problems.length ? 1 : 0);
