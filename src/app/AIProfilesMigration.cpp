/*
 * Settles which AI profile envelope this start uses, repairs it where needed and writes it back as
 * JSON bytes. run reads a preference value, parses it and hands it to a strict decoder; each step
 * answers with an optional, so absent data, broken JSON and a wrong shape all fall through to the
 * next source alike. The decoders build their result from checked fields instead of passing the
 * input on, which lets run index into it without further tests. The order at the end matters:
 * write, ask persisted, then remove the older value.
 */
#include "app/AIProfilesMigration.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tavrin {

namespace {

// Compared exactly, case included: "OpenAI" does not match "openAI", and one unknown provider
// makes decodeEnvelope reject the whole envelope.
constexpr std::array<std::string_view, 5> kProviders = {"openAI", "qwen", "deepSeek", "custom", "ollama"};

std::optional<nlohmann::json> readDataJson(const platform::Preferences& defaults, const char* key) {
    auto data = defaults.data(key);
    if (!data) return std::nullopt;
    // The last argument turns exceptions off, so broken text comes back as a discarded value,
    // which the next line turns into nullopt.
    auto json = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

void writeDataJson(platform::Preferences& defaults, const char* key, const nlohmann::json& json) {
    const std::string text = json.dump();
    defaults.setData(key, Bytes(text.begin(), text.end()));
}

// The contains test must come first: reading a missing key of a const json with [] is undefined
// behaviour. It also answers false for a value that is no object.
bool isString(const nlohmann::json& json, const char* key) { return json.contains(key) && json[key].is_string(); }

nlohmann::json profile(const Uuid& id, const char* name, nlohmann::json configuration) {
    return {{"id", id.toString()}, {"name", name}, {"configuration", std::move(configuration)}};
}

}  // namespace

std::optional<nlohmann::json> AIProfilesMigration::decodeConfiguration(const nlohmann::json& json) {
    if (!json.is_object() || !isString(json, "provider") || !isString(json, "endpoint") || !isString(json, "model")) {
        return std::nullopt;
    }
    const auto provider = json["provider"].get<std::string>();
    if (std::ranges::find(kProviders, provider) == kProviders.end()) return std::nullopt;
    return nlohmann::json{{"provider", provider}, {"endpoint", json["endpoint"]}, {"model", json["model"]}};
}

// All or nothing: one bad profile rejects the envelope. An empty profile list passes here, and run
// treats it as no stored profiles.
std::optional<nlohmann::json> AIProfilesMigration::decodeEnvelope(const nlohmann::json& json) {
    if (!json.is_object() || !json.contains("profiles") || !json["profiles"].is_array() ||
        !isString(json, "activeProfileID") || !json.contains("schemaVersion") ||
        !json["schemaVersion"].is_number_integer()) {
        return std::nullopt;
    }
    nlohmann::json profiles = nlohmann::json::array();
    for (const auto& entry : json["profiles"]) {
        if (!entry.is_object() || !isString(entry, "id") || !isString(entry, "name") ||
            !Uuid::fromString(entry["id"].get<std::string>()) || !entry.contains("configuration")) {
            return std::nullopt;
        }
        auto configuration = decodeConfiguration(entry["configuration"]);
        if (!configuration) return std::nullopt;
        // The id keeps its stored spelling, because run compares it with activeProfileID as text.
        profiles.push_back({{"id", entry["id"]}, {"name", entry["name"]}, {"configuration", *configuration}});
    }
    // Any integer version passes the check above and comes out as 2, so a stored 7 becomes 2.
    // Whether activeProfileID names a profile is left to run.
    nlohmann::json envelope{{"schemaVersion", 2}, {"profiles", profiles}, {"activeProfileID", json["activeProfileID"]}};
    // Optional: absent stays absent, but a value that is not text rejects the envelope.
    if (json.contains("legacyKeyProfileID")) {
        if (!json["legacyKeyProfileID"].is_string()) return std::nullopt;
        envelope["legacyKeyProfileID"] = json["legacyKeyProfileID"];
    }
    return envelope;
}

AIProfilesMigration::Outcome AIProfilesMigration::run(platform::Preferences& defaults,
                                                      const std::function<bool()>& persisted,
                                                      const std::function<Uuid()>& makeID) {
    Outcome outcome;
    auto stored = readDataJson(defaults, kProfilesKey).and_then(decodeEnvelope);
    if (stored && !(*stored)["profiles"].empty()) {
        auto& profiles = (*stored)["profiles"];
        const bool known = std::ranges::any_of(profiles, [&](const nlohmann::json& p) {
            return p["id"] == (*stored)["activeProfileID"];
        });
        // profiles[0] exists because the branch is entered only with a non-empty list.
        if (!known) (*stored)["activeProfileID"] = profiles[0]["id"];
        outcome.envelope = std::move(*stored);
        outcome.source = Source::stored;
    } else if (auto legacy = readDataJson(defaults, kLegacyConfigurationKey).and_then(decodeConfiguration)) {
        const Uuid id = makeID();
        outcome.envelope = {{"schemaVersion", 2},
                            {"profiles", nlohmann::json::array({profile(id, "原有配置", *legacy)})},
                            {"activeProfileID", id.toString()},
                            {"legacyKeyProfileID", id.toString()}};
        outcome.source = Source::migrated;
    } else {
        const Uuid id = makeID();
        nlohmann::json configuration{{"provider", "openAI"}, {"endpoint", kDefaultEndpoint}, {"model", "gpt-5"}};
        outcome.envelope = {{"schemaVersion", 2},
                            {"profiles", nlohmann::json::array({profile(id, "默认配置", configuration)})},
                            {"activeProfileID", id.toString()}};
        outcome.source = Source::created;
    }

    // Writes only when the value is true, so an absent key stays absent.
    if (defaults.boolean(kIntentV2EnabledKey).value_or(false)) defaults.setBoolean(kIntentV2EnabledKey, false);

    // Written for stored envelopes too, so dropped extra fields and a repaired active id reach the
    // preferences. No other write may come between this and persisted(), which answers for the
    // last one.
    writeDataJson(defaults, kProfilesKey, outcome.envelope);
    outcome.savedProfiles = persisted();
    if (outcome.source == Source::migrated && outcome.savedProfiles) {
        defaults.remove(kLegacyConfigurationKey);
        outcome.removedLegacyConfiguration = true;
    }
    return outcome;
}

}  // namespace tavrin
