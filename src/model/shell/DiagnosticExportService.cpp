/*
 * Reduces a context of live values to a report, then writes that report as JSON bytes. Because
 * encode() reads the report and not the context, a value that makeReport() leaves behind cannot
 * reach the output, and a new field has to be added in both places. A local time helper serves
 * encode() and fileName(), and a small os-release parser serves operatingSystemName().
 */
#include "model/shell/DiagnosticExportService.h"

#include "ai/config/AIProviderKind.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <ctime>

namespace tavrin {

namespace {

// Uses the reentrant conversions, which fill the local `parts` instead of a buffer shared between
// threads. strftime returns 0 when the result does not fit, which would give an empty string; the
// longest format used here needs 20 characters of the 64.
std::string formatTime(std::chrono::system_clock::time_point date, const char* format, bool utc) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm parts{};
    if (utc) {
        gmtime_r(&seconds, &parts);
    } else {
        localtime_r(&seconds, &parts);
    }
    std::array<char, 64> buffer{};
    const std::size_t length = std::strftime(buffer.data(), buffer.size(), format, &parts);
    return std::string(buffer.data(), length);
}

// The value of `key` in an os-release text, without its quotes.
std::optional<std::string> osReleaseValue(std::string_view text, std::string_view key) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Advances before any `continue`, so a skipped line cannot stall the loop. After a last
        // line without a newline, `start` lies past the end and the loop stops.
        start = end + 1;
        // The size test comes first because it makes the index valid. Requiring "=" right after
        // the key keeps "VERSION" from matching VERSION_ID=12, where index 7 holds "_".
        if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != '=') continue;
        std::string_view value = line.substr(key.size() + 1);
        // Quotes go only as a matching pair; the length test keeps a lone quote from counting as
        // both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        std::string unescaped;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Drops a backslash and keeps the character after it, so a\$b becomes a$b. A backslash
            // at the very end stays.
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            unescaped.push_back(value[i]);
        }
        // An empty value does not end the search: a later line with the same key may still supply
        // one, and otherwise the caller moves on to its next choice.
        if (!unescaped.empty()) return unescaped;
    }
    return std::nullopt;
}

}  // namespace

PrivacySafeDiagnosticReport DiagnosticExportService::makeReport(const DiagnosticExportContext& context,
                                                                std::chrono::system_clock::time_point generatedAt) {
    PrivacySafeDiagnosticReport report;
    report.schemaVersion = 1;
    report.generatedAt = generatedAt;
    report.app = {context.appVersion, context.buildNumber, context.bundleIdentifier};
    report.system = {context.operatingSystem, context.architecture};
    // Negative counts become 0, so -1 is reported as 0. The search engine is reduced to its id and
    // the AI configuration to its provider's name; its other values are not copied.
    report.settings = {
        .hotKey = context.hotKeyDisplay,
        .launchAtLoginEnabled = context.launchAtLoginEnabled,
        .includedScopeCount = std::max<std::int64_t>(context.includedScopeCount, 0),
        .excludedScopeCount = std::max<std::int64_t>(context.excludedScopeCount, 0),
        .usageRecordCount = std::max<std::int64_t>(context.usageRecordCount, 0),
        .aliasCount = std::max<std::int64_t>(context.aliasCount, 0),
        .webEngine = context.webEngine.id,
        .aiProvider = std::string(toString(context.aiConfiguration.provider)),
        .hasStoredAPIKey = context.hasStoredAPIKey,
    };
    // Takes the cause alone out of the last check's report.
    if (context.lastDiagnosticReport) {
        report.lastDiagnosticCause = std::string(toString(context.lastDiagnosticReport->cause));
    }
    // All five flags keep their default of false. They are not computed from the context, so they
    // depend on the assignments above staying this narrow.
    report.privacy = {};
    return report;
}

std::expected<Bytes, std::string> DiagnosticExportService::encode(const PrivacySafeDiagnosticReport& report) {
    // nlohmann's objects are ordered maps: members come out sorted by key,
    // and it never escapes "/".
    nlohmann::json json = {
        {"schemaVersion", report.schemaVersion},
        {"generatedAt", formatTime(report.generatedAt, "%Y-%m-%dT%H:%M:%SZ", true)},
        {"app",
         {{"version", report.app.version},
          {"build", report.app.build},
          {"bundleIdentifier", report.app.bundleIdentifier}}},
        {"system",
         {{"operatingSystem", report.system.operatingSystem}, {"architecture", report.system.architecture}}},
        {"settings",
         {{"hotKey", report.settings.hotKey},
          {"launchAtLoginEnabled", report.settings.launchAtLoginEnabled},
          {"includedScopeCount", report.settings.includedScopeCount},
          {"excludedScopeCount", report.settings.excludedScopeCount},
          {"usageRecordCount", report.settings.usageRecordCount},
          {"aliasCount", report.settings.aliasCount},
          {"webEngine", report.settings.webEngine},
          {"aiProvider", report.settings.aiProvider},
          {"hasStoredAPIKey", report.settings.hasStoredAPIKey}}},
        {"privacy",
         {{"containsSearchQueries", report.privacy.containsSearchQueries},
          {"containsFileNamesOrPaths", report.privacy.containsFileNamesOrPaths},
          {"containsAIConversation", report.privacy.containsAIConversation},
          {"containsAPIKeyOrAuthorizationHeader", report.privacy.containsAPIKeyOrAuthorizationHeader},
          {"containsAIEndpointOrModel", report.privacy.containsAIEndpointOrModel}}},
    };
    // Added after the literal so that a missing cause leaves the key out instead of writing null.
    if (report.lastDiagnosticCause) json["lastDiagnosticCause"] = *report.lastDiagnosticCause;
    // dump() throws on a string that is not valid UTF-8; the exception becomes the error result
    // here.
    try {
        const std::string text = json.dump(2);
        return Bytes(text.begin(), text.end());
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

// Resolution is one second, so two reports made within the same second get the same name.
std::string DiagnosticExportService::fileName(std::chrono::system_clock::time_point date) {
    return "Tavrin-Diagnostics-" + formatTime(date, "%Y%m%d-%H%M%S", false) + ".json";
}

std::string DiagnosticExportService::buildArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i386";
#elif defined(__riscv)
    return "riscv64";
#else
    return "unknown";
#endif
}

// VERSION counts only together with NAME: NAME=Foo and VERSION=3 give "Foo 3", while VERSION alone
// gives "Linux".
std::string DiagnosticExportService::operatingSystemName(std::string_view osRelease) {
    if (auto pretty = osReleaseValue(osRelease, "PRETTY_NAME")) return *pretty;
    if (auto name = osReleaseValue(osRelease, "NAME")) {
        if (auto version = osReleaseValue(osRelease, "VERSION")) return *name + " " + *version;
        return *name;
    }
    return "Linux";
}

}  // namespace tavrin
