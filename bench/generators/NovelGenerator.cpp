/*
 * Generates Chinese novel-like text from a seed and writes it out in one of three ways: as plain
 * text in GB18030 or UTF-8, as RTF in code page 936, or as a large file repeated from one sample.
 * NovelGenerator builds its alphabet and a cumulative Zipf–Mandelbrot table once, in its
 * constructor. Next then draws characters by binary search into that table to build sentences,
 * dialogue and chapter headings, all from one seeded Prng, so the sequence of paragraphs depends
 * only on the seed. GeneratePlainNovel and GenerateRtfNovel call Next until their output reaches
 * the requested size, and WriteRepeatedText turns one such sample into a file of any length.
 */
#include "bench/generators/NovelGenerator.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace lirabo::bench {
namespace {

// Common hanzi, roughly most frequent first (as in frequency counts of modern
// fiction); the rest of GB2312's first level follows them as the rare tail.
const char16_t kCommonHanzi[] = u"的一是了不在人有我他这个们中来上大为和国地到以说时要就出会可也你"
                                u"对生能而子那得于着下自之年过发后作"
                                u"里用道行所然家种事成方多经么去法学如都同现当没动面起看定天分还进"
                                u"好小部其些主样理心她本前开但因只从想"
                                u"实日军者意无力它与长把机十民第公此已工使情明性知全三又关点正业外"
                                u"将两高间由问很最重并物手应战向头文体"
                                u"政美相见被利什二等产或新己制身果加西斯月话合回特代内信表化老给世"
                                u"位次度门任常先海通教儿原东声提立及比"
                                u"员解水名真论处走义各入几口认条平系气题活尔更别打女变四神总何电数"
                                u"安少报才结反受目太量再感建务做接必场"
                                u"件计管期市直德资命山金指克许统区保至队形社便空决治展马科司五基眼"
                                u"书非则听白却界达光放强即像难且权思王"
                                u"象完设式色路记南品住告类求据程北边死张该交规万取拉格望觉术领共确"
                                u"传师观清今切院让识候带导争运笑飞风步"
                                u"改收根干造言联持组每济车亲极林服快办议往元英士证近失转夫令准布始"
                                u"怎呢存未远叫台单影具罗字爱击流备兵连"
                                u"调深商算质团集百需价花党华城石级整府离况亚请技际约示复病息究线似"
                                u"官火断精满支视消越器容照须九增研写称"
                                u"企八功吗包片史委乎查轻易早曾除农找装广显吧阿李标谈吃图念六引历首"
                                u"医局突专费号尽另周较注语仅考落青随选"
                                u"列武红响虽推势参希古众构房半节土投某案黑维革划敌致陈律足态护七兴"
                                u"派孩验责营星够章音跟志底站严巴例防族"
                                u"供效续施留讲型料终答紧黄绝奇察母京段依批群项故按河米围江织害斗双"
                                u"境客纪采举杀攻父苏密低朝友诉止细愿千"
                                u"值仍男钱破网热助倒育属坐帝限船脸职速刻乐否刚威毛状率甚独球般普怕"
                                u"弹校苦创假久错承印晚兰试股拿脑预谁益"
                                u"阳若哪微尼继送急血惊伤素药适波夜省初喜卫源食险待述陆习置居劳财环"
                                u"排福纳欢雷警获模充负云停木游龙树疑层"
                                u"冷洲冲射略范竟句室异激汉村哈策演简卡罪判担州静退既衣您宗积余痛检"
                                u"差富灵协角占配征修皮挥胜降阶审沉坚善"
                                u"妈刘读啊超免压银买皇养伊怀执副乱抗犯追帮宣佛岁航优怪香著田铁控税"
                                u"左右份穿艺背阵草脚概恶块顿敢守酒岛托"
                                u"央户烈洋哥索胡款靠评版宝座释景顾弟登货互付伯慢欧换闻危忙核暗姐介"
                                u"坏讨丽良序升监临亮露永呼味野架域沙掉"
                                u"括舰鱼杂误湾吉减编楚肯测败屋跑梦散温困剑渐封救贵枪缺楼县尚毫移娘"
                                u"朋画班智亦耳恩短掌恐遗固席松秘谢鲁遇"
                                u"康虑幸均销钟诗藏赶剧票损忽巨炮旧端探湖录叶春乡附吸予礼港雨呀板庭"
                                u"妇归睛饭额含顺输摇招婚脱补谓督毒油疗"
                                u"旅泽材灭逐莫笔亡鲜词圣择寻厂睡博勒烟授诺伦岸奥唐卖俄炸载洛健堂旁"
                                u"宫喝借君禁阴园谋宋避抓荣姑孙逃牙束跳"
                                u"顶玉镇雪午练迫爷篇肉嘴馆遍凡础洞卷坦牛宁纸诸训私庄祖丝翻暴森塔默"
                                u"握戏隐熟骨访弱蒙歌店鬼软典欲萨伙遭盘"
                                u"爸扩盖弄雄稳忘亿刺拥徒姆杨齐赛趣曲刀床迎冰虚玩析窗醒妻透购替塞努"
                                u"休虎扬途侵刑绿兄迅套贸毕唯谷轮库迹尤"
                                u"竞街促延震弃甲伟麻川申缓潜闪售灯针哲络抵朱埃抱鼓植纯夏忍页杰筑折"
                                u"郑贝尊吴秀混臣雅振染盛怒舞圆搞狂措姓"
                                u"残秋培迷诚宽宇猛摆梅毁伸摩盟末乃悲拍丁赵硬麦蒋操耶阻订彩抽赞魔纷"
                                u"沿喊违妹浪汇币丰蓝殊献桌啦瓦莱援译夺"
                                u"汽烧距裁偏符勇触课敬哭懂墙袭召罚侠厅拜巧侧韩冒债曼融惯享戴童犹乘"
                                u"挂奖绍厚纵障讯涉彻刊丈爆乌役描洗玛患"
                                u"妙镜唱烦签仙彼弗症仿倾牌陷鸟轰咱菜闭奋庆撤泪茶疾缘播朗杜奶季丹狗"
                                u"尾仪偷奔珠虫驻孔宜艾桥淡翼恨繁寒伴叹"
                                u"旦愈潮粮缩罢聚径恰挑袋灰捕徐珍幕映裂泰隔启尖忠累炎暂估泛荒偿横拒"
                                u"瑞忆孤鼻闹羊呆厉衡胞零穷舍码赫婆魂灾"
                                u"洪腿胆津俗辩胸晓劲贫仁偶辑邦恢赖圈摸仰润堆碰艇稍迟辆废净凶署壁御"
                                u"奉旋冬矿抬蛋晨伏吹鸡倍糊秦盾杯租骑乏"
                                u"隆诊奴摄丧污渡旗甘耐凭扎抢绪粗肩梁幻菲皆碎宙叔岩荡综爬荷悉蒂返井"
                                u"壮薄悄扫敏碍殖详迪矛霍允幅撒剩凯颗骂"
                                u"赏液番箱贴漫酸郎腰舒眉忧浮辛恋餐吓挺励辞艘键伍峰尺昨黎辈贯侦滑券"
                                u"崇扰宪绕趋慈乔阅汗枝拖墨胁插箭腊粉泥"
                                u"氏彭拔骗凤慧媒佩愤扑龄驱惜豪掩兼跃尸肃帕驶堡届欣惠册储飘桑闲惨洁"
                                u"踪勃宾频仇磨递邪撞拟滚奏巡颜剂绩贡疯"
                                u"坡瞧截燃焦殿伪柳锁逼颇昏劝呈搜勤戒驾漂饮曹朵仔柔俩孟腐幼践籍牧凉"
                                u"牲佳娜浓芳稿竹腹跌逻垂遵脉貌柏狱猜怜"
                                u"惑陶兽帐饰贷昌叙躺钢沟寄扶铺邓寿惧询汤盗肥尝匆辉奈扣廷澳嘛董迁凝"
                                u"慰厌脏腾幽怨鞋丢埋泉涌辖躲晋紫艰魏吾"
                                u"慌祝邮吐狠鉴曰械咬邻赤挤弯椅陪割揭韦悟聪雾锋梯猫祥阔誉筹丛牵鸣沈"
                                u"阁穆屈旨袖猎臂蛇贺柱抛鼠瑟戈牢逊迈欺"
                                u"吨琴衰瓶恼燕仲诱狼池疼卢仗冠粒遥吕玄尘冯抚浅敦纠钻晶岂峡苍喷耗凌"
                                u"敲菌赔涂粹扁亏寂煤熊恭湿循暖糖赋抑秩"
                                u"帽哀宿踏烂袁侯抖夹昆肝擦猪炼恒慎搬纽纹玻渔磁铜齿跨押怖漠疲叛遣兹"
                                u"祭醉拳弥斜档稀捷肤疫肿豆削岗晃吞宏癌"
                                u"肚隶履涨耀扭坛拨沃绘伐堪仆郭牺歼墓雇廉契拼惩捉覆刷劫嫌瓜歇雕闷乳"
                                u"串娃缴唤赢莲霸桃妥瘦搭赴岳嘉舱俊址庞"
                                u"耕锐缝悔邀玲惟斥宅添挖呵讼氧浩羽斤酷掠妖祸侍乙妨贪挣汪尿莉悬唇翰"
                                u"仓轨枚盐览傅帅庙芬屏寺胖璃愚滴疏萧姿"
                                u"颤丑劣柯寸扔盯辱匹俱辨饿蜂哦腔郁溃谨糟葛苗肠忌溜鸿爵鹏鹰笼丘桂滋"
                                u"聊挡纲肌茨壳痕碗穴膀卓贤卧膜毅锦欠哩"
                                u"函茫昂薛皱夸豫胃舌剥傲拾窝睁携陵哼棉晴铃填饲渴吻扮逆脆喘罩卜炉柴"
                                u"愉绳胎蓄眠竭喂傻慕浑奸扇柜悦拦诞饱乾"
                                u"泡贼亭夕爹酬儒姻卵氛泄杆挨僧蜜吟猩遂狭肖甜霜驳裕顽於摘矮秒卿畜咽"
                                u"披辅勾盆疆赌塑畏吵囊嗯泊肺骤缠冈羞瞪"
                                u"吊贾漏斑涛悠鹿俘锡卑葬铭滩嫁催璇翅盒蛮矣潘歧赐鲍锅廊拆灌勉盲宰佐"
                                u"啥胀扯禧辽抹筒棋裤唉朴咐孕誓喉妄拘链"
                                u"驰栏逝窃艳臭纤玑棵趁匠盈翁愁瞬婴孝颈倘浙谅蔽畅赠妮莎尉冻跪闯葡厨"
                                u"鸭颠遮谊吁仑辟瘤嫂陀框谭亨钦庸歉芝吼"
                                u"甫衫摊宴嘱衷娇陕矩浦讶耸裸碧摧薪淋耻胶屠鹅饥盼脖虹翠崩账萍逢赚撑"
                                u"翔倡绵猴枯巫昭怔渊凑溪蠢禅阐旺寓藤匪"
                                u"伞碑挪琼脂谎慨菩萄狮掘抄岭晕逮砍掏狄晰罕挽脾舟痴蔡剪脊弓懒叉拐喃"
                                u"僚捐姊骚拓歪粘柄坑陌窄湘兆崖骄刹鞭芒"
                                u"筋聘钩棍嚷腺弦焰耍俯厘愣厦恳饶钉寡憾摔叠惹喻谱愧煌徽溶坠煞巾滥洒"
                                u"堵瓷咒姨棒郡浴媚稣淮哎屁漆淫巢吩撰啸";

// Zipf–Mandelbrot weights 1 / (rank + kShift)^kExponent: the most frequent
// character makes about 3 % of the hanzi, the first ten about 21 %, the first
// thousand about 89 %, close to counts of modern Chinese fiction.
constexpr double kExponent = 1.25;
// The shift flattens the head of the curve: rank 0 weighs 1 / 10^1.25 ≈ 0.0562 and rank 1 weighs 1
// / 11^1.25 ≈ 0.0499, instead of the 1 and 0.42 an unshifted curve would give.
constexpr double kShift = 10.0;

// Indexed by digit value; entry 0 is written only for a zero that stands between nonzero digits.
const char* const kNumerals[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

// Place units are indexed by how many digits follow the current one, so the table covers
// four-digit numbers; 0 gives an empty string because no nonzero digit is ever written.
QString ChineseNumber(int n) {
    // 1..9999 the way chapter headings write them: 十二, 一百零五, 二千三百。
    static const char* const units[] = {"", "十", "百", "千"};
    QString out;
    const QString digits = QString::number(n);
    bool pendingZero = false;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int d = digits[i].digitValue();
        // For 2300, the 2 has unit 3 (千) and the 3 has unit 2 (百).
        const auto unit = static_cast<std::size_t>(digits.size() - 1 - i);
        if (d == 0) {
            // A zero owes a 零 only after something has been written, and a run of zeros collapses
            // into one. For 105 the 0 sets the flag and the 5 then writes 零五, giving 一百零五; the
            // trailing zeros of 2300 are never followed by a digit, so no 零 appears.
            pendingZero = !out.isEmpty();
            continue;
        }
        if (pendingZero)
            out += QString::fromUtf8(kNumerals[0]);
        pendingZero = false;
        // A leading 1 in the tens place is dropped, so 12 becomes 十二 and not 一十二; a 1 in the tens
        // after a hundreds digit keeps it, so 110 gives 一百一十.
        if (!(d == 1 && unit == 1 && out.isEmpty()))
            out += QString::fromUtf8(kNumerals[d]);
        out += QString::fromUtf8(units[unit]);
    }
    return out;
}

// Every byte of 0x80 or above becomes \'hh in lowercase hex, so a two-byte GBK hanzi costs eight
// bytes. Backslash and braces, which RTF reserves for control words and groups, get a backslash in
// front, and other ASCII passes through unchanged.
void AppendRtfEscaped(QByteArray& out, const QByteArray& gbk) {
    static const char hex[] = "0123456789abcdef";
    for (const char c : gbk) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80) {
            out += "\\'";
            // High nibble first, then low nibble: byte 0xB0 becomes \'b0.
            out += hex[b >> 4];
            out += hex[b & 15];
        } else if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
}

} // namespace

// Builds the alphabet in two passes that share one seen set. The common list keeps its frequency
// order at the front, and a later character is appended only if it is new, so a character's
// position here is its Zipf rank.
NovelGenerator::NovelGenerator(std::uint64_t seed) : rng_(seed) {
    std::unordered_set<char16_t> seen;
    QStringEncoder toGbk("GB18030");
    auto add = [&](char16_t c) {
        // Only the range 0x4E00–0x9FFF is admitted, and a repeat in either pass is dropped because
        // insert reports that the character was already present.
        if (c < 0x4E00 || c > 0x9FFF || !seen.insert(c).second)
            return;
        // Encoding each candidate alone fixes the width of every drawn hanzi in the GBK output and
        // in the RTF escapes.
        if (QByteArray(toGbk.encode(QStringView(&c, 1))).size() ==
            2) // only characters GBK writes in two bytes
            hanzi_.push_back(c);
    };
    for (const char16_t c : kCommonHanzi)
        add(c);
    QStringDecoder fromGbk("GB18030");
    // The lead bytes B0–D7 and trail bytes A1–FE span 40 × 94 = 3760 pairs, decoded in code order,
    // so the tail keeps that order after the common list.
    for (int lead = 0xB0; lead <= 0xD7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const QString s = fromGbk.decode(QByteArrayView(pair, 2));
            // A pair that decodes to anything other than a single UTF-16 unit is skipped.
            if (s.size() == 1)
                add(s[0].unicode());
        }
    }
    // Running sum of the weights in rank order, then divided by the total, so the last entry is 1
    // up to rounding and a draw in [0, 1) can be searched against it.
    double sum = 0;
    cumulative_.reserve(hanzi_.size());
    for (std::size_t rank = 0; rank < hanzi_.size(); ++rank) {
        sum += 1.0 / std::pow(static_cast<double>(rank) + kShift, kExponent);
        cumulative_.push_back(sum);
    }
    for (double& c : cumulative_)
        c /= sum;
    // Zero makes the first call to Next return a heading, so every novel opens with chapter one.
    untilHeading_ = 0;
}

// Inverse-CDF sampling: upper_bound finds the first cumulative weight above the draw, and that
// index is the rank, so a draw of 0 gives rank 0. The min covers the case where rounding leaves
// the last entry below the draw and upper_bound returns end.
char16_t NovelGenerator::Hanzi() {
    const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), rng_.Uniform());
    const auto i = std::min<std::size_t>(static_cast<std::size_t>(it - cumulative_.begin()),
                                         hanzi_.size() - 1);
    return hanzi_[i];
}

// Writes chars hanzi, placing a clause mark each time a countdown of 3 to 12 runs out, then one
// closing mark.
QString NovelGenerator::Sentence(int chars) {
    QString s;
    int clause = rng_.Between(3, 12);
    for (int i = 0; i < chars; ++i) {
        s += QChar(Hanzi());
        // A mark is placed only if at least two more hanzi follow, so no comma sits right before
        // the closing mark. When the check fails, clause drops below zero and no further mark
        // comes in that sentence.
        if (--clause == 0 && i + 2 < chars) {
            // The chained chances give 、 8 %, ； 0.92 × 0.04 ≈ 3.7 % and ， the remaining ≈ 88.3 %.
            s += rng_.Chance(0.08) ? u'、' : rng_.Chance(0.04) ? u'；' : u'，';
            clause = rng_.Between(3, 12);
        }
    }
    // One draw picks the ending: 。 74 %, ？ 12 %, ！ 10 % and …… 4 %.
    const double end = rng_.Uniform();
    s += end < 0.74   ? QStringLiteral("。")
         : end < 0.86 ? QStringLiteral("？")
         : end < 0.96 ? QStringLiteral("！")
                      : QStringLiteral("……");
    return s;
}

// Returns either a chapter heading or a body paragraph; untilHeading_ counts the body paragraphs
// left before the next heading.
NovelGenerator::Paragraph NovelGenerator::Next() {
    Paragraph p;
    // Post-decrement: after a heading sets untilHeading_ to N, the next N calls see positive
    // values and write body text. The call after them sees 0, so each chapter has 8 to 40
    // paragraphs.
    if (untilHeading_-- <= 0) {
        untilHeading_ = rng_.Between(8, 40);
        p.heading = true;
        // chapter_ is incremented before use, so numbering starts at 第一章; the title after 章 is two
        // to eight random hanzi.
        p.text = QStringLiteral("第") + ChineseNumber(++chapter_) + QStringLiteral("章 ");
        for (int i = rng_.Between(2, 8); i > 0; --i)
            p.text += QChar(Hanzi());
        return p;
    }
    // The target is counted in UTF-16 units, and the loop stops only once it is reached, so
    // punctuation, quotes and speaker tags can push the paragraph past it.
    const int length = rng_.Between(50, 600);
    while (p.text.size() < length) {
        // The last sentence is cut to what remains, but to no fewer than 4 hanzi: with length 50
        // and 47 units written, chars is min(draw, max(4, 3)) = 4.
        const int chars = std::min<int>(rng_.Between(6, 40),
                                        std::max<int>(4, length - static_cast<int>(p.text.size())));
        // 22 % of sentences are dialogue; 60 % of those follow a two-hanzi speaker and 说道： or 道：,
        // each with even odds.
        if (rng_.Chance(0.22)) {
            // Dialogue, often after a speaker: 某某道：“……”
            if (rng_.Chance(0.6)) {
                p.text += QChar(Hanzi());
                p.text += QChar(Hanzi());
                p.text += rng_.Chance(0.5) ? QStringLiteral("说道：") : QStringLiteral("道：");
            }
            p.text += u'“' + Sentence(chars) + u'”';
        } else {
            p.text += Sentence(chars);
        }
    }
    return p;
}

// Headings go out unindented and body paragraphs after two ideographic spaces, each followed by
// newline. The loop ends at the first paragraph that brings the size to bytes or more, so the
// result overshoots by up to one paragraph, and the extra reserve leaves room for that.
QByteArray GeneratePlainNovel(std::uint64_t seed, qsizetype bytes, TextEncoding encoding,
                              const char* newline) {
    NovelGenerator gen(seed);
    QStringEncoder encoder(encoding == TextEncoding::Gbk ? "GB18030" : "UTF-8");
    const QString indent = QStringLiteral("\u3000\u3000");
    const QString eol = QString::fromLatin1(newline);
    QByteArray out;
    out.reserve(bytes + 4096);
    while (out.size() < bytes) {
        const NovelGenerator::Paragraph p = gen.Next();
        out += encoder.encode(p.heading ? p.text + eol : indent + p.text + eol);
    }
    return out;
}

// The NovelGenerator has the same seed as in GeneratePlainNovel, so its paragraphs match that
// function's for the same seed. A second Prng, seeded differently, chooses the run formatting
// without touching the text stream. The header declares code page 936, two fonts in charset 134
// and a colour table whose colours 1 and 2 are used below.
QByteArray GenerateRtfNovel(std::uint64_t seed, qsizetype bytes) {
    NovelGenerator gen(seed);
    Prng rng(seed ^ 0x5DEECE66DULL);
    QStringEncoder toGbk("GB18030");
    QByteArray out;
    out.reserve(bytes + 65536);
    out += "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052"
           "{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
           "{\\f1\\fswiss\\fprq2\\fcharset134 \\'ba\\'da\\'cc\\'e5;}{\\f2\\fswiss\\fcharset0 "
           "Arial;}}\r\n"
           "{\\colortbl "
           ";\\red192\\green0\\blue0;\\red0\\green64\\blue160;\\red0\\green112\\blue48;}\r\n"
           "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs24\r\n";
    while (out.size() < bytes) {
        const NovelGenerator::Paragraph p = gen.Next();
        // Headings are centred, spaced, bold and in font 1 at 16 pt (\fs counts half points).
        // Because the heading is not in a group, \b0\f0\fs24 must restore the body format
        // afterwards.
        if (p.heading) {
            out += "\\pard\\qc\\sb240\\sa240\\f1\\b\\fs32 ";
            AppendRtfEscaped(out, toGbk.encode(p.text));
            out += "\\b0\\f0\\fs24\\par\r\n";
            continue;
        }
        out += "\\pard\\fi480\\sa60 ";
        // Body text is cut into runs of 8 to 90 UTF-16 units, the last one shorter, and each run
        // is encoded on its own. A formatted run is wrapped in a group, so its bold, italic,
        // colour or size ends at the closing brace.
        qsizetype at = 0;
        while (at < p.text.size()) {
            const qsizetype run = std::min<qsizetype>(rng.Between(8, 90), p.text.size() - at);
            const QByteArray gbk = toGbk.encode(QStringView(p.text).mid(at, run));
            // One draw picks the run's format: plain 78 %, bold 7 %, italic 6 %, colour 1 or 2 6
            // %, and 14 pt 3 %.
            const double kind = rng.Uniform();
            const char* open = kind < 0.78   ? nullptr
                               : kind < 0.85 ? "{\\b "
                               : kind < 0.91 ? "{\\i "
                               : kind < 0.97 ? (rng.Chance(0.5) ? "{\\cf1 " : "{\\cf2 ")
                                             : "{\\fs28 ";
            if (open != nullptr)
                out += open;
            AppendRtfEscaped(out, gbk);
            if (open != nullptr)
                out += '}';
            out += "\r\n"; // writers wrap long lines; RTF ignores the break
            at += run;
        }
        out += "\\par\r\n";
    }
    // Closes the group opened by {\rtf1; the document overshoots bytes by up to one paragraph of
    // markup and escapes.
    out += "}\r\n";
    return out;
}

// Empty text is refused up front, because the loop would never advance. Whole copies are written
// while they fit; the copy that would cross bytes is cut to the remaining count and then back to
// its last '\n', inclusive. With a 10-byte text and bytes = 25, two copies make 20, and then at
// most 5 bytes ending in a newline are written, or none if there is no newline. The file can end
// short of bytes, and the result is that of the final flush.
bool WriteRepeatedText(const QString& path, const QByteArray& text, qint64 bytes) {
    QFile file(path);
    if (text.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    qint64 written = 0;
    while (written < bytes) {
        QByteArrayView part(text);
        if (written + part.size() > bytes) {
            part = part.first(bytes - written);
            const qsizetype lineEnd = part.lastIndexOf('\n');
            if (lineEnd < 0)
                break;
            part = part.first(lineEnd + 1);
        }
        if (file.write(part.data(), part.size()) != part.size())
            return false;
        written += part.size();
        // Only a cut part is shorter than text, and writing it ends the file.
        if (part.size() < text.size())
            break;
    }
    return file.flush();
}

} // namespace lirabo::bench
