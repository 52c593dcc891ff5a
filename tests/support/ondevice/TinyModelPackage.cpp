/*
 * Installs a private copy of the tiny model for a test and reads its reference data. The
 * constructor copies the four package files into a folder named by tinyModelExpectation(), and the
 * manifest and append methods change only that copy. The reference cases are read straight from
 * the source folder.
 */
#include "support/ondevice/TinyModelPackage.h"

#include <fstream>
#include <iterator>

namespace tavrin::testing {

namespace {

// A missing or malformed file makes parse throw, so a broken build output ends the test here.
nlohmann::json readJSON(const std::filesystem::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

}  // namespace

OnDeviceModelExpectation tinyModelExpectation() {
    return {"tests/tiny-bert-zh", "0123456789abcdef0123456789abcdef01234567", 64, 32};
}

std::filesystem::path tinyModelSource() { return TAVRIN_TINY_MODEL_DIR; }

std::vector<ReferenceCase> tinyModelReferenceCases() {
    const auto inputs = readJSON(tinyModelSource() / "reference-inputs.json");
    const auto embeddings = readJSON(tinyModelSource() / "reference-embeddings.json");
    std::vector<ReferenceCase> cases;
    // Inputs and embeddings are paired by position, so the second file needs at least as many
    // entries as the first.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        ReferenceCase c;
        c.inputs.inputIDs = inputs[i]["input_ids"].get<std::vector<std::int32_t>>();
        c.inputs.attentionMask = inputs[i]["attention_mask"].get<std::vector<std::int32_t>>();
        c.inputs.tokenTypeIDs = inputs[i]["token_type_ids"].get<std::vector<std::int32_t>>();
        c.embedding = embeddings[i].get<std::vector<double>>();
        cases.push_back(std::move(c));
    }
    return cases;
}

TinyModelPackage::TinyModelPackage() {
    // copy_file does not create parent folders, so this must come first.
    std::filesystem::create_directories(packageFolder());
    for (const char* name : {"config.json", "model.safetensors", "vocab.txt", "manifest.json"}) {
        std::filesystem::copy_file(tinyModelSource() / name, packageFolder() / name);
    }
}

std::filesystem::path TinyModelPackage::packageFolder() const {
    return folder_.path() / tinyModelExpectation().packageDirectoryName();
}

OnDeviceSearchModelFiles TinyModelPackage::files() const {
    const auto p = packageFolder();
    return {p / "config.json", p / "model.safetensors", p / "vocab.txt", p / "manifest.json"};
}

nlohmann::json TinyModelPackage::manifest() const { return readJSON(packageFolder() / "manifest.json"); }

void TinyModelPackage::writeManifest(const nlohmann::json& manifest) const {
    // Replaces the whole file with two-space indented JSON, so even an unchanged manifest may
    // differ in its bytes afterwards.
    std::ofstream(packageFolder() / "manifest.json", std::ios::trunc) << manifest.dump(2);
}

void TinyModelPackage::append(const std::string& name, std::string_view bytes) const {
    // The manifest is not updated to match. A name that does not exist in the package creates a
    // new file.
    std::ofstream(packageFolder() / name, std::ios::app | std::ios::binary) << bytes;
}

}  // namespace tavrin::testing
