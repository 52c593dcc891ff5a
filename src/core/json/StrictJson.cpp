/*
 * Turns text into a JSON tree under extra rules, then reads typed values out of that tree. The
 * depth and duplicate-key rules are enforced in nlohmann's parser callback, because a finished
 * tree no longer shows a repeated key. The readers are layered: those that take a key look it up
 * through member, extend the path for errors, and leave the type check of strings and integers to
 * stringValue and integerValue. The first reader failure ends the read and is returned with its
 * path.
 */
#include "core/json/StrictJson.h"

#include <algorithm>
#include <set>

namespace tavrin::strict_json {

namespace {

// Thrown out of the parser callback to stop at once. Returning false there would only drop the
// value and parse on, losing the reason. parse catches it, so callers never see it.
struct Refused {
    ParseFailure failure;
};

}  // namespace

std::expected<Json, ParseFailure> parse(std::string_view text, std::size_t maximumDepth) {
    std::vector<std::set<std::string>> keysOfOpenObjects;
    Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            // depth counts the containers already open, so the outermost arrives with 0: a maximum
            // of 2 accepts [[1]] and refuses the third bracket of [[[1]]].
            if (static_cast<std::size_t>(depth) >= maximumDepth) throw Refused{ParseFailure::tooDeep};
            // Only objects get a key set. Arrays have no keys of their own, so the last set
            // belongs to the innermost open object, and a key may recur in sibling or nested
            // objects.
            if (event == Json::parse_event_t::object_start) keysOfOpenObjects.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            if (!keysOfOpenObjects.empty()) keysOfOpenObjects.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!keysOfOpenObjects.empty() && parsed.is_string() &&
                !keysOfOpenObjects.back().insert(parsed.get_ref<const std::string&>()).second) {
                throw Refused{ParseFailure::duplicateKey};
            }
            break;
        default: break;
        }
        return true;
    };
    try {
        Json value = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
        // With exceptions off, a syntax error gives a discarded value instead of a throw. A bare
        // scalar such as 42 parses, so it needs its own test.
        if (value.is_discarded() || !(value.is_object() || value.is_array())) {
            return std::unexpected(ParseFailure::notJson);
        }
        return value;
    } catch (const Refused& refused) {
        return std::unexpected(refused.failure);
    }
}

std::string memberPath(std::string_view parent, std::string_view key) {
    std::string path(parent);
    path += '.';
    path += key;
    return path;
}

std::string elementPath(std::string_view parent, std::size_t index) {
    return std::string(parent) + "[" + std::to_string(index) + "]";
}

// A value that is not an object counts as lacking the key, so the required readers report missing
// for it, not wrongType. The result points into object and holds only while that lives unchanged.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::vector<std::string> unexpectedKeys(const Json& object, std::initializer_list<std::string_view> allowed) {
    std::vector<std::string> keys;
    if (!object.is_object()) return keys;
    for (const auto& item : object.items()) {
        if (std::find(allowed.begin(), allowed.end(), std::string_view(item.key())) == allowed.end()) {
            keys.push_back(item.key());
        }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

Read<std::string> stringValue(const Json& value, std::string_view path) {
    if (!value.is_string()) return std::unexpected(ReadError{ReadError::Kind::wrongType, std::string(path)});
    return value.get<std::string>();
}

Read<std::string> requiredString(const Json& object, std::string_view key, std::string_view path) {
    const Json* value = member(object, key);
    if (!value) return std::unexpected(ReadError{ReadError::Kind::missing, memberPath(path, key)});
    return stringValue(*value, memberPath(path, key));
}

Read<std::optional<std::string>> optionalString(const Json& object, std::string_view key, std::string_view path) {
    const Json* value = member(object, key);
    if (!value || value->is_null()) return std::optional<std::string>();
    auto text = stringValue(*value, memberPath(path, key));
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

Read<std::int64_t> integerValue(const Json& value, std::string_view path, std::int64_t minimum,
                                std::int64_t maximum) {
    std::int64_t number = 0;
    // Tested first because is_number_integer is also true for unsigned values, and reading
    // 9223372036854775808 as int64_t would wrap to a negative number that could pass the range
    // check.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::unexpected(ReadError{ReadError::Kind::outOfRange, std::string(path)});
        }
        number = static_cast<std::int64_t>(unsignedValue);
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
    } else {
        // Integers too large for 64 bits also end here, since the parser stores them as floating
        // point; they are reported as wrongType, not outOfRange.
        return std::unexpected(ReadError{ReadError::Kind::wrongType, std::string(path)});
    }
    if (number < minimum || number > maximum) {
        return std::unexpected(ReadError{ReadError::Kind::outOfRange, std::string(path)});
    }
    return number;
}

Read<std::int64_t> requiredInteger(const Json& object, std::string_view key, std::string_view path,
                                   std::int64_t minimum, std::int64_t maximum) {
    const Json* value = member(object, key);
    if (!value) return std::unexpected(ReadError{ReadError::Kind::missing, memberPath(path, key)});
    return integerValue(*value, memberPath(path, key), minimum, maximum);
}

Read<const Json*> requiredArray(const Json& object, std::string_view key, std::string_view path) {
    const Json* value = member(object, key);
    if (!value) return std::unexpected(ReadError{ReadError::Kind::missing, memberPath(path, key)});
    if (!value->is_array()) return std::unexpected(ReadError{ReadError::Kind::wrongType, memberPath(path, key)});
    return value;
}

Read<std::vector<std::string>> requiredStringArray(const Json& object, std::string_view key, std::string_view path) {
    auto array = requiredArray(object, key, path);
    if (!array) return std::unexpected(array.error());
    std::vector<std::string> texts;
    texts.reserve((*array)->size());
    std::size_t index = 0;
    for (const Json& element : **array) {
        // The index advances with each element, so the first one gets [0]. One element that is not
        // a string fails the whole read; no partial list is returned.
        auto text = stringValue(element, elementPath(memberPath(path, key), index++));
        if (!text) return std::unexpected(text.error());
        texts.push_back(std::move(*text));
    }
    return texts;
}

}  // namespace tavrin::strict_json
