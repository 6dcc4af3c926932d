// Writes the address tree as XML: one element per line, attributes escaped.
const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' };

export function escapeAttribute(text) {
  // Control characters other than tab/newline are not allowed in XML 1.0.
  if (/[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]/.test(text)) {
    throw new Error(`character not allowed in XML: ${JSON.stringify(text)}`);
  }
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c]).replace(/[\t\n\r]/g, (c) => `&#${c.charCodeAt(0)};`);
}

const element = (tag, node, name) => `${tag} Code="${escapeAttribute(node.code)}" Name="${escapeAttribute(name(node))}"`;

// countries: [{ code, children: states or cities }]; a node's children are
// states when `hasStates` is set on the country. `name(node)` picks the language.
export function toXml(countries, name) {
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<Location>'];
  for (const country of countries) {
    lines.push(`  <${element('CountryRegion', country, name)}>`);
    for (const child of country.children) {
      if (country.hasStates) {
        lines.push(`    <${element('State', child, name)}>`);
        for (const city of child.children) lines.push(`      <${element('City', city, name)} />`);
        lines.push('    </State>');
      } else {
        lines.push(`    <${element('City', child, name)} />`);
      }
    }
    lines.push('  </CountryRegion>');
  }
  lines.push('</Location>', '');
  return lines.join('\n');
}
