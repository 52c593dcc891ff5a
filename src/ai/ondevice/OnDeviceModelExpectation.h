#pragma once
// What the program expects of an installed on-device model package: the
// publisher's model identifier, the revision this build was checked with
// (its first eight hexadecimal digits name the package folder), the token
// budget and the embedding size. A plain value; any thread.

#include <cstdint>
#include <string>

namespace tavrin {

struct OnDeviceModelExpectation {
    std::string modelId;
    std::string revision;  // 40 lower-case hexadecimal digits
    std::int64_t maxLength = 64;
    std::int64_t embeddingDimension = 512;

    // gte-small-zh, the Chinese sentence-embedding model the assistant is
    // tuned for (mean pooling, 512 values).
    static OnDeviceModelExpectation gteSmallZh() {
        return {"thenlper/gte-small-zh", "8a1c8a6c1ff8a5e4cf1a0bd3b1c2d0e3f4a5b6c7", 64, 512};
    }
    // "gte-small-zh-" and the revision's first eight digits.
    std::string packageDirectoryName() const { return "gte-small-zh-" + revision.substr(0, 8); }

    bool operator==(const OnDeviceModelExpectation&) const = default;
};

}  // namespace tavrin
