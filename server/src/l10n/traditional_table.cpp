// Generated from the Chinese texts of this server with a simplified-to-traditional
// (Taiwan) converter; a few characters are pinned where the converter picks a
// variant these texts do not mean. Rebuild it when new characters appear.
#include "l10n/traditional_table.h"

// clang-format off
namespace Traditional {

const char16_t *const kSimplified =
    u"与专业东个丰为么义习书争于产仅从仓价伙会传体余侣储儿关兴养内册军农决净准划则刚创"
    u"删别剑务动劳势医协单历压参发变号后启员咨响团园坚坠声处备复头婴学宝实宽对导属带并"
    u"广庄应开强当录征怀态恋悬户执扬担择挂据掷携摆敛数断无旧时晒术机来极树梦气沟没泄浊"
    u"渐温灯灵炉点烛烧热爱牵犹独猪环盘着码礼禄种积稳筑签红纳纹线细结给统继绪续绳维综绿"
    u"缘缚网职联聪肾胆脏脚腊腻艺节芦范药获蓝虑补见观规视览觉触计认让议讲许论设证评识试"
    u"诚询该语误说请诺调谦财账质贴贵贸费资赋赶趋转软轻较辈边达过运还这进远适选邮释钟钢"
    u"钱铁铜银销锐错镇镜长门问闰间队阳阴阶际险随难静韧顺须顾预领题颜风飞饮饰马鱼鸡黄齿"
    u"龙";
const char16_t *const kTraditional =
    u"與專業東個豐為麼義習書爭於產僅從倉價夥會傳體餘侶儲兒關興養內冊軍農決淨準劃則剛創"
    u"刪別劍務動勞勢醫協單歷壓參發變號後啟員諮響團園堅墜聲處備復頭嬰學寶實寬對導屬帶並"
    u"廣莊應開強當錄徵懷態戀懸戶執揚擔擇掛據擲攜擺斂數斷無舊時曬術機來極樹夢氣溝沒洩濁"
    u"漸溫燈靈爐點燭燒熱愛牽猶獨豬環盤著碼禮祿種積穩築簽紅納紋線細結給統繼緒續繩維綜綠"
    u"緣縛網職聯聰腎膽臟腳臘膩藝節蘆範藥獲藍慮補見觀規視覽覺觸計認讓議講許論設證評識試"
    u"誠詢該語誤說請諾調謙財賬質貼貴貿費資賦趕趨轉軟輕較輩邊達過運還這進遠適選郵釋鍾鋼"
    u"錢鐵銅銀銷銳錯鎮鏡長門問閏間隊陽陰階際險隨難靜韌順須顧預領題顏風飛飲飾馬魚雞黃齒"
    u"龍";
const char16_t *const kPhrases[][2] = {
    {u"注册", u"註冊"},
    {u"注销", u"註銷"},
    {u"分布", u"分佈"},
    {u"精致", u"精緻"},
    {u"制造", u"製造"},
    {u"木制", u"木製"},
    {u"关系", u"關係"},
    {u"稳扎稳打", u"穩紮穩打"},
    {u"反复", u"反覆"},
    {u"农历", u"農曆"},
    {u"阳历", u"陽曆"},
    {u"日历", u"日曆"},
    {u"收获", u"收穫"},
    {u"系统", u"系統"},
    {u"旅游", u"旅遊"},
    {u"独斗", u"獨鬥"},
};
const int kPhraseCount = int(sizeof(kPhrases) / sizeof(kPhrases[0]));

} // namespace Traditional
// clang-format on
