/*
 * Holds the fixed data that turns an identifier, a title, a declared type or a desktop category
 * into application categories. Each accessor fills a function-local static on its first call and
 * hands out a const reference to it, so later calls cost only the lookup and the reference stays
 * valid until the program's statics are destroyed. The identifier table is written as groups and
 * flattened into one entry per identifier; the other three are written directly as key and
 * category. Keys must be spelled exactly as applicationCategories passes them, since the maps
 * compare whole strings.
 */
#include "sources/apps/ApplicationCategoryTables.h"

namespace tavrin::application_tables {
namespace {

using C = CloudApplicationCategory;

// One group of identifiers that share the same categories. The set may hold several: an office
// suite shipped as a single application is spreadsheet, wordProcessor and presentation at once.
struct Row {
    ApplicationCategorySet categories;
    std::vector<std::string> identifiers;
};

std::unordered_map<std::string, ApplicationCategorySet> buildIdentifierTable() {
    // Identifiers must be written in lower case, because the lookup lower-cases its argument
    // first; a key with a capital letter would not be found. Matching is by whole identifier, not
    // prefix: "com.microsoft.outlook" gives email, while "com.microsoft.outlook.calendar" has its
    // own row and gives calendar.
    const Row rows[] = {
        {{C::codeEditor}, {"com.microsoft.vscode", "com.sublimetext.4", "com.panic.nova", "com.barebones.bbedit", "com.apple.dt.xcode"}},
        {{C::spreadsheet}, {"com.microsoft.excel", "org.libreoffice.script.calc", "com.kingsoft.wpsoffice.mac.spreadsheets", "com.apple.numbers"}},
        {{C::spreadsheet, C::wordProcessor, C::presentation}, {"org.libreoffice.script", "com.kingsoft.wpsoffice.mac", "com.onlyoffice.desktopeditors"}},
        {{C::wordProcessor}, {"com.microsoft.word", "org.libreoffice.script.writer", "com.kingsoft.wpsoffice.mac.writer", "com.apple.textedit", "com.apple.pages"}},
        {{C::presentation}, {"com.microsoft.powerpoint", "org.libreoffice.script.impress", "com.kingsoft.wpsoffice.mac.presentation", "com.canva.canvadesktop", "com.apple.keynote"}},
        {{C::webBrowser}, {"com.google.chrome", "org.mozilla.firefox", "com.microsoft.edgemac", "company.thebrowser.browser", "com.apple.safari"}},
        {{C::email}, {"com.microsoft.outlook", "com.readdle.smartemail-mac", "org.mozilla.thunderbird", "com.apple.mail"}},
        {{C::messaging}, {"com.tencent.xinwechat", "com.tencent.weworkmac", "com.tinyspeck.slackmacgap", "com.hnc.discord", "us.zoom.xos"}},
        {{C::notes}, {"md.obsidian", "notion.id", "net.shinyfrog.bear", "com.lukilabs.lukiapp", "com.apple.notes"}},
        {{C::calendar}, {"com.flexibits.fantastical2.mac", "com.busymac.busycal3", "com.microsoft.outlook.calendar", "com.morgen.morgen", "com.apple.ical"}},
        {{C::calculator}, {"com.apple.calculator", "com.acqualia.soulver3", "com.dmitrynikolaev.numi"}},
        {{C::terminal}, {"com.googlecode.iterm2", "dev.warp.warp-stable", "net.kovidgoyal.kitty", "co.zeit.hyper", "com.apple.terminal"}},
        {{C::fileManager}, {"com.cocoatech.pathfinder", "com.eltima.cmd1", "com.binarynights.forklift", "com.qspace.qspace", "com.apple.finder"}},
        {{C::imageEditor}, {"com.adobe.photoshop", "com.pixelmatorteam.pixelmator.x", "com.seriflabs.affinityphoto2"}},
        {{C::videoEditor}, {"com.apple.finalcut", "com.blackmagic-design.davinciresolve", "com.adobe.premierepro"}},
        {{C::music}, {"com.apple.music", "com.spotify.client"}},
        {{C::systemSettings}, {"com.apple.systempreferences"}},
    };
    std::unordered_map<std::string, ApplicationCategorySet> table;
    for (const Row& row : rows) {
        // emplace keeps the entry already present, so an identifier listed in two rows would get
        // the categories of the earlier row, not the union. To give one several categories, put it
        // in a row whose set names them all.
        for (const std::string& id : row.identifiers) table.emplace(id, row.categories);
    }
    return table;
}

}  // namespace

const std::unordered_map<std::string, ApplicationCategorySet>& categoriesByBundleIdentifier() {
    static const auto table = buildIdentifierTable();
    return table;
}

const std::unordered_map<std::string, CloudApplicationCategory>& categoryByApplicationName() {
    // Keys are lower-cased whole titles, so "Finder" is found as "finder" but "Finder Tools" is
    // not. A hit here overrides the declared type, so keep the names to ones that identify the
    // application by themselves.
    static const std::unordered_map<std::string, CloudApplicationCategory> table = {
        {"访达", C::fileManager},   {"finder", C::fileManager},
        {"系统设置", C::systemSettings}, {"system settings", C::systemSettings},
        {"计算器", C::calculator},  {"calculator", C::calculator},
        {"终端", C::terminal},      {"terminal", C::terminal},
        {"邮件", C::email},         {"mail", C::email},
        {"备忘录", C::notes},       {"notes", C::notes},
        {"日历", C::calendar},      {"calendar", C::calendar},
    };
    return table;
}

const std::unordered_map<std::string, CloudApplicationCategory>& categoryByDeclaredType() {
    // These types are coarse and count only after identifier and title have missed: a terminal
    // declaring developer-tools becomes codeEditor unless its identifier or title is listed above.
    static const std::unordered_map<std::string, CloudApplicationCategory> table = {
        {"public.app-category.developer-tools", C::codeEditor},
        {"public.app-category.graphics-design", C::imageEditor},
        {"public.app-category.photography", C::imageEditor},
        {"public.app-category.video", C::videoEditor},
        {"public.app-category.music", C::music},
        {"public.app-category.social-networking", C::messaging},
    };
    return table;
}

const std::unordered_map<std::string, CloudApplicationCategory>& categoryByDesktopCategory() {
    // Unlike the other tables, keys keep their capitals, since the caller looks them up unchanged.
    // Several keys may share a category.
    static const std::unordered_map<std::string, CloudApplicationCategory> table = {
        {"IDE", C::codeEditor},
        {"Spreadsheet", C::spreadsheet},
        {"WordProcessor", C::wordProcessor},
        {"Presentation", C::presentation},
        {"WebBrowser", C::webBrowser},
        {"Email", C::email},
        {"InstantMessaging", C::messaging},
        {"Chat", C::messaging},
        {"VideoConference", C::messaging},
        {"Calendar", C::calendar},
        {"Calculator", C::calculator},
        {"TerminalEmulator", C::terminal},
        {"FileManager", C::fileManager},
        {"RasterGraphics", C::imageEditor},
        {"Photography", C::imageEditor},
        {"AudioVideoEditing", C::videoEditor},
        {"Music", C::music},
        {"Settings", C::systemSettings},
    };
    return table;
}

}  // namespace tavrin::application_tables
