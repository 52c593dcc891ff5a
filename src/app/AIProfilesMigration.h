#pragma once
// The start-up decision about the stored AI profiles, before the AI
// configuration store takes them over:
//
//   1. "aiProfiles.v2" decodes with at least one profile: kept; an active id
//      that names no profile becomes the first profile's id.
//   2. otherwise "aiConfiguration.v1" (the older single configuration)
//      decodes: it becomes the one profile "原有配置", whose id is also
//      `legacyKeyProfileID` (keys stored under the old keyring accounts
//      belong to it).
//   3. otherwise one profile "默认配置" for OpenAI with model "gpt-5".
// The envelope is then written under "aiProfiles.v2" at every start. The
// older configuration is removed only after that write has reached the disk
// (`persisted` answers true): a failed write keeps it, so the next start can
// migrate again and nothing is lost. Undecodable older data is left in place.
// "intentV2Enabled.v1" is switched off at every start.
//
// Stored forms are data values holding UTF-8 JSON. Main thread only.

#include "core/base/Uuid.h"
#include "platform/preferences/Preferences.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace tavrin {

struct AIProfilesMigration {
    static constexpr const char* kProfilesKey = "aiProfiles.v2";
    static constexpr const char* kLegacyConfigurationKey = "aiConfiguration.v1";
    static constexpr const char* kIntentV2EnabledKey = "intentV2Enabled.v1";
    static constexpr const char* kDefaultEndpoint = "https://api.openai.com/v1/chat/completions";

    enum class Source { stored, migrated, created };

    struct Outcome {
        // {"schemaVersion": 2, "profiles": [{"id", "name", "configuration":
        // {"provider", "endpoint", "model"}}], "activeProfileID",
        // "legacyKeyProfileID"?}
        nlohmann::json envelope;
        Source source = Source::created;
        bool savedProfiles = false;
        bool removedLegacyConfiguration = false;
    };

    // `persisted` answers whether the last write reached the disk.
    static Outcome run(platform::Preferences& defaults, const std::function<bool()>& persisted,
                       const std::function<Uuid()>& makeID = &Uuid::random);

    // Strict decoders of the stored forms; nothing for anything else.
    static std::optional<nlohmann::json> decodeEnvelope(const nlohmann::json& json);
    static std::optional<nlohmann::json> decodeConfiguration(const nlohmann::json& json);
};

}  // namespace tavrin
