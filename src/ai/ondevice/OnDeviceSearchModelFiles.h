#pragma once
// The three files of an installed on-device model package.

#include <filesystem>

namespace tavrin {

struct OnDeviceSearchModelFiles {
    std::filesystem::path compiledModelURL;  // "model.mlmodelc"
    std::filesystem::path vocabularyURL;     // "vocab.txt"
    std::filesystem::path manifestURL;       // "manifest.json"

    bool operator==(const OnDeviceSearchModelFiles&) const = default;
};

}  // namespace tavrin
