/*
 * Converts usage records to and from the bytes of a JSON object and moves entries from clear keys
 * to hashed ones. Decoding yields a list of pairs or nothing at all; migrateUsageRecords turns
 * such a list into the map that encodeUsageFile writes. Dates are clamped when they are converted
 * from reference seconds, not when they are converted to them.
 */
#include "core/stores/UsageFileFormat.h"

#include "core/stores/PersistenceKeys.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tavrin {
namespace {

// About 158 years either way: far beyond any real use, well inside what the
// nanosecond system clock can hold (±292 years around 1970).
constexpr double kMaxReferenceSeconds = 5e9;

std::optional<std::int64_t> decodeCount(const nlohmann::json& value) {
    // Tested first because is_number_integer also holds for unsigned values, and one too large for
    // a signed integer has to be capped before the cast.
    if (value.is_number_unsigned()) {
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(value.get<std::uint64_t>(), UsageRecord::maxSelectionCount));
    }
    // For parsed text this sees only numbers with a minus sign, so -4 becomes 0.
    if (value.is_number_integer()) return std::max<std::int64_t>(value.get<std::int64_t>(), 0);
    if (value.is_number_float()) {
        // An integral number written with a fraction part ("3.0") is still a count.
        const double number = value.get<double>();
        // 2.5 is refused, and the whole file with it, while 3.0 gives 3 and -1.0 gives 0.
        if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
        return static_cast<std::int64_t>(std::clamp(number, 0.0, double(UsageRecord::maxSelectionCount)));
    }
    return std::nullopt;
}

std::optional<UsageRecord> decodeRecord(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    auto count = value.find("selectionCount");
    auto date = value.find("lastUsedAt");
    if (count == value.end() || date == value.end() || !date->is_number()) return std::nullopt;
    auto selectionCount = decodeCount(*count);
    if (!selectionCount) return std::nullopt;
    const double seconds = date->get<double>();
    if (!std::isfinite(seconds)) return std::nullopt;
    return UsageRecord{std::min(*selectionCount, UsageRecord::maxSelectionCount),
                       usageDateFromReferenceSeconds(seconds)};
}

}  // namespace

// Dates before the reference date come out negative; one minute after it gives 60.
double usageReferenceSeconds(std::chrono::system_clock::time_point date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count() - kUsageReferenceDateOffset;
}

std::chrono::system_clock::time_point usageDateFromReferenceSeconds(double seconds) {
    // The clamp works on reference seconds, before the offset is added: 1e12 becomes 5e9, which is
    // 5978307200 seconds after 1970. It would let NaN through, so the value must be a number;
    // decodeRecord refuses non-finite ones first.
    const double clamped = std::clamp(seconds, -kMaxReferenceSeconds, kMaxReferenceSeconds);
    const std::chrono::duration<double> sinceEpoch(clamped + kUsageReferenceDateOffset);
    // Rounds to the nearest clock tick, where a plain duration_cast would cut toward zero.
    return std::chrono::system_clock::time_point(
        std::chrono::round<std::chrono::system_clock::duration>(sinceEpoch));
}

std::optional<std::vector<std::pair<std::string, UsageRecord>>> decodeUsageFile(const Bytes& bytes) {
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    std::vector<std::pair<std::string, UsageRecord>> entries;
    entries.reserve(json.size());
    for (auto& [key, value] : json.items()) {
        auto record = decodeRecord(value);
        // One bad record drops the entries gathered so far, so a partial list is never returned.
        if (!record) return std::nullopt;
        entries.emplace_back(key, *record);
    }
    return entries;
}

Bytes encodeUsageFile(const UsageRecords& records) {
    // Written by hand rather than through a JSON tree: building the tree for
    // 10k records cost about 50 ms, this about 6 ms.
    std::string out;
    out.reserve(records.size() * 128 + 2);
    out += '{';
    char number[64];
    for (const auto& [key, record] : records) {
        // A size of 1 means only the opening brace is there, so the first record gets no comma.
        if (out.size() > 1) out += ',';
        // Persistence keys need no escaping; anything else goes through the encoder.
        out += isHashedPersistenceKey(key) ? '"' + key + '"' : nlohmann::json(key).dump();
        out += ":{\"selectionCount\":";
        out += std::to_string(record.selectionCount);
        out += ",\"lastUsedAt\":";
        // The shortest form of a double fits easily in the buffer. Whole seconds are written
        // without a fraction, which decodeRecord accepts because it takes any JSON number as a
        // date.
        auto written = std::to_chars(number, number + sizeof number, usageReferenceSeconds(record.lastUsedAt));
        out.append(number, written.ptr);
        out += '}';
    }
    out += '}';
    return bytesOf(out);
}

MigratedUsageRecords migrateUsageRecords(std::vector<std::pair<std::string, UsageRecord>> entries) {
    MigratedUsageRecords migrated;
    migrated.records.reserve(entries.size());
    for (auto& [key, record] : entries) {
        const bool hashed = isHashedPersistenceKey(key);
        migrated.hadUnhashedKeys = migrated.hadUnhashedKeys || !hashed;
        // The key may be moved from here, so it has to be tested before this line and not read
        // after it.
        std::string newKey = hashed ? std::move(key) : hashedPersistenceKey(key);
        auto [slot, inserted] = migrated.records.try_emplace(std::move(newKey), record);
        // Happens when a file holds an identifier in clear beside its own hashed form; keeping
        // only the first would lose the other's usage.
        if (!inserted) slot->second = UsageRecord::merging(slot->second, record);
    }
    return migrated;
}

}  // namespace tavrin
