#pragma once
// The tiny test model (two layers, hidden size 32, random weights; written
// at build time by make_tiny_model.py) installed as an on-device package in
// a fresh temporary folder, and its reference embeddings from the NumPy
// forward pass. Test code only.

#include "ai/ondevice/OnDeviceModelExpectation.h"
#include "ai/ondevice/OnDeviceSearchModelFiles.h"
#include "ai/ondevice/WordPieceTokenizer.h"
#include "support/files/TemporaryFolder.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <vector>

namespace tavrin::testing {

// What the stores and the assistant expect of the tiny model.
OnDeviceModelExpectation tinyModelExpectation();
// The folder the build wrote the tiny model into.
std::filesystem::path tinyModelSource();

struct ReferenceCase {
    WordPieceEncoding inputs;
    std::vector<double> embedding;
};
std::vector<ReferenceCase> tinyModelReferenceCases();

class TinyModelPackage {
public:
    TinyModelPackage();

    // The folder that holds the package folder (the store's root).
    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path packageFolder() const;
    OnDeviceSearchModelFiles files() const;

    nlohmann::json manifest() const;
    void writeManifest(const nlohmann::json& manifest) const;
    // Appends `bytes` to one of the package's files.
    void append(const std::string& name, std::string_view bytes) const;

private:
    TemporaryFolder folder_;
};

}  // namespace tavrin::testing
