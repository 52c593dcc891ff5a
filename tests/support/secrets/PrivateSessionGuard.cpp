// Linked into every test program that reaches the desktop keyring (or runs
// the application, which does): started outside scripts/with-peers.sh, by
// hand on a desktop, such a program would work on the user's own keyring,
// display and data. Before any test runs it starts itself again inside that
// script instead, with a private session bus and keyring, a virtual display
// and private folders. Listing the tests needs none of them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

__attribute__((constructor)) void runTestsInsideAPrivateSession() {
    if (std::getenv("LOMANTIS_PEERS_SCRATCH")) return;
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string line(std::istreambuf_iterator<char>(file), {});
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < line.size();) {
        const std::size_t end = line.find('\0', start);
        arguments.push_back(line.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    for (const auto& argument : arguments) {
        if (argument.starts_with("--gtest_list_tests")) return;
    }
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= self.size()) {
        std::fputs("this test program must run under scripts/with-peers.sh\n", stderr);
        std::_Exit(1);
    }
    self.resize(static_cast<std::size_t>(length));
    std::vector<std::string> command{"bash", LOMANTIS_PEERS_SCRIPT, self};
    for (std::size_t i = 1; i < arguments.size(); ++i) command.push_back(arguments[i]);
    std::vector<char*> argv;
    for (auto& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    std::fprintf(stderr, "not inside scripts/with-peers.sh: starting again inside it, away from your own keyring\n");
    ::execvp("bash", argv.data());
    std::perror("could not start scripts/with-peers.sh");
    std::_Exit(1);
}

}  // namespace
