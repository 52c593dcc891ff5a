#pragma once
// The privacy-safe diagnostic report: what the installation is, the settings
// as counts and flags, the cause of the last "why is it not found" check and
// five privacy facts. Never a query, a file name or path, an AI
// conversation, a key, an endpoint or a model name: makeReport() is the one
// place that reduces the live values to what the report may hold.
//
// File form (encode): UTF-8 JSON, pretty-printed with two spaces, members of
// every object in sorted key order, "/" unescaped, the date in UTC as
// "yyyy-MM-ddTHH:mm:ssZ"; "lastDiagnosticCause" is left out when there is
// none. The suggested file name is "Tavrin-Diagnostics-yyyyMMdd-HHmmss.json"
// in local time.
//
// Stateless apart from the installation facts given at construction; any
// thread.

#include "ai/config/AIConfiguration.h"
#include "core/base/Bytes.h"
#include "core/websearch/WebSearchEngine.h"
#include "sources/files/SearchDiagnosticReport.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace tavrin {

// Everything the export reads from the live stores, unreduced.
struct DiagnosticExportContext {
    std::string appVersion;
    std::string buildNumber;
    std::string bundleIdentifier;
    std::string operatingSystem;
    std::string architecture;
    std::string hotKeyDisplay;
    bool launchAtLoginEnabled = false;
    std::int64_t includedScopeCount = 0;
    std::int64_t excludedScopeCount = 0;
    std::int64_t usageRecordCount = 0;
    std::int64_t aliasCount = 0;
    WebSearchEngine webEngine;
    AIConfiguration aiConfiguration;
    bool hasStoredAPIKey = false;
    std::optional<SearchDiagnosticReport> lastDiagnosticReport;
};

struct PrivacySafeDiagnosticReport {
    struct AppInformation {
        std::string version;
        std::string build;
        std::string bundleIdentifier;
        bool operator==(const AppInformation&) const = default;
    };
    struct SystemInformation {
        std::string operatingSystem;
        std::string architecture;
        bool operator==(const SystemInformation&) const = default;
    };
    struct SettingSummary {
        std::string hotKey;
        bool launchAtLoginEnabled = false;
        std::int64_t includedScopeCount = 0;
        std::int64_t excludedScopeCount = 0;
        std::int64_t usageRecordCount = 0;
        std::int64_t aliasCount = 0;
        std::string webEngine;
        std::string aiProvider;
        bool hasStoredAPIKey = false;
        bool operator==(const SettingSummary&) const = default;
    };
    struct PrivacyStatement {
        bool containsSearchQueries = false;
        bool containsFileNamesOrPaths = false;
        bool containsAIConversation = false;
        bool containsAPIKeyOrAuthorizationHeader = false;
        bool containsAIEndpointOrModel = false;
        bool operator==(const PrivacyStatement&) const = default;
    };

    std::int64_t schemaVersion = 1;
    std::chrono::system_clock::time_point generatedAt;
    AppInformation app;
    SystemInformation system;
    SettingSummary settings;
    std::optional<std::string> lastDiagnosticCause;
    PrivacyStatement privacy;

    bool operator==(const PrivacySafeDiagnosticReport&) const = default;
};

class DiagnosticExportService {
public:
    // What the program knows of itself and the machine it runs on.
    struct Installation {
        std::string version = "unknown";
        std::string build = "unknown";
        std::string bundleIdentifier = "unknown";
        std::string operatingSystem;
        std::string architecture;
    };

    DiagnosticExportService() = default;
    explicit DiagnosticExportService(Installation installation) : installation_(std::move(installation)) {}

    const Installation& installation() const { return installation_; }

    static PrivacySafeDiagnosticReport makeReport(const DiagnosticExportContext& context,
                                                  std::chrono::system_clock::time_point generatedAt);
    // The error is the encoder's description (a text that is not UTF-8).
    static std::expected<Bytes, std::string> encode(const PrivacySafeDiagnosticReport& report);
    static std::string fileName(std::chrono::system_clock::time_point date);

    // "x86_64", "aarch64", ... for the processor this build is for.
    static std::string buildArchitecture();
    // The PRETTY_NAME of an os-release file's text (else NAME and VERSION),
    // else "Linux".
    static std::string operatingSystemName(std::string_view osRelease);

private:
    Installation installation_;
};

}  // namespace tavrin
