#pragma once
// The one strict JSON reader of untrusted documents (model answers, protocol
// replies): every decoder that refuses what it does not define reads through
// it.
//
// `parse` accepts only an object or an array at the top level, valid UTF-8,
// nesting up to `maximumDepth` containers, and no object that names one
// key twice (a duplicate is refused, never resolved by "last one wins").
//
// The typed readers walk a parsed value with a path for the errors ("$",
// "$.file", "$.calculation.instructions[1]"). Integers must be written as
// JSON integers (1, not 1.0 or "1") within the range asked for; an optional
// member may be absent or null. `unexpectedKeys` gives the members an object
// has beyond an allowed set, sorted by plain byte comparison.
//
// Pure; any thread. Parsing is linear in the text; the depth bound keeps
// the tree and its destruction bounded.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::strict_json {

using Json = nlohmann::json;

enum class ParseFailure {
    notJson,          // not JSON, invalid UTF-8, or a bare scalar at the top
    duplicateKey,     // an object names one key twice
    tooDeep,          // more nested containers than allowed
};

inline constexpr std::size_t defaultMaximumDepth = 32;

std::expected<Json, ParseFailure> parse(std::string_view text, std::size_t maximumDepth = defaultMaximumDepth);

// "$" + ".key" / "[index]".
std::string memberPath(std::string_view parent, std::string_view key);
std::string elementPath(std::string_view parent, std::size_t index);

// Why a typed read failed, at which path.
struct ReadError {
    enum class Kind { missing, wrongType, outOfRange, invalidValue };
    Kind kind = Kind::missing;
    std::string path;

    bool operator==(const ReadError&) const = default;
};

template <typename T>
using Read = std::expected<T, ReadError>;

// The member `key` of `object` (an object), or null when absent.
const Json* member(const Json& object, std::string_view key);

// The keys of `object` outside `allowed`, sorted.
std::vector<std::string> unexpectedKeys(const Json& object, std::initializer_list<std::string_view> allowed);

Read<std::string> requiredString(const Json& object, std::string_view key, std::string_view path);
Read<std::optional<std::string>> optionalString(const Json& object, std::string_view key, std::string_view path);
Read<std::int64_t> requiredInteger(const Json& object, std::string_view key, std::string_view path,
                                   std::int64_t minimum = INT64_MIN, std::int64_t maximum = INT64_MAX);
// A value that must be an integer in range.
Read<std::int64_t> integerValue(const Json& value, std::string_view path, std::int64_t minimum = INT64_MIN,
                                std::int64_t maximum = INT64_MAX);
Read<std::string> stringValue(const Json& value, std::string_view path);
// The array member (must be present), or an error.
Read<const Json*> requiredArray(const Json& object, std::string_view key, std::string_view path);
Read<std::vector<std::string>> requiredStringArray(const Json& object, std::string_view key, std::string_view path);

}  // namespace tavrin::strict_json
