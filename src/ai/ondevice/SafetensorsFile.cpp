/*
 * Turns the bytes of a weights file into a checked directory of tensors and copies single tensors
 * out as floats. Both public ways in, from a path and from bytes, hand an owner and a view of its
 * memory to the private `parse`, which checks the length field, the JSON, each entry and finally
 * overlaps, and returns an object only when all of them pass. `copyFloats` relies on this: it adds
 * stored offsets to the data start without testing them against the file again.
 */
#include "ai/ondevice/SafetensorsFile.h"

#include "core/files/Files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <set>

namespace tavrin {

namespace {

using Kind = SafetensorsError::Kind;

// Element sizes of the dtypes the format defines.
std::optional<std::size_t> elementSize(std::string_view dtype) {
    static constexpr std::pair<std::string_view, std::size_t> sizes[] = {
        {"F64", 8}, {"F32", 4}, {"F16", 2}, {"BF16", 2}, {"I64", 8}, {"I32", 4}, {"I16", 2}, {"I8", 1},
        {"U64", 8}, {"U32", 4}, {"U16", 2}, {"U8", 1},   {"BOOL", 1}, {"F8_E4M3", 1}, {"F8_E5M2", 1},
    };
    for (const auto& [name, size] : sizes) {
        if (name == dtype) return size;
    }
    // `readEntry` reports this as `unsupportedType`. A listed type such as I64 passes there and is
    // refused only when `copyFloats` is asked for it.
    return std::nullopt;
}

// Checks one header entry and converts it. The order decides which refusal the user sees:
// structure, dtype, dimensions, bounds, then length.
std::expected<SafetensorsFile::Tensor, SafetensorsError> readEntry(const std::string& name, const nlohmann::json& entry,
                                                                  std::size_t dataLength) {
    const auto invalid = std::unexpected(SafetensorsError::of(Kind::invalidEntry, name));
    // With exactly three members, the three look-ups below can only succeed if there is no extra
    // one.
    if (!entry.is_object() || entry.size() != 3) return invalid;
    const auto dtype = entry.find("dtype");
    const auto shape = entry.find("shape");
    const auto offsets = entry.find("data_offsets");
    if (dtype == entry.end() || shape == entry.end() || offsets == entry.end()) return invalid;
    if (!dtype->is_string() || !shape->is_array() || !offsets->is_array() || offsets->size() != 2) return invalid;
    // The parser stores integers without a minus sign as unsigned, so -1 and 1.5 both fail here
    // and the conversions below cannot wrap a negative number.
    if (!(*offsets)[0].is_number_unsigned() || !(*offsets)[1].is_number_unsigned()) return invalid;

    SafetensorsFile::Tensor tensor;
    tensor.dtype = dtype->get<std::string>();
    const auto size = elementSize(tensor.dtype);
    if (!size) return std::unexpected(SafetensorsError::of(Kind::unsupportedType, name));

    // The element count, with every product checked.
    std::uint64_t count = 1;
    bool overflow = false;
    // An empty shape skips the loop and keeps the count at 1, so a scalar F32 must span four
    // bytes.
    for (const auto& dimension : *shape) {
        if (!dimension.is_number_unsigned()) return invalid;
        const auto value = dimension.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return invalid;
        tensor.shape.push_back(static_cast<std::int64_t>(value));
        // Dividing tests the product before it is formed: with a count of 2^40, a dimension of
        // 2^24 exceeds the limit of 2^40 − 1. The result is only noted, because a later zero can
        // still make the count valid.
        if (value != 0 && count > std::numeric_limits<std::uint64_t>::max() / value) overflow = true;
        else count *= value;
    }
    // A zero dimension empties the tensor whatever the others are: [2^40, 2^40, 0] sets the flag
    // at its second dimension, yet holds nothing and needs begin equal to end.
    if (std::any_of(tensor.shape.begin(), tensor.shape.end(), [](std::int64_t d) { return d == 0; })) {
        count = 0;
        overflow = false;
    }

    const auto begin = (*offsets)[0].get<std::uint64_t>();
    const auto end = (*offsets)[1].get<std::uint64_t>();
    // Must precede the length test: once begin ≤ end holds, `end - begin` cannot wrap, and both
    // values fit `size_t` because `dataLength` does.
    if (begin > end || end > dataLength) return std::unexpected(SafetensorsError::of(Kind::outOfBounds, name));
    // Shape [2, 3] as F16 needs 6 × 2 = 12 bytes, so offsets [100, 112] pass and [100, 113] are
    // refused.
    if (overflow || count > std::numeric_limits<std::uint64_t>::max() / *size || count * *size != end - begin) {
        return std::unexpected(SafetensorsError::of(Kind::shapeMismatch, name));
    }
    tensor.begin = static_cast<std::size_t>(begin);
    tensor.end = static_cast<std::size_t>(end);
    return tensor;
}

// Widens a half-precision number to a float without rounding, by moving the sign, exponent and
// fraction bits to their new places.
float halfToFloat(std::uint16_t half) {
    const std::uint32_t sign = (half & 0x8000u) << 16;
    std::uint32_t exponent = (half >> 10) & 0x1Fu;
    std::uint32_t mantissa = half & 0x3FFu;
    std::uint32_t bits = 0;
    if (exponent == 0x1F) {
        // An all-ones exponent stays all ones, so infinity stays infinity and a NaN keeps its
        // nonzero fraction.
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        // The exponent biases, 127 and 15, differ by 112: 0x3C00 has exponent 15, becomes
        // 0x3F800000 and is still 1.0.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa != 0) {
        // Subnormal: shift until the leading one reaches the implicit bit.
        exponent = 113;
        // 0x0001 takes ten shifts, so the exponent falls from 113 to 103 and the value is 2^-24. A
        // zero mantissa must not get here, as the loop would never end.
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3FFu) << 13);
    } else {
        bits = sign;
    }
    return std::bit_cast<float>(bits);
}

}  // namespace

std::expected<SafetensorsFile, SafetensorsError> SafetensorsFile::read(const std::filesystem::path& path,
                                                                      std::size_t largestFile) {
    auto file = platform::readLargeFile(path, largestFile);
    if (!file) return std::unexpected(SafetensorsError::of(Kind::unreadable));
    // Taken while `file->data` still holds the buffer; the next line gives the ownership away.
    const std::span<const std::uint8_t> bytes(file->data.get(), file->size);
    return parse(std::move(file->data), bytes);
}

std::expected<SafetensorsFile, SafetensorsError> SafetensorsFile::parse(Bytes bytes) {
    // The bytes move into shared storage before the view is made, so the view refers to what the
    // owner keeps alive. Moving the shared pointer afterwards does not move the bytes.
    auto owner = std::make_shared<const Bytes>(std::move(bytes));
    const std::span<const std::uint8_t> view(*owner);
    return parse(std::move(owner), view);
}

std::expected<SafetensorsFile, SafetensorsError> SafetensorsFile::parse(std::shared_ptr<const void> owner,
                                                                       std::span<const std::uint8_t> bytes) {
    // Also keeps `bytes.size() - 8` below from wrapping.
    if (bytes.size() < 8) return std::unexpected(SafetensorsError::of(Kind::invalidHeaderSize));
    std::uint64_t headerLength = 0;
    // Starting at the highest byte reads little-endian on any host: a first byte of 0x10 followed
    // by seven zeros gives 16.
    for (int i = 7; i >= 0; --i) headerLength = (headerLength << 8) | bytes[static_cast<std::size_t>(i)];
    // Tested as a 64-bit number, so that the narrowing casts and the addition of 8 below cannot
    // lose anything.
    if (headerLength < 2 || headerLength > largestHeader || headerLength > bytes.size() - 8) {
        return std::unexpected(SafetensorsError::of(Kind::invalidHeaderSize));
    }
    const auto* begin = reinterpret_cast<const char*>(bytes.data()) + 8;
    const std::string_view header(begin, static_cast<std::size_t>(headerLength));

    // Names at the top level must not repeat: the last one would silently win.
    std::set<std::string, std::less<>> seen;
    bool repeated = false;
    // Depth 1 means the keys of the outer object. Keys such as "dtype" arrive at depth 2 and recur
    // in each entry, so they must not be counted.
    nlohmann::json::parser_callback_t noteNames = [&](int depth, nlohmann::json::parse_event_t event,
                                                      nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed.is_string()) {
            if (!seen.insert(parsed.get<std::string>()).second) repeated = true;
        }
        // Returning false would drop the key's value from the result.
        return true;
    };
    // The last argument turns exceptions off; malformed JSON comes back as a discarded value
    // instead.
    const auto json = nlohmann::json::parse(header.begin(), header.end(), noteNames, false);
    if (json.is_discarded() || !json.is_object() || repeated) {
        return std::unexpected(SafetensorsError::of(Kind::invalidHeader));
    }

    SafetensorsFile file;
    file.dataStart_ = 8 + static_cast<std::size_t>(headerLength);
    const std::size_t dataLength = bytes.size() - file.dataStart_;
    for (const auto& [name, entry] : json.items()) {
        if (name == "__metadata__") {
            if (!entry.is_object()) return std::unexpected(SafetensorsError::of(Kind::invalidHeader));
            continue;
        }
        auto tensor = readEntry(name, entry, dataLength);
        if (!tensor) return std::unexpected(tensor.error());
        file.tensors_.emplace(name, std::move(*tensor));
    }

    // No byte belongs to two tensors (empty tensors own no bytes).
    std::vector<std::pair<const std::string*, const Tensor*>> byStart;
    // The pointers collected here stay valid because the map is not changed again in this
    // function. An empty tensor at [4, 4] would otherwise be refused for lying inside [0, 8].
    for (const auto& [name, tensor] : file.tensors_) {
        if (tensor.end > tensor.begin) byStart.emplace_back(&name, &tensor);
    }
    std::sort(byStart.begin(), byStart.end(), [](const auto& a, const auto& b) { return a.second->begin < b.second->begin; });
    // After sorting, neighbours are enough: if each range ends by the start of the next, it also
    // ends before all later ones. [0, 8] and [8, 12] pass; [0, 8] and [4, 6] do not.
    for (std::size_t i = 1; i < byStart.size(); ++i) {
        if (byStart[i].second->begin < byStart[i - 1].second->end) {
            return std::unexpected(SafetensorsError::of(Kind::overlap, *byStart[i].first));
        }
    }
    file.owner_ = std::move(owner);
    file.bytes_ = bytes;
    return file;
}

const SafetensorsFile::Tensor* SafetensorsFile::find(std::string_view name) const {
    const auto found = tensors_.find(name);
    return found == tensors_.end() ? nullptr : &found->second;
}

// Each refusal returns before the first write, so `out` is untouched when an error comes back.
std::expected<void, SafetensorsError> SafetensorsFile::copyFloats(std::string_view name,
                                                                 std::span<const std::int64_t> shape,
                                                                 std::span<float> out) const {
    const Tensor* tensor = find(name);
    if (!tensor) return std::unexpected(SafetensorsError::of(Kind::missingTensor, name));
    // The four-iterator form compares lengths too. Shape [6] does not match [2, 3], though both
    // have six elements.
    if (!std::equal(tensor->shape.begin(), tensor->shape.end(), shape.begin(), shape.end())) {
        return std::unexpected(SafetensorsError::of(Kind::unexpectedShape, name));
    }
    const std::size_t size = elementSize(tensor->dtype).value_or(0);
    const std::size_t count = size == 0 ? 0 : (tensor->end - tensor->begin) / size;
    if (count != out.size()) return std::unexpected(SafetensorsError::of(Kind::unexpectedShape, name));
    const std::uint8_t* data = bytes_.data() + dataStart_ + tensor->begin;
    if (tensor->dtype == "F32") {
        std::memcpy(out.data(), data, count * 4);
        if constexpr (std::endian::native == std::endian::big) {
            for (auto& value : out) value = std::bit_cast<float>(std::byteswap(std::bit_cast<std::uint32_t>(value)));
        }
    } else if (tensor->dtype == "F16" || tensor->dtype == "BF16") {
        const bool brain = tensor->dtype == "BF16";
        for (std::size_t i = 0; i < count; ++i) {
            // Joined low byte first, so the host's byte order does not matter: bytes 00 3C give
            // 0x3C00.
            const auto bits = static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
            // BF16 is the upper half of a 32-bit float, so a shift converts it: 0x3F80 becomes
            // 0x3F800000, which is 1.0.
            out[i] = brain ? std::bit_cast<float>(static_cast<std::uint32_t>(bits) << 16) : halfToFloat(bits);
        }
    } else {
        return std::unexpected(SafetensorsError::of(Kind::unsupportedType, name));
    }
    return {};
}

}  // namespace tavrin
