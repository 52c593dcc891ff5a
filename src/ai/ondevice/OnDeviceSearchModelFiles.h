#pragma once
// The files of an installed on-device model package, in its folder.

#include <filesystem>

namespace tavrin {

struct OnDeviceSearchModelFiles {
    std::filesystem::path configurationURL;  // "config.json": the encoder's shape
    std::filesystem::path weightsURL;        // "model.safetensors"
    std::filesystem::path vocabularyURL;     // "vocab.txt"
    std::filesystem::path manifestURL;       // "manifest.json"

    bool operator==(const OnDeviceSearchModelFiles&) const = default;
};

}  // namespace tavrin
