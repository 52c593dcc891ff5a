/*
 * Turns a JSON object of application information into the texts of the About page, checking each
 * key on its own so that one bad value does not affect the others.
 */
#include "app/AboutInformation.h"

#include <optional>

namespace tavrin {

namespace {

std::optional<std::string> trimmedText(const nlohmann::json& info, const char* key) {
    if (!info.is_object()) return std::nullopt;
    auto found = info.find(key);
    if (found == info.end() || !found->is_string()) return std::nullopt;
    const std::string& text = found->get_ref<const std::string&>();
    // '\t' to '\r' is the byte range 9 to 13; "\t1.2 \n" becomes "1.2". Bytes of multi-byte
    // characters never match.
    const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    if (begin == end) return std::nullopt;
    return text.substr(begin, end - begin);
}

}  // namespace

AboutInformation AboutInformation::from(const nlohmann::json& info) {
    return {
        .version = trimmedText(info, "CFBundleShortVersionString").value_or(kUnknown),
        .build = trimmedText(info, "CFBundleVersion").value_or(kUnknown),
        .copyright = trimmedText(info, "NSHumanReadableCopyright").value_or(kNeutralCopyright),
    };
}

nlohmann::json AboutInformation::applicationInfo() {
#ifdef LOMANTIS_VERSION
    return {{"CFBundleShortVersionString", LOMANTIS_VERSION}, {"CFBundleVersion", LOMANTIS_VERSION}};
#else
    return nlohmann::json::object();
#endif
}

}  // namespace tavrin
