#pragma once
// Starts the loopback chat-completions peer (ChatCompletionsPeer.cpp) as a
// child process for one test and stops it when destroyed.
//
//   ChatPeerProcess peer;                    // plain HTTP
//   ChatPeerProcess tls(ChatPeerProcess::Tls::on);
//   peer.url("stream")  -> "http://127.0.0.1:<port>/stream/v1/chat/completions"
//
// `requests()` reads the peer's log: one JSON object per request received.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tavrin::testing {

class ChatPeerProcess {
public:
    enum class Tls { off, on };

    explicit ChatPeerProcess(Tls tls = Tls::off);
    ~ChatPeerProcess();
    ChatPeerProcess(const ChatPeerProcess&) = delete;
    ChatPeerProcess& operator=(const ChatPeerProcess&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view scenario) const;
    // The peer's self-signed certificate (TLS only).
    const std::filesystem::path& certificate() const { return certificate_; }
    std::vector<nlohmann::json> requests() const;

private:
    std::filesystem::path folder_;
    std::filesystem::path certificate_;
    std::filesystem::path log_;
    bool tls_ = false;
    pid_t child_ = -1;
    int input_ = -1;
    int port_ = 0;
};

}  // namespace tavrin::testing
