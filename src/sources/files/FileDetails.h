#pragma once
// What a file's details sheet shows. Equal when all eight fields are equal.

#include "core/url/Url.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tavrin {

struct FileDetails {
    Url url;
    std::string name;
    std::string typeDescription;
    std::optional<std::int64_t> byteSize;
    std::optional<std::chrono::system_clock::time_point> creationDate;
    std::optional<std::chrono::system_clock::time_point> modificationDate;
    std::string matchReason;
    bool isDirectory = false;

    bool operator==(const FileDetails&) const = default;
};

}  // namespace tavrin
