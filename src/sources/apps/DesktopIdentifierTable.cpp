/*
 * Translates the file id of a Linux desktop entry into the bundle identifier under which the same
 * or a comparable application is known elsewhere in the program. The rows are written from
 * identifier to file ids, because one application may be packaged under several names, and are
 * turned round into a hash map on the first lookup. Many of the identifiers also occur in the
 * built-in application profiles, so the result can serve as the key to an application's
 * capabilities.
 */
#include "sources/apps/DesktopIdentifierTable.h"

#include "sources/apps/AsciiCase.h"

#include <unordered_map>
#include <vector>

namespace tavrin {
namespace {

// One identifier with all the file ids that stand for it. The pointers refer to string literals,
// so nothing here owns or frees text.
struct Row {
    const char* identifier;
    std::vector<const char*> desktopFileIds;  // lower case
};

std::unordered_map<std::string, std::string> buildTable() {
    // File ids must be entered in lower case and with their ".desktop" ending, since the lookup
    // lower-cases only the question: a key written "com.google.Chrome.desktop" would never be
    // found. The identifier on the left keeps its capitals and is handed out exactly so. Desktop
    // programs with no direct counterpart are listed under the application with the same role, as
    // "org.gnome.calculator.desktop" and "org.kde.kcalc.desktop" both are under
    // "com.apple.calculator". An identifier need not have a built-in profile;
    // "net.kovidgoyal.kitty" has none.
    const Row rows[] = {
        // browsers
        {"org.mozilla.firefox", {"firefox.desktop", "org.mozilla.firefox.desktop", "firefox-esr.desktop"}},
        {"com.google.Chrome", {"google-chrome.desktop", "com.google.chrome.desktop"}},
        {"com.microsoft.edgemac", {"microsoft-edge.desktop", "com.microsoft.edge.desktop"}},
        {"com.brave.Browser", {"brave-browser.desktop", "com.brave.browser.desktop"}},
        {"com.vivaldi.Vivaldi", {"vivaldi-stable.desktop", "com.vivaldi.vivaldi.desktop"}},
        {"com.operasoftware.Opera", {"opera.desktop", "com.opera.opera.desktop"}},
        // editors and development
        {"com.microsoft.VSCode", {"code.desktop", "com.visualstudio.code.desktop"}},
        {"com.sublimetext.4", {"sublime_text.desktop", "com.sublimetext.three.desktop"}},
        {"com.jetbrains.intellij", {"jetbrains-idea.desktop", "jetbrains-idea-ce.desktop", "com.jetbrains.intellij-idea-ultimate.desktop", "com.jetbrains.intellij-idea-community.desktop"}},
        {"com.jetbrains.pycharm", {"jetbrains-pycharm.desktop", "jetbrains-pycharm-ce.desktop", "com.jetbrains.pycharm-professional.desktop", "com.jetbrains.pycharm-community.desktop"}},
        {"com.apple.TextEdit", {"org.gnome.texteditor.desktop", "org.gnome.gedit.desktop", "org.kde.kwrite.desktop"}},
        {"com.apple.Terminal", {"org.gnome.terminal.desktop", "org.gnome.console.desktop", "org.kde.konsole.desktop", "xfce4-terminal.desktop"}},
        {"net.kovidgoyal.kitty", {"kitty.desktop"}},
        {"dev.warp.warp-stable", {"dev.warp.warp.desktop"}},
        // chat and meetings
        {"com.tencent.xinWeChat", {"wechat.desktop", "com.tencent.wechat.desktop"}},
        {"com.tencent.qq", {"qq.desktop", "com.qq.qq.desktop"}},
        {"com.tencent.WeWorkMac", {"wecom.desktop", "com.qq.weixin.work.deepin.desktop"}},
        {"com.tencent.meeting", {"wemeetapp.desktop", "com.tencent.wemeet.desktop"}},
        {"us.zoom.xos", {"zoom.desktop", "us.zoom.zoom.desktop", "zoom_zoom.desktop"}},
        {"com.alibaba.DingTalkMac", {"dingtalk.desktop", "com.alibabainc.dingtalk.desktop"}},
        {"com.bytedance.macos.feishu", {"bytedance-feishu.desktop", "feishu.desktop"}},
        {"com.tinyspeck.slackmacgap", {"slack.desktop", "com.slack.slack.desktop"}},
        {"com.hnc.Discord", {"discord.desktop", "com.discordapp.discord.desktop"}},
        {"org.mozilla.thunderbird", {"thunderbird.desktop", "org.mozilla.thunderbird.desktop"}},
        {"com.apple.mail", {"org.gnome.evolution.desktop", "org.gnome.geary.desktop"}},
        // notes, office
        {"md.obsidian", {"obsidian.desktop", "md.obsidian.obsidian.desktop"}},
        {"com.kingsoft.wpsoffice.mac", {"wps-office-prometheus.desktop"}},
        {"com.kingsoft.wpsoffice.mac.writer", {"wps-office-wps.desktop"}},
        {"com.kingsoft.wpsoffice.mac.spreadsheets", {"wps-office-et.desktop"}},
        {"com.kingsoft.wpsoffice.mac.presentation", {"wps-office-wpp.desktop"}},
        {"org.libreoffice.script", {"libreoffice-startcenter.desktop", "org.libreoffice.libreoffice.desktop"}},
        {"org.libreoffice.script.writer", {"libreoffice-writer.desktop"}},
        {"org.libreoffice.script.calc", {"libreoffice-calc.desktop"}},
        {"org.libreoffice.script.impress", {"libreoffice-impress.desktop"}},
        {"com.onlyoffice.desktopeditors", {"onlyoffice-desktopeditors.desktop", "org.onlyoffice.desktopeditors.desktop"}},
        // media
        {"com.spotify.client", {"spotify.desktop", "com.spotify.client.desktop"}},
        {"com.netease.163music", {"netease-cloud-music.desktop"}},
        {"org.videolan.vlc", {"vlc.desktop", "org.videolan.vlc.desktop"}},
        {"com.apple.Music", {"org.gnome.music.desktop", "org.gnome.rhythmbox3.desktop"}},
        {"com.apple.Photos", {"org.gnome.shotwell.desktop", "shotwell.desktop"}},
        {"com.apple.Preview", {"org.gnome.loupe.desktop", "org.gnome.eog.desktop", "org.gnome.evince.desktop", "org.kde.okular.desktop"}},
        {"com.apple.VoiceMemos", {"org.gnome.soundrecorder.desktop"}},
        // the desktop's own applications
        {"com.apple.finder", {"org.gnome.nautilus.desktop", "org.kde.dolphin.desktop", "thunar.desktop", "nemo.desktop", "pcmanfm.desktop"}},
        {"com.apple.systempreferences", {"gnome-control-center.desktop", "org.gnome.settings.desktop", "systemsettings.desktop", "org.kde.systemsettings.desktop"}},
        {"com.apple.calculator", {"org.gnome.calculator.desktop", "org.kde.kcalc.desktop"}},
        {"com.apple.iCal", {"org.gnome.calendar.desktop"}},
        {"com.apple.AddressBook", {"org.gnome.contacts.desktop"}},
        {"com.apple.weather", {"org.gnome.weather.desktop"}},
        {"com.apple.clock", {"org.gnome.clocks.desktop"}},
        {"com.apple.Maps", {"org.gnome.maps.desktop"}},
        {"com.apple.ActivityMonitor", {"gnome-system-monitor.desktop", "org.gnome.systemmonitor.desktop", "org.kde.plasma-systemmonitor.desktop"}},
        {"com.apple.DiskUtility", {"org.gnome.diskutility.desktop"}},
        {"com.apple.AppStore", {"org.gnome.software.desktop", "org.kde.discover.desktop"}},
    };
    std::unordered_map<std::string, std::string> table;
    for (const Row& row : rows) {
        // emplace leaves an existing key alone, so if two rows named the same file id, the earlier
        // row would win. Both texts are copied into strings, which is why the map may outlive the
        // local rows.
        for (const char* id : row.desktopFileIds) table.emplace(id, row.identifier);
    }
    return table;
}

}  // namespace

// Expects the whole file id, not a path or a bare name: "Firefox.desktop" is lower-cased to
// "firefox.desktop" and gives "org.mozilla.firefox", while "firefox" gives nothing. An empty
// result only says that the table does not know the id.
std::optional<std::string> builtInIdentifierForDesktopFileId(std::string_view desktopFileId) {
    // Built once, with concurrent first callers waiting for it, and only read afterwards, so
    // lookups from several threads need no lock.
    static const auto table = buildTable();
    const auto found = table.find(asciiLowercased(desktopFileId));
    if (found == table.end()) return std::nullopt;
    // Copies the identifier, so the caller holds no reference into the table.
    return found->second;
}

}  // namespace tavrin
