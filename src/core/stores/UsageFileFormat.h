#pragma once
// The usage file "usage-v1.json": one compact JSON object whose member names
// are persistence keys (older files may hold result identifiers in clear)
// and whose values are records
//     {"selectionCount": <integer>, "lastUsedAt": <seconds since
//      2001-01-01 00:00:00 UTC, a double>}
// Other members of a record are ignored. A record without both members, or
// with a member of the wrong type, makes the whole file undecodable.
// Decoding keeps counts within 0 ... UsageRecord::maxSelectionCount and dates
// within ±5e9 seconds (about 158 years) of the reference date, so a
// hand-edited value cannot overflow the clock.
//
// Pure; any thread. Decoding and migrating 10k records takes about 20 ms
// (most of it JSON parsing and one HMAC per key written in clear).

#include "core/base/Bytes.h"
#include "core/base/StringKeyedMap.h"
#include "core/stores/UsageRecord.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrin {

// Looked up by a std::string_view without copying the key.
using UsageRecords = StringKeyedMap<UsageRecord>;

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr double kUsageReferenceDateOffset = 978307200.0;

double usageReferenceSeconds(std::chrono::system_clock::time_point date);
std::chrono::system_clock::time_point usageDateFromReferenceSeconds(double seconds);

// The entries as stored, keys untouched; nothing when the bytes are not a
// usage file.
std::optional<std::vector<std::pair<std::string, UsageRecord>>> decodeUsageFile(const Bytes& bytes);

// Compact JSON; dates in the shortest text that reads back to the same double.
Bytes encodeUsageFile(const UsageRecords& records);

struct MigratedUsageRecords {
    UsageRecords records;
    bool hadUnhashedKeys = false;  // then the file must be rewritten
};

// Files every entry under hashedPersistenceKey of its key; entries that land
// on one key are merged (UsageRecord::merging).
MigratedUsageRecords migrateUsageRecords(std::vector<std::pair<std::string, UsageRecord>> entries);

}  // namespace tavrin
