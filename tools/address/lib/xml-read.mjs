// A small reader for the address files, enough to check what was written
// without a dependency: elements, attributes, character references.
const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

function decode(text) {
  return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|\w+);/g, (whole, ref) => {
    if (ref.startsWith('#x')) return String.fromCodePoint(parseInt(ref.slice(2), 16));
    if (ref.startsWith('#')) return String.fromCodePoint(Number(ref.slice(1)));
    if (!(ref in ENTITIES)) throw new Error(`unknown entity ${whole}`);
    return ENTITIES[ref];
  });
}

// -> the root element as { tag, attrs, children }.
export function readXml(text) {
  if (!text.startsWith('<?xml version="1.0" encoding="UTF-8"?>')) throw new Error('missing XML declaration');
  const body = text.slice(text.indexOf('?>') + 2);
  const token = /<(\/?)([A-Za-z]\w*)((?:\s+[A-Za-z]\w*="[^"<]*")*)\s*(\/?)>|([^<]+)|(<)/gy;
  const stack = [{ tag: '#document', children: [] }];
  let m;
  while ((m = token.exec(body))) {
    const [, close, tag, attrText, selfClose, textRun, stray] = m;
    if (stray) throw new Error(`malformed markup at ${m.index}`);
    if (textRun !== undefined) {
      if (textRun.trim()) throw new Error(`unexpected text "${textRun.trim().slice(0, 40)}"`);
      continue;
    }
    if (close) {
      const open = stack.pop();
      if (open.tag !== tag) throw new Error(`</${tag}> closes <${open.tag}>`);
      continue;
    }
    const attrs = {};
    for (const [, k, v] of attrText.matchAll(/([A-Za-z]\w*)="([^"]*)"/g)) {
      if (k in attrs) throw new Error(`duplicate attribute ${k} on <${tag}>`);
      attrs[k] = decode(v);
    }
    const el = { tag, attrs, children: [] };
    stack.at(-1).children.push(el);
    if (!selfClose) stack.push(el);
  }
  if (stack.length !== 1) throw new Error(`unclosed <${stack.at(-1).tag}>`);
  if (stack[0].children.length !== 1) throw new Error('expected one root element');
  return stack[0].children[0];
}
