#pragma once
// A safetensors weights file, read whole into memory and checked before any
// tensor is handed out.
//
// Layout: an unsigned 64-bit little-endian length N, N bytes of a JSON
// object, then the data. Each member of the object other than
// "__metadata__" describes one tensor: {"dtype": "F32", "shape": [2, 3],
// "data_offsets": [begin, end]}, offsets relative to the start of the data.
// Nothing in the header is trusted: N must be at least 2, at most
// `largestHeader` and within the file; the header must be one JSON object
// without repeated names; each entry must have exactly those three members
// with their types; the dtype must be a known one; begin ≤ end ≤ the data's
// length; the shape's element count times the element size (computed with
// overflow checks) must equal end − begin; and no two tensors may share a
// byte. Refusals name the first offending entry.
//
// Tensors are converted to 32-bit floats on request (F32, F16 and BF16;
// other dtypes are checked for bounds but cannot be read as floats), into a
// buffer of the caller, and only for the shape the caller expects. Reads
// copy bytes with memcpy, so unaligned offsets are fine.
//
// A file is read into memory that is not zeroed first and may be backed by
// huge pages (see `platform::readLargeFile`): loading a model is mostly
// moving its bytes.
//
// An immutable value once parsed; copies share the bytes. Any thread.

#include "ai/ondevice/SafetensorsError.h"
#include "core/base/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class SafetensorsFile {
public:
    static constexpr std::size_t largestHeader = 16u * 1024u * 1024u;

    struct Tensor {
        std::string dtype;
        std::vector<std::int64_t> shape;
        std::size_t begin = 0;  // into the data, bytes
        std::size_t end = 0;

        bool operator==(const Tensor&) const = default;
    };

    // Reads at most `largestFile` bytes (a larger file is `unreadable`).
    static std::expected<SafetensorsFile, SafetensorsError> read(const std::filesystem::path& path,
                                                                 std::size_t largestFile);
    static std::expected<SafetensorsFile, SafetensorsError> parse(Bytes bytes);

    const Tensor* find(std::string_view name) const;
    const std::map<std::string, Tensor, std::less<>>& tensors() const { return tensors_; }

    // Writes the tensor `name`, which must have exactly `shape`, into `out`
    // (whose size must be the shape's element count) as floats.
    std::expected<void, SafetensorsError> copyFloats(std::string_view name, std::span<const std::int64_t> shape,
                                                     std::span<float> out) const;

private:
    SafetensorsFile() = default;
    static std::expected<SafetensorsFile, SafetensorsError> parse(std::shared_ptr<const void> owner,
                                                                  std::span<const std::uint8_t> bytes);

    std::shared_ptr<const void> owner_;  // keeps `bytes_` alive
    std::span<const std::uint8_t> bytes_;
    std::size_t dataStart_ = 0;
    std::map<std::string, Tensor, std::less<>> tensors_;
};

}  // namespace tavrin
