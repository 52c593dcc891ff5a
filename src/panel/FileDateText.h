#pragma once
// A file's date and time as the details card and the preview write it: in
// the interface language ("2025年2月16日 13:23:41", "Feb 16, 2025, 1:23:41 PM"),
// in the desktop's time zone. Any thread.

#include <QString>

#include <chrono>
#include <string_view>

namespace tavrin {

// `language` is the interface language's tag ("zh-Hans", "en").
QString fileDateText(std::chrono::system_clock::time_point date, std::string_view language);

}  // namespace tavrin
