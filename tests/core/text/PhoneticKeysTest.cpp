/*
 * Checks phoneticKeys, which turns a text into a full key of joined readings, a key of initials,
 * and a list of the other readings a text may have. Two tables pin the expected keys: a short one
 * for both keys over mixed scripts, and a long one for the full key of words whose characters have
 * several readings. Further tests cover words with two accepted readings, invalid UTF-8, and calls
 * from several threads, whose results must equal those computed beforehand on one thread.
 */
#include "core/text/PhoneticKeys.h"

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// A text with the two keys expected for it.
struct KeysCase {
    std::string_view text;
    // Lowercase, with spaces, punctuation and accents gone: "Café Déjà" gives "cafedeja", and "绿色"
    // gives "luse", its ü written as u.
    std::string_view full;
    // Each Chinese character gives one initial, while a run of letters or digits gives one for the
    // whole run: "2024年报告" is 2, n, b, g, and "iPhone 15 Pro" is i, 1, p. "カメラ" likewise counts as
    // one word and gives "k".
    std::string_view initials;
};

// Common application, place and file words, many with polyphonic characters
// whose word reading differs from the character's most frequent one.
constexpr KeysCase kGolden[] = {
    {"地图", "ditu", "dt"},
    {"高德地图", "gaodeditu", "gddt"},
    {"百度地图", "baiduditu", "bddt"},
    {"银行", "yinhang", "yh"},
    {"招商银行", "zhaoshangyinhang", "zsyh"},
    {"自行车", "zixingche", "zxc"},
    {"音乐", "yinyue", "yy"},
    {"网易云音乐", "wangyiyunyinyue", "wyyyy"},
    {"快乐", "kuaile", "kl"},
    {"了解", "liaojie", "lj"},
    {"重庆", "chongqing", "cq"},
    {"重要文件", "zhongyaowenjian", "zywj"},
    {"长沙", "changsha", "cs"},
    {"长城", "changcheng", "cc"},
    {"校长", "xiaozhang", "xz"},
    {"项目计划", "xiangmujihua", "xmjh"},
    {"会计报表", "kuaijibaobiao", "kjbb"},
    {"微信", "weixin", "wx"},
    {"支付宝", "zhifubao", "zfb"},
    {"系统设置", "xitongshezhi", "xtsz"},
    {"厦门", "xiamen", "xm"},
    {"绿色", "luse", "ls"},
    {"2024年报告", "2024nianbaogao", "2nbg"},
    {"微信WeChat", "weixinwechat", "wxw"},
    {"重庆カメラ", "chongqingkamera", "cqk"},  // Han beside another script
    {"\xF0\xA0\x80\x80重庆", "hechongqing", "hcq"},  // an ideograph beyond the table's blocks
    {"Quarterly Sales Report", "quarterlysalesreport", "qsr"},
    {"Safari", "safari", "s"},
    {"iPhone 15 Pro", "iphone15pro", "i1p"},
    {"cafe deja", "cafedeja", "cd"},
    {"Café Déjà", "cafedeja", "cd"},
    {"カメラ", "kamera", "k"},
    {"", "", ""},
    {"---", "", ""},
};

// A text with nothing to read, such as "" or "---", must give two empty keys.
TEST(PhoneticKeys, GoldenWords) {
    for (const auto& c : kGolden) {
        const PhoneticKeys keys = phoneticKeys(c.text);
        EXPECT_EQ(keys.full, c.full) << c.text;
        EXPECT_EQ(keys.initials, c.initials) << c.text;
    }
}

// Everyday words and phrases with a polyphonic character, as people read
// them: a character's default is its most frequent reading (率 "lu", 着
// "zhe", 还 "hai", 行 "xing"), and words that read otherwise are phrases.
constexpr std::pair<std::string_view, std::string_view> kPolyphonicWords[] = {
    {"重置网络设置", "chong zhi wang luo she zhi"},
    {"重命名", "chong ming ming"},
    {"重做", "chong zuo"},
    {"重新", "chong xin"},
    {"重复", "chong fu"},
    {"重启", "chong qi"},
    {"重要", "zhong yao"},
    {"重量", "zhong liang"},
    {"重庆", "chong qing"},
    {"体重", "ti zhong"},
    {"重试", "chong shi"},
    {"还款", "huan kuan"},
    {"还是", "hai shi"},
    {"还有", "hai you"},
    {"归还", "gui huan"},
    {"还原", "huan yuan"},
    {"偿还", "chang huan"},
    {"刷新率", "shua xin lu"},
    {"屏幕分辨率", "ping mu fen bian lu"},
    {"帧率", "zhen lu"},
    {"效率", "xiao lu"},
    {"频率", "pin lu"},
    {"比率", "bi lu"},
    {"汇率", "hui lu"},
    {"概率", "gai lu"},
    {"利率", "li lu"},
    {"速率", "su lu"},
    {"码率", "ma lu"},
    {"税率", "shui lu"},
    {"率领", "shuai ling"},
    {"草率", "cao shuai"},
    {"坦率", "tan shuai"},
    {"朝阳区", "chao yang qu"},
    {"朝代", "chao dai"},
    {"朝鲜", "chao xian"},
    {"朝气", "zhao qi"},
    {"朝夕", "zhao xi"},
    {"朝向", "chao xiang"},
    {"看着", "kan zhe"},
    {"睡着", "shui zhao"},
    {"着急", "zhao ji"},
    {"着陆", "zhuo lu"},
    {"接着", "jie zhe"},
    {"跟着", "gen zhe"},
    {"着手", "zhuo shou"},
    {"饿了么", "e le me"},
    {"什么", "shen me"},
    {"怎么", "zen me"},
    {"游说", "you shui"},
    {"说明", "shuo ming"},
    {"请勿外传", "qing wu wai chuan"},
    {"传送", "chuan song"},
    {"传记", "zhuan ji"},
    {"自传", "zi zhuan"},
    {"传输", "chuan shu"},
    {"上传", "shang chuan"},
    {"行业", "hang ye"},
    {"银行", "yin hang"},
    {"行为", "xing wei"},
    {"运行", "yun xing"},
    {"行李", "xing li"},
    {"行情", "hang qing"},
    {"旅行", "lu xing"},
    {"进行", "jin xing"},
    {"长城", "chang cheng"},
    {"长度", "chang du"},
    {"成长", "cheng zhang"},
    {"校长", "xiao zhang"},
    {"长期", "chang qi"},
    {"了解", "liao jie"},
    {"为了", "wei le"},
    {"得到", "de dao"},
    {"记得", "ji de"},
    {"地图", "di tu"},
    {"地址", "di zhi"},
    {"的确", "di que"},
    {"目的", "mu di"},
    {"和平", "he ping"},
    {"暖和", "nuan huo"},
    {"都市", "du shi"},
    {"首都", "shou du"},
    {"都是", "dou shi"},
    {"成都", "cheng du"},
    {"为什么", "wei shen me"},
    {"认为", "ren wei"},
    {"作为", "zuo wei"},
    {"音乐", "yin yue"},
    {"快乐", "kuai le"},
    {"乐器", "yue qi"},
    {"数据", "shu ju"},
    {"数学", "shu xue"},
    {"调整", "tiao zheng"},
    {"调查", "diao cha"},
    {"空调", "kong tiao"},
    {"调用", "diao yong"},
    {"声调", "sheng diao"},
    {"便宜", "pian yi"},
    {"方便", "fang bian"},
    {"差别", "cha bie"},
    {"出差", "chu chai"},
    {"差不多", "cha bu duo"},
    {"觉得", "jue de"},
    {"睡觉", "shui jiao"},
    {"好看", "hao kan"},
    {"爱好", "ai hao"},
    {"会计", "kuai ji"},
    {"会议", "hui yi"},
    {"处理器", "chu li qi"},
    {"到处", "dao chu"},
    {"几乎", "ji hu"},
    {"背景", "bei jing"},
    {"背包", "bei bao"},
    {"应该", "ying gai"},
    {"应用", "ying yong"},
    {"文件夹", "wen jian jia"},
    {"角色", "jue se"},
    {"三角", "san jiao"},
    {"模型", "mo xing"},
    {"模样", "mu yang"},
    {"模板", "mo ban"},
    {"头发", "tou fa"},
    {"发现", "fa xian"},
    {"单位", "dan wei"},
    {"降落", "jiang luo"},
    {"投降", "tou xiang"},
    {"省份", "sheng fen"},
    {"反省", "fan xing"},
    {"供应", "gong ying"},
    {"提供", "ti gong"},
    {"结果", "jie guo"},
    {"收藏", "shou cang"},
    {"西藏", "xi zang"},
    {"扫描", "sao miao"},
    {"系统", "xi tong"},
    {"大夫", "dai fu"},
    {"薄荷", "bo he"},
    {"勉强", "mian qiang"},
    {"尽管", "jin guan"},
    {"曾经", "ceng jing"},
    {"打折", "da zhe"},
    {"折腾", "zhe teng"},
    {"转换", "zhuan huan"},
    {"中奖", "zhong jiang"},
    {"只有", "zhi you"},
    {"露出", "lou chu"},
    {"记录", "ji lu"},
    {"假期", "jia qi"},
    {"相机", "xiang ji"},
    {"种子", "zhong zi"},
    {"种植", "zhong zhi"},
    {"屏蔽", "ping bi"},
    {"关卡", "guan qia"},
    {"音量", "yin liang"},
    {"测量", "ce liang"},
    {"下载", "xia zai"},
    {"宿舍", "su she"},
    {"倒计时", "dao ji shi"},
    {"空闲", "kong xian"},
    {"着色", "zhuo se"},
    {"可恶", "ke wu"},
    {"好处", "hao chu"},
    {"解压", "jie ya"},
    {"压缩", "ya suo"},
    {"数量", "shu liang"},
    {"计数", "ji shu"},
    {"调试", "tiao shi"},
    {"单调", "dan diao"},
    {"重播", "chong bo"},
    {"重装系统", "chong zhuang xi tong"},
    {"还给", "huan gei"},
    {"参数", "can shu"},
    {"人参", "ren shen"},
    {"处理", "chu li"},
};

TEST(PhoneticKeys, EverydayPolyphonicWords) {
    // Misreadings are gathered into one string instead of failing word by word, so a change to the
    // readings shows all its effects in a single message.
    std::string wrong;
    for (const auto& [word, reading] : kPolyphonicWords) {
        // The table separates syllables with spaces only to be readable. The full key has none, so
        // "chong qing" must become "chongqing" before the comparison.
        std::string expected(reading);
        std::erase(expected, ' ');
        // Only the full key is compared here; the initials are left to the golden table.
        const std::string full = phoneticKeys(word).full;
        if (full != expected) wrong += std::string(word) + " read " + full + ", expected " + expected + "\n";
    }
    // An empty string means that every word read as expected; otherwise the failure prints the
    // whole list.
    EXPECT_EQ(wrong, "");
}

// Words with two readings in common use give the name's keys in both; a
// name with two such words has each combination, and names without one
// (or with its characters in another word) have none.
TEST(PhoneticKeys, WordsWithTwoReadingsGiveBoth) {
    struct Case {
        std::string_view text;
        std::string_view full;
        // Order matters, since the lists are compared as vectors. "谁的模板" has two words with two
        // readings each, so 2 x 2 = 4 combinations: the main one in full, then the first word
        // changed, the second changed, and both changed. Entries may share their initials, as
        // these three do with "sdmb", because their full keys still differ.
        std::vector<std::pair<std::string, std::string>> others;  // full, initials
    };
    const Case cases[] = {
        {"模板", "moban", {{"muban", "mb"}}},
        {"模板大师", "mobandashi", {{"mubandashi", "mbds"}}},
        {"给予反馈", "jiyufankui", {{"geiyufankui", "gyfk"}}},
        {"模板（新）v2", "mobanxinv2", {{"mubanxinv2", "mbxv"}}},  // through the general path
        {"谁的模板", "shuidemoban", {{"sheidemoban", "sdmb"}, {"shuidemuban", "sdmb"}, {"sheidemuban", "sdmb"}}},
        {"模具", "muju", {{"moju", "mj"}}},
        {"一模一样", "yimuyiyang", {}},
        {"木板", "muban", {}},
        {"Template", "template", {}},
    };
    for (const Case& c : cases) {
        const PhoneticKeys keys = phoneticKeys(c.text);
        EXPECT_EQ(keys.full, c.full) << c.text;
        std::vector<std::pair<std::string, std::string>> others;
        for (const PhoneticKeys& other : keys.otherReadings) {
            others.emplace_back(other.full, other.initials);
            // The list is flat: an alternative carries no alternatives of its own, so a caller
            // needs to look only one level deep.
            EXPECT_TRUE(other.otherReadings.empty()) << c.text;
        }
        // Comparing whole lists also catches surplus readings, as for "一模一样", where 模 stands in
        // another word and the list must be empty.
        EXPECT_EQ(others, c.others) << c.text;
    }
}

TEST(PhoneticKeys, InvalidUtf8DoesNotCrash) {
    // \xE9 announces a three-byte sequence, but the "t" after it cannot continue one, and \xFF
    // never occurs in UTF-8. The "t" is thus the only valid letter.
    const PhoneticKeys keys = phoneticKeys("\xE9t\xE9 \xFF");
    // The valid letter must survive between the broken bytes. What becomes of those bytes is
    // deliberately left open by this check.
    EXPECT_NE(keys.full.find('t'), std::string::npos);
}

TEST(PhoneticKeys, SameKeysFromManyThreads) {
    const std::vector<std::string_view> words = {"高德地图", "招商银行", "カメラ", "Crème", "重庆长沙"};
    std::vector<PhoneticKeys> expected;
    // The reference keys are computed before any thread starts, and afterwards the threads only
    // read them.
    for (auto w : words) expected.push_back(phoneticKeys(w));

    std::vector<std::thread> threads;
    // Each thread counts in its own slot, so no lock is needed: separate elements of a vector<int>
    // may be written at the same time.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // vectors captured by reference outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Each thread makes 20 x 5 = 100 calls over the same words, so that calls for one word
            // are likely to overlap.
            for (int round = 0; round < 20; ++round) {
                for (std::size_t i = 0; i < words.size(); ++i) {
                    if (phoneticKeys(words[i]) != expected[i]) ++mismatches[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    // Joining must come before the counts are read, or the read would race with the writes. A
    // std::thread destroyed while still joinable would also end the program.
    for (auto& thread : threads) thread.join();
    // Comparing the whole vector shows in a failure which threads saw wrong keys, and how often.
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace tavrin
