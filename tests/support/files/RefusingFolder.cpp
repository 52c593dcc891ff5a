/*
 * Swaps a folder for a plain file and back by renaming, with refusing_ making repeated calls
 * harmless.
 */
#include "support/files/RefusingFolder.h"

#include <fstream>
#include <stdexcept>

namespace tavrin::testing {
namespace fs = std::filesystem;

RefusingFolder::RefusingFolder(fs::path folder) : folder_(std::move(folder)) {
    away_ = folder_;
    // Appends to the name itself, so "data" moves to its sibling "data.refusing-away".
    away_ += ".refusing-away";
}

RefusingFolder::~RefusingFolder() {
    try {
        allow();
    } catch (...) {
    }
}

void RefusingFolder::refuse() {
    if (refusing_) return;
    existed_ = fs::exists(folder_);
    if (existed_) fs::rename(folder_, away_);
    std::ofstream(folder_) << "refusing writes";
    if (!fs::is_regular_file(folder_)) throw std::runtime_error("cannot stand a file at " + folder_.string());
    refusing_ = true;
}

void RefusingFolder::allow() {
    if (!refusing_) return;
    // The file must go first, since a folder cannot be renamed onto it.
    fs::remove(folder_);
    if (existed_) fs::rename(away_, folder_);
    refusing_ = false;
}

}  // namespace tavrin::testing
