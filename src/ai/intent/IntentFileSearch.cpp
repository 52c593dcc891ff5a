/*
 * Turns a file payload into a name search with a filter and a line that tells the user how it was
 * understood. The kind sets which items and extensions match, then location, date and size narrow
 * the filter, and the name terms are split between search text and filter. The line is put
 * together last from the finished filter. No intent at all comes back for a location that can't be
 * searched; a blocked one carries only its message.
 */
#include "ai/intent/IntentFileSearch.h"

#include "ai/cloud/CloudSemanticFileIntentAdapter.h"

namespace tavrin {

namespace {

// Kept in lower case, the form payload extensions are brought to, so that either kind of set can
// stand in for the other.
const std::set<std::string> documentExtensions{"doc", "docx", "markdown", "md", "pages", "pdf", "rtf", "txt"};
const std::set<std::string> imageExtensions{"bmp", "gif", "heic", "heif", "jpeg", "jpg", "png", "svg", "tif", "tiff", "webp"};
const std::set<std::string> videoExtensions{"3g2", "3gp", "avi", "m4v", "mkv", "mov", "mp4", "mpeg", "mpg", "webm"};

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        // Only ASCII letters change; the bytes of multi-byte UTF-8 characters lie outside A to Z
        // and stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace

std::optional<std::string> intentFileTypeDescription(const std::set<std::string>& extensions) {
    return CloudSemanticFileIntentAdapter::describeFileExtensions(extensions);
}

std::optional<LocalNameSearchIntent> localNameSearchIntent(const IntentFilePayloadV2& payload,
                                                           const LocalSearchIntentContext& context, bool recentlyUsed) {
    // Answers with a message instead of nullopt, so the caller can tell a switched-off setting
    // from a location that has no scope.
    if (recentlyUsed && !context.includeRecentlyUsedItems) {
        LocalNameSearchIntent blocked;
        blocked.blockingMessage = "请先在设置的“搜索”页开启“最近使用的项目”。";
        return blocked;
    }
    LocalItemFilter filter;
    std::optional<std::set<std::string>> given;
    if (!payload.fileExtensions.empty()) {
        given.emplace();
        for (const auto& extension : payload.fileExtensions) given->insert(lowerAscii(extension));
    }
    // Only the first kind counts: image followed by video searches images alone.
    const auto kind = payload.objectKinds.empty() ? IntentFileObjectKindV2::file : payload.objectKinds.front();
    switch (kind) {
    case IntentFileObjectKindV2::file:
        filter.allowedKinds = {SearchResultKind::file};
        filter.allowedFileExtensions = given;
        filter.typeDescription = given ? intentFileTypeDescription(*given).value_or("文件") : "文件";
        break;
    case IntentFileObjectKindV2::folder:
        filter.allowedKinds = {SearchResultKind::folder};
        filter.typeDescription = "文件夹";
        break;
    case IntentFileObjectKindV2::document:
    case IntentFileObjectKindV2::image:
    case IntentFileObjectKindV2::video: {
        const auto& defaults = kind == IntentFileObjectKindV2::document ? documentExtensions
                               : kind == IntentFileObjectKindV2::image  ? imageExtensions
                                                                        : videoExtensions;
        filter.allowedKinds = {SearchResultKind::file};
        // Payload extensions replace the defaults and aren't merged with them: a document request
        // with "PDF" looks for {pdf}, not for all eight document types.
        filter.allowedFileExtensions = given ? *given : defaults;
        filter.typeDescription = intentFileTypeDescription(*filter.allowedFileExtensions).value_or("文件");
        break;
    }
    }

    std::optional<std::string> locationName;
    if (payload.location) {
        if (*payload.location == IntentStandardDirectoryV2::applications) return std::nullopt;
        const std::string id = "builtin:" + std::string(enumText(*payload.location));
        const auto root = std::find_if(context.scopeRoots.begin(), context.scopeRoots.end(),
                                       [&](const LocalSearchScopeRoot& candidate) { return candidate.id == id; });
        if (root == context.scopeRoots.end()) return std::nullopt;
        filter.scopeRoots = {*root};
        locationName = root->displayName;
    }
    if (payload.modifiedDate) {
        // The cast carries the enumerator's number across, so both date enums must keep the same
        // ranges in the same order.
        filter.modifiedDateRange = CloudSemanticFileIntentAdapter::makeModifiedDateRange(
            static_cast<CloudFileModifiedDate>(static_cast<int>(*payload.modifiedDate)), context);
    }
    if (payload.size) {
        const std::string digits = std::to_string(payload.size->bytes);
        if (payload.size->comparison == IntentFileSizeComparisonV2::greaterThan) {
            // The bound itself is excluded: greater than 1000 leaves out a file of exactly 1000
            // bytes.
            filter.minimumFileSizeExclusive = payload.size->bytes;
            filter.sizeDescription = "大于 " + digits + " 字节";
        } else {
            filter.maximumFileSizeExclusive = payload.size->bytes;
            filter.sizeDescription = "小于 " + digits + " 字节";
        }
    }
    LocalNameSearchIntent intent;
    if (!payload.nameTerms.empty()) {
        intent.searchText = payload.nameTerms.front();
        // Terms {a, b, c} give the search text a and the required terms b and c; one term leaves
        // the required list empty.
        filter.requiredNameTerms.assign(payload.nameTerms.begin() + 1, payload.nameTerms.end());
    }
    filter.requiresLastUsedDate = recentlyUsed;

    std::vector<std::string> parts;
    if (recentlyUsed) parts.emplace_back("最近使用");
    if (locationName) parts.push_back("位置「" + *locationName + "」");
    if (filter.modifiedDateRange) parts.push_back("修改时间「" + filter.modifiedDateRange->displayName + "」");
    if (!payload.nameTerms.empty()) parts.push_back("名称含「" + joined(payload.nameTerms, "、") + "」");
    parts.push_back(filter.typeDescription);
    if (filter.sizeDescription) parts.push_back(*filter.sizeDescription);
    intent.interpretation = "AI 已理解：" + joined(parts, " · ");
    // The filter is given away only now, since the parts above read from it.
    intent.itemFilter = std::move(filter);
    intent.offersOriginalSearch = true;
    intent.keepsMatchingApplications = false;
    return intent;
}

}  // namespace tavrin
