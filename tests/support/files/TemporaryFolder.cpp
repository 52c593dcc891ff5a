/*
 * Creates a uniquely named folder and, on destruction, restores owner access throughout before
 * deleting it, ignoring errors because a destructor must not throw.
 */
#include "support/files/TemporaryFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tavrin::testing {

TemporaryFolder::TemporaryFolder() {
    // mkdtemp overwrites the X characters in place, so this string ends up holding the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "lomantis-test.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Tests may have closed folders to provoke failures; open them again so
    // everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so without the second test a link could change permissions
        // outside this folder. Access is added before the iterator advances into the folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tavrin::testing
