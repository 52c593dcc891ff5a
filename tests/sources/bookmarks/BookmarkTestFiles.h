#pragma once
// Helpers for the bookmark tests: the real browser files and small writes.

#include "core/base/Bytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace tavrin::testing {

inline std::filesystem::path bookmarkFixture(std::string_view name) {
    return std::filesystem::path(TAVRIN_FIXTURE_DIR) / "bookmarks" / name;
}

inline Bytes readFixture(std::string_view name) {
    std::ifstream in(bookmarkFixture(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tavrin::testing
