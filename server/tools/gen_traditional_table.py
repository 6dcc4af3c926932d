# Regenerates server/src/l10n/traditional_table.cpp from the Chinese texts in
# server/src (dev aid; needs the opencc command).
import re, subprocess, glob, os
os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src'))
files=[f for f in glob.glob('**/*.cpp',recursive=True)+glob.glob('**/*.h',recursive=True)
       if not f.startswith('media/') and not f.startswith('l10n/traditional')]
strs=[]
for f in files:
    for m in re.finditer(r'"((?:[^"\\]|\\.)*)"', open(f,encoding='utf-8').read()):
        s=m.group(1)
        if re.search(r'[\u4e00-\u9fff]',s): strs.append(s)
chars=sorted(set(c for s in strs for c in s if '\u4e00'<=c<='\u9fff'))
def cc(text):
    return subprocess.run(['opencc','-c','s2tw.json'],input=text,capture_output=True,text=True).stdout
conv=cc('\n'.join(chars)).split('\n')
cmap={c:t for c,t in zip(chars,conv) if t and t!=c and len(t)==1}
# Branch 丑, 云 ("says") and 斗 stay as they are; the phrases below cover the rest.
override={'签':'簽','并':'並','复':'復','历':'歷','脏':'臟','获':'獲'}
for k in ['丑','云','斗','游','凶','注','布','朱','升','致','制','借','系','扎','干','只','台']:
    cmap.pop(k,None)
cmap.update({k:v for k,v in override.items() if k in chars})
phrases=[('注册','註冊'),('注销','註銷'),('分布','分佈'),('精致','精緻'),('制造','製造'),('木制','木製'),
         ('关系','關係'),('稳扎稳打','穩紮穩打'),('反复','反覆'),('农历','農曆'),('阳历','陽曆'),('日历','日曆'),
         ('收获','收穫'),('系统','系統'),('旅游','旅遊'),('独斗','獨鬥')]
def mine(s):
    for a,b in phrases: s=s.replace(a,b)
    return ''.join(cmap.get(c,c) for c in s)
ref=cc('\n'.join(strs)).split('\n')
for s,r in zip(strs,ref):
    m=mine(s)
    if m!=r:
        print('DIFF', s[:50], '|', m[:50], '|', r[:50])
keys=''.join(sorted(cmap)); vals=''.join(cmap[k] for k in sorted(cmap))
def chunks(t,n=40): return [t[i:i+n] for i in range(0,len(t),n)]
out=['// Generated from the Chinese texts of this server with a simplified-to-traditional',
     '// (Taiwan) converter; a few characters are pinned where the converter picks a',
     '// variant these texts do not mean. Rebuild it when new characters appear.',
     '#include "l10n/traditional_table.h"','','// clang-format off','namespace Traditional {','',
     'const char16_t *const kSimplified =']
out+=['    u"%s"'%c for c in chunks(keys)]
out[-1]+=';'
out+=['const char16_t *const kTraditional =']
out+=['    u"%s"'%c for c in chunks(vals)]
out[-1]+=';'
out+=['const char16_t *const kPhrases[][2] = {']
out+=['    {u"%s", u"%s"},'%(a,b) for a,b in phrases]
out+=['};','const int kPhraseCount = int(sizeof(kPhrases) / sizeof(kPhrases[0]));','','} // namespace Traditional','// clang-format on','']
open('l10n/traditional_table.cpp','w').write('\n'.join(out))
print(len(cmap),'characters')
