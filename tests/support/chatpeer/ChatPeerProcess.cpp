/*
 * Runs the peer program as a child and talks to it through two pipes and a log file. The
 * constructor makes a scratch folder, spawns the child and blocks until it reports its port on
 * standard output. The write end of the child's standard input then stays open for the object's
 * lifetime. The destructor closes that end, waits for the child and deletes the folder with the
 * log in it.
 */
#include "support/chatpeer/ChatPeerProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace tavrin::testing {

ChatPeerProcess::ChatPeerProcess(Tls tls) : tls_(tls == Tls::on) {
    char pattern[] = "/tmp/tavrin-chat-peer.XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("no scratch folder for the chat peer");
    folder_ = pattern;
    certificate_ = folder_ / "peer.pem";
    log_ = folder_ / "requests.jsonl";

    int toChild[2];
    int fromChild[2];
    // Close-on-exec: a program the test starts later must not hold the
    // peer's input open, or the peer never sees it close.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipes for the chat peer");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy, so descriptors 0 and 1 survive the exec while the
    // originals do not.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> arguments{TAVRIN_CHAT_PEER, "--log", log_.string()};
    if (tls_) {
        arguments.push_back("--tls");
        arguments.push_back(certificate_.string());
    }
    std::vector<char*> argv;
    // The pointers reach into the strings, so the argument list must be complete before this loop
    // and stay unchanged until the spawn.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&child_, TAVRIN_CHAT_PEER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    if (spawned != 0) throw std::runtime_error("the chat peer did not start");
    // End of file ends the loop too, which needs our copy of the write end closed as above: a peer
    // that exits early leaves a line that fails the prefix check.
    std::string line;
    char byte;
    while (::read(fromChild[0], &byte, 1) == 1 && byte != '\n') line += byte;
    ::close(fromChild[0]);
    if (!line.starts_with("port ")) throw std::runtime_error("the chat peer did not report its port");
    // "port 40123" gives 40123, the five skipped characters being the word and its space.
    port_ = std::atoi(line.c_str() + 5);
}

ChatPeerProcess::~ChatPeerProcess() {
    // Must come before the wait, which blocks until the peer exits; the closed input is its cue to
    // do so.
    if (input_ >= 0) ::close(input_);
    if (child_ > 0) {
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string ChatPeerProcess::url(std::string_view scenario) const {
    return std::string(tls_ ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_) + "/" +
           std::string(scenario) + "/v1/chat/completions";
}

std::vector<nlohmann::json> ChatPeerProcess::requests() const {
    std::vector<nlohmann::json> lines;
    std::ifstream file(log_);
    // Every call reads the log from its start; a missing log gives an empty list, and a line that
    // is not JSON makes parse throw.
    for (std::string line; std::getline(file, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

}  // namespace tavrin::testing
