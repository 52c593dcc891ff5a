#pragma once
// A file's date and time, and its size, as the details card and the
// preview write them: in the interface language ("2025年2月16日 13:23:41",
// "Feb 16, 2025, 1:23:41 PM"; "23 字节", "23 bytes"), dates in the desktop's
// time zone. Any thread.

#include <QString>

#include <chrono>
#include <cstdint>
#include <string_view>

namespace tavrin {

// `language` is the interface language's tag ("zh-Hans", "en").
QString fileDateText(std::chrono::system_clock::time_point date, std::string_view language);
// Decimal units ("1.2 MB"), one decimal.
QString fileSizeText(std::int64_t bytes, std::string_view language);

}  // namespace tavrin
