/*
 * Holds the table of applications and the purposes they serve, and turns it into the profile list
 * that the suggestion catalog searches. The rows are written as literals, expanded into
 * ApplicationProfile objects on the first request and kept for the rest of the run. Each profile
 * also receives one common source text that carries the table version. Callers share a single
 * const list, and the catalog's own tables refer to its elements by address. Changing a row
 * therefore affects query matching, the set of known phrases and the descriptions built from them.
 */
#include "sources/apps/ApplicationProfile.h"

namespace tavrin {
namespace {

// A profile without its source text, which is the same for all rows and is added in buildProfiles.
// The literals below fill the fields by position, so reordering the members would put texts into
// the wrong fields; category and summary have the same type, and swapping them would still
// compile.
struct Row {
    std::vector<std::string> bundleIdentifiers;
    std::string category;
    std::string summary;
    std::vector<ApplicationCapability> capabilities;
};

// Row order survives into the result, and the catalog depends on it: where an identifier occurs in
// several rows, the earlier row is tried first. "com.apple.Music" is in the row for playing music
// and in the later one for "听歌", so both sets of phrases apply to it.
std::vector<ApplicationProfile> buildProfiles() {
    // A phrase has to equal the whole reduced query, so each wording needs its own entry: "看PDF",
    // "查看PDF" and "打开PDF" are listed separately. Spaces, punctuation and folding need no variants,
    // because the catalog normalises both sides. Identifiers may keep their usual capitals, since
    // the catalog lower-cases them for lookup. The title of a capability is what the user sees as
    // the reason of a match, so a row splits into two capabilities where the purposes differ, as
    // with managing photos and editing pictures.
    const std::vector<Row> rows = {
        // 1
        {{"com.apple.Notes", "md.obsidian", "notion.id"},
         "笔记与知识管理", "记录想法、整理笔记和知识",
         {{"记笔记和整理知识", {"记笔记", "做笔记", "写笔记", "记录想法", "整理笔记", "笔记工具", "知识库", "双向链接笔记"}}}},
        // 2
        {{"com.apple.reminders"},
         "任务管理", "记录待办事项和提醒",
         {{"管理待办和提醒", {"待办", "任务清单", "记录待办", "管理待办", "设置提醒", "提醒事项"}}}},
        // 3
        {{"com.apple.iCal"},
         "日历与日程", "查看日历和安排日程",
         {{"查看日历和安排日程", {"日历", "日程", "安排日程", "管理日程", "查看日期"}}}},
        // 4
        {{"com.apple.Safari", "com.google.Chrome", "org.mozilla.firefox", "com.microsoft.edgemac", "company.thebrowser.Browser", "com.vivaldi.Vivaldi", "com.brave.Browser", "com.operasoftware.Opera"},
         "网页浏览", "浏览网页和访问网站",
         {{"浏览网页", {"浏览器", "上网", "浏览网页", "打开网页", "访问网站", "网页浏览"}}}},
        // 5
        {{"com.apple.Preview"},
         "文稿与图片查看", "查看 PDF 和常见图片",
         {{"查看 PDF 和图片", {"看PDF", "查看PDF", "打开PDF", "阅读PDF", "预览PDF", "看图片", "查看图片", "预览图片", "图片查看"}}}},
        // 6
        {{"com.apple.Photos", "com.adobe.Photoshop", "com.pixelmatorteam.pixelmator.x", "com.seriflabs.affinityphoto2"},
         "照片与图片编辑", "管理照片并进行图片编辑",
         {{"管理照片", {"照片", "相册", "看照片", "管理照片", "整理照片"}}, {"编辑图片", {"修图", "编辑图片", "处理图片", "编辑照片", "图片编辑", "照片编辑"}}}},
        // 7
        {{"com.apple.mail", "com.microsoft.Outlook", "org.mozilla.thunderbird"},
         "邮件", "收发和管理电子邮件",
         {{"收发邮件", {"邮件", "邮箱", "收邮件", "发邮件", "管理邮件"}}}},
        // 8
        {{"com.apple.MobileSMS", "com.tencent.xinWeChat"},
         "即时通讯", "聊天并发送消息",
         {{"聊天和发送消息", {"聊天", "发消息", "发送消息", "短信", "即时通讯"}}}},
        // 9
        {{"com.apple.FaceTime", "com.tencent.meeting", "us.zoom.xos"},
         "通话与会议", "进行视频通话或线上会议",
         {{"视频通话和线上会议", {"视频通话", "打视频", "打电话", "开会", "视频会议", "线上会议", "开视频会议"}}}},
        // 10
        {{"com.apple.calculator"},
         "计算", "进行数字计算",
         {{"数字计算", {"计算", "算数", "计算器", "算一下"}}}},
        // 11
        {{"com.apple.Maps"},
         "地图与导航", "查看地图、路线和导航",
         {{"地图和导航", {"地图", "导航", "查看路线", "路线规划"}}}},
        // 12
        {{"com.apple.VoiceMemos"},
         "录音", "录制和管理语音",
         {{"录制语音", {"录音", "录音机", "语音备忘", "录制声音"}}}},
        // 13
        {{"com.apple.Music"},
         "音乐播放", "播放和管理音乐",
         {{"播放音乐", {"听音乐", "音乐播放器", "播放音乐", "放音乐"}}}},
        // 14
        {{"com.apple.TextEdit", "com.apple.Pages", "com.microsoft.Word", "com.kingsoft.wpsoffice.mac"},
         "文字处理", "撰写和编辑文字文稿",
         {{"撰写和编辑文稿", {"写文档", "编辑文档", "文字编辑", "文字处理", "写作", "写文章"}}}},
        // 15
        {{"com.apple.Numbers", "com.microsoft.Excel", "com.kingsoft.wpsoffice.mac"},
         "电子表格", "制作和编辑电子表格",
         {{"制作电子表格", {"做表格", "电子表格", "数据表格", "编辑表格", "处理表格"}}}},
        // 16
        {{"com.apple.Keynote", "com.microsoft.Powerpoint", "com.kingsoft.wpsoffice.mac"},
         "演示文稿", "制作和播放演示文稿",
         {{"制作演示文稿", {"做幻灯片", "演示文稿", "做PPT", "制作PPT", "做演示"}}}},
        // 17
        {{"com.microsoft.VSCode", "com.apple.dt.Xcode"},
         "软件开发", "编写代码和开发软件",
         {{"编写代码和开发软件", {"写代码", "编程", "开发软件", "代码编辑", "代码编辑器", "开发苹果应用"}}}},
        // 18
        {{"com.apple.freeform"},
         "白板与创意", "使用白板整理想法",
         {{"白板和头脑风暴", {"白板", "画板", "头脑风暴", "整理想法"}}}},
        // 19
        {{"com.tencent.qq"},
         "即时通讯", "聊天并发送消息",
         {{"聊天和发送消息", {"QQ聊天", "用QQ聊天", "QQ发消息"}}}},
        // 20
        {{"com.tencent.WeWorkMac"},
         "即时通讯", "在企业微信里沟通和工作",
         {{"企业沟通", {"企业微信", "工作沟通", "同事聊天", "公司消息"}}}},
        // 21
        {{"com.alibaba.DingTalkMac"},
         "即时通讯", "用钉钉沟通、开会和处理工作消息",
         {{"工作沟通", {"钉钉", "钉钉聊天", "钉钉发消息", "钉钉开会"}}}},
        // 22
        {{"com.bytedance.macos.feishu", "com.electron.lark"},
         "即时通讯", "用飞书沟通、协作和开会",
         {{"团队协作", {"飞书", "飞书聊天", "飞书开会", "团队协作"}}}},
        // 23
        {{"com.netease.163music", "com.spotify.client", "com.apple.Music"},
         "音乐播放", "播放和管理音乐",
         {{"听歌", {"听歌", "听网易云", "播放歌曲", "听一首歌"}}}},
        // 24
        {{"com.colliderli.iina", "org.videolan.vlc", "com.apple.QuickTimePlayerX", "com.apple.TV"},
         "视频播放", "播放本地和常见格式的视频",
         {{"播放视频", {"看视频", "播放视频", "看片子", "视频播放器", "看电影"}}}},
        // 25
        {{"com.apple.iMovie", "com.apple.FinalCut"},
         "视频编辑", "剪辑和导出视频",
         {{"剪辑视频", {"剪视频", "剪辑", "视频剪辑", "做视频"}}}},
        // 26
        {{"com.apple.podcasts"},
         "播客", "收听播客节目",
         {{"听播客", {"听播客", "播客", "收听播客"}}}},
        // 27
        {{"com.apple.iBooksX"},
         "电子书", "阅读电子书",
         {{"阅读电子书", {"电子书", "看书", "阅读书籍", "读电子书"}}}},
        // 28
        {{"com.apple.garageband"},
         "音乐制作", "录制和制作音乐",
         {{"制作音乐", {"做音乐", "编曲", "录音棚", "音乐制作"}}}},
        // 29
        {{"com.apple.Terminal", "com.googlecode.iterm2"},
         "终端", "使用命令行",
         {{"使用命令行", {"终端", "命令行", "敲命令", "打开终端"}}}},
        // 30
        {{"com.apple.finder"},
         "文件管理", "浏览和管理文件",
         {{"浏览文件", {"访达", "文件管理", "浏览文件夹", "打开访达"}}}},
        // 31
        {{"com.apple.systempreferences"},
         "系统设置", "调整电脑的系统设置",
         {{"调整系统设置", {"系统设置", "系统偏好设置", "改设置", "打开系统设置"}}}},
        // 32
        {{"com.apple.ActivityMonitor"},
         "系统工具", "查看 CPU、内存和耗电",
         {{"查看系统资源", {"活动监视器", "看CPU", "看内存", "查看占用"}}}},
        // 33
        {{"com.apple.DiskUtility"},
         "系统工具", "查看和管理磁盘",
         {{"管理磁盘", {"磁盘工具", "看磁盘", "管理硬盘"}}}},
        // 34
        {{"com.apple.shortcuts"},
         "自动化", "运行快捷指令",
         {{"运行快捷指令", {"快捷指令", "自动化", "运行捷径"}}}},
        // 35
        {{"com.apple.AppStore"},
         "软件安装", "从应用商店安装和更新软件",
         {{"安装和更新软件", {"应用商店", "下载软件", "安装软件", "更新软件"}}}},
        // 36
        {{"com.figma.Desktop"},
         "设计", "做界面和视觉设计",
         {{"做界面设计", {"做设计", "界面设计", "画界面", "设计稿"}}}},
        // 37
        {{"com.bohemiancoding.sketch3"},
         "设计", "做界面设计",
         {{"做界面设计", {"用Sketch设计", "Sketch设计"}}}},
        // 38
        {{"com.adobe.illustrator"},
         "设计", "绘制矢量图和插画",
         {{"绘制矢量图", {"画矢量", "做插画", "矢量图", "画Logo"}}}},
        // 39
        {{"com.jetbrains.intellij", "com.jetbrains.pycharm", "com.sublimetext.4"},
         "软件开发", "编写代码和开发软件",
         {{"编写代码", {"写程序", "写脚本", "改代码"}}}},
        // 40
        {{"com.apple.AddressBook"},
         "联系人", "查看和保存联系人",
         {{"查看联系人", {"通讯录", "联系人", "查电话", "查联系人"}}}},
        // 41
        {{"com.apple.weather"},
         "天气", "查看天气预报",
         {{"查看天气", {"看天气", "天气预报", "查天气"}}}},
        // 42
        {{"com.apple.clock"},
         "时间", "查看时钟、闹钟和计时",
         {{"查看时间", {"闹钟", "倒计时", "看时钟", "计时器"}}}},
    };
    std::vector<ApplicationProfile> profiles;
    profiles.reserve(rows.size());
    for (const Row& row : rows) {
        // Also filled by position, with the source text last. The rows are const, so their strings
        // and vectors are copied; this happens once per run.
        profiles.push_back({row.bundleIdentifiers, row.category, row.summary, row.capabilities, applicationProfileSourceText()});
    }
    return profiles;
}

}  // namespace

// The number is appended in decimal, so version 2 would end in "v2". The text becomes the source
// of each profile and from there a part of semanticDescription, so a new version number changes
// the description of every application that has a profile, even where its own row stayed the same.
std::string applicationProfileSourceText() {
    return "岚衡内置应用资料表 v" + std::to_string(applicationProfileTableVersion);
}

// Returns a reference to one list, and its identity matters: the catalog uses the addresses of
// these profiles as map keys and keeps pointers to their capabilities. Returning a copy, or
// changing the list after the first call, would leave those pointers dangling or the keys
// unmatched.
const std::vector<ApplicationProfile>& builtInApplicationProfiles() {
    // The language guarantees that concurrent first callers wait for a single initialisation, so
    // no lock is needed here.
    static const std::vector<ApplicationProfile> profiles = buildProfiles();
    return profiles;
}

}  // namespace tavrin
