/*
 * Derives the details card from one file record and supplies the texts for its rows and for the
 * file's kind. The card holds row identifiers instead of values, so the view pairs each one with
 * its label and fills in the value itself.
 */
#include "panel/FileDetailsCard.h"

#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"

#include <array>

namespace tavrin {

namespace {

// The table's entries for a kind standing alone ("文件类型|文件夹").
constexpr std::string_view fileTypeContext = "文件类型";

}  // namespace

FileDetailsCard fileDetailsCard(const FileDetails& details) {
    FileDetailsCard card;
    card.symbol = details.isDirectory ? "folder.fill" : "doc.fill";
    // The order of these pushes is the order of the rows.
    card.facts.push_back(FileDetailsFact::type);
    if (details.byteSize && !details.isDirectory) card.facts.push_back(FileDetailsFact::size);
    if (details.creationDate) card.facts.push_back(FileDetailsFact::created);
    if (details.modificationDate) card.facts.push_back(FileDetailsFact::modified);
    card.facts.push_back(FileDetailsFact::reason);
    card.path = details.url.path();
    card.offersOpenWith = !details.isDirectory;
    return card;
}

std::string fileDetailsFactLabel(FileDetailsFact fact) {
    switch (fact) {
    case FileDetailsFact::type: return "类型";
    case FileDetailsFact::size: return "大小";
    case FileDetailsFact::created: return "创建时间";
    case FileDetailsFact::modified: return "修改时间";
    case FileDetailsFact::reason: return "命中原因";
    }
    return "类型";
}

std::string fileTypeText(std::string_view typeDescription, const AppLocalization& localization) {
    constexpr std::string_view fileSuffix = " 文件";
    const std::string_view type = typeDescription;
    // The strict comparison keeps the extension from being empty: the bare suffix goes to the
    // table lookup below. "BIN 文件" is 10 bytes in UTF-8 and the suffix 7, which leaves "BIN".
    if (type.size() > fileSuffix.size() && type.ends_with(fileSuffix)) {
        const std::string extension(type.substr(0, type.size() - fileSuffix.size()));
        // A remaining space means a description of several words, not an extension, so the whole
        // text is looked up unchanged.
        if (extension.find(' ') == std::string::npos) {
            return formatPlaceholders(localization.localized("%@ 文件"), std::array{extension});
        }
    }
    return localization.localizedInContext(fileTypeContext, type);
}

}  // namespace tavrin
