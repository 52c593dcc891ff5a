#pragma once
// What the user is told when a store found its file damaged and set it
// aside: which data it was, what that means for this run, and where the
// damaged file's bytes were kept. Composed in Chinese (put into the
// interface language when shown) from the damaged file's name; a file no
// store here owns gets a plain sentence naming both paths.

#include <filesystem>
#include <string>

namespace tavrin {

std::string damagedFileNotice(const std::filesystem::path& damaged, const std::filesystem::path& keptCopy);

// A bookmark source whose sealed file in the vault no longer opens: the
// vault never writes over it, so the file itself is what is kept.
std::string damagedBookmarkSourceNotice(const std::filesystem::path& sealedFile);

}  // namespace tavrin
