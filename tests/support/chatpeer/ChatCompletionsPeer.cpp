// A loopback HTTP server that speaks chat completions the way real services
// do, for the AI client's integration tests.
//
//   tavrin_chat_peer [--tls <certificate.pem>] [--log <file>]
//
// Binds 127.0.0.1 on a free port, prints "port <n>" on stdout, and serves
// until its standard input closes. With --tls it makes a self-signed
// certificate for "localhost" and 127.0.0.1, writes it (PEM) to the given
// file and speaks HTTPS. With --log every request is appended to the file as
// one JSON line {"method", "path", "headers": {lower-case name: value},
// "body"}.
//
// The first path segment picks the reply; the rest must end with
// "/chat/completions" as a real endpoint does:
//   stream        role chunk, "你好", "，世界" (the first split inside a
//                 character and inside "data:" across writes), a usage
//                 chunk, [DONE], then bytes that must not be read
//   crlf          the same with CR LF line ends
//   plain         a non-streamed completion ("refusal": null, usage, logprobs)
//   no-done       two pieces, then the connection closes without [DONE]
//   done-only     only [DONE]
//   service-error one piece, then an error object inside the stream
//   status-<n>    status n with a JSON error body {"error": {"message": ...}}
//   html-500      status 500 with an HTML body
//   redirect-<n>  status n (301, 302, 307, 308) pointing at /stream/...
//   stall         one piece, then nothing while the connection stays open
//   pause         two pieces a moment apart ("开始", "继续"), then nothing
//                 while the connection stays open
//   cut           one piece, then half an event, then the connection drops
//   large         short pieces past 4 MiB in all
//   long-line     one data line of 65537 bytes
//   drip          a piece every 20 ms until the client goes away
//   answer        a Markdown answer in the language of the last message
//                 (Chinese when it holds any non-ASCII byte, else English),
//                 up to four characters a piece every 30 ms
//   answer-slow   the same, a piece every 150 ms
//   garbage       bytes that are no HTTP at all
// Replies to structured understanding requests (non-streamed completions):
//   intent        answers as a small model would, from the request's own user
//                 message: "测试连接" gets the probe's fixed answer, a text
//                 naming pdf a file search, a text with "折" a calculation
//                 over every number slot, anything else "unsupported"
//   intent-extra  the probe's answer with one key the protocol lacks
//   intent-length the probe's answer cut off (finish reason "length")
//   intent-ambiguous  a valid "ambiguous" answer
//   intent-reply/<hex>  the answer the test wrote, hex-encoded UTF-8 in the
//                 second path segment ("/intent-reply/7b.../v1/chat/completions")
//   bookmark      a bookmark-lookup-v1 answer that copies the request's
//                 "sourceText" as its lookup text, as the protocol asks
//   bookmark-usage-bad  the same with "total_tokens": -1
//   announce-large    "Content-Length: 2097153", then a few bytes
//   exact-cap     a 2097152-byte body that is no JSON
//   unannounced-large 2097153 bytes in chunks, no length
//   large-401     status 401 with a 3 MiB error page
// Replies to version-2 understanding requests (the message carries
// "refusal": null, as current services write it):
//   intent-v2     answers from the request's "sourceText": "复制路径" a
//                 compound task [search, open, copyPath], "合同" a file
//                 search for PDF files named 合同, "日历" an application
//                 search, "设置" a settings pane, anything else "ambiguous"
//   intent-v2-fenced  a valid envelope inside a Markdown code fence
//   intent-v2-extra   an envelope with a key the protocol lacks
//   intent-v2-unsafe  a name term with a right-to-left override
//   v2-exact-cap  a 524288-byte body that is no JSON, without a length
//   v2-over-cap   524289 bytes without a length
// A CONNECT request (the peer used as a proxy) is refused with 407.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

SSL_CTX* tlsContext = nullptr;
std::string logPath;
std::mutex logMutex;

struct Connection {
    int fd = -1;
    SSL* ssl = nullptr;

    bool write(std::string_view bytes) const {
        while (!bytes.empty()) {
            const int sent = ssl ? SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()))
                                 : static_cast<int>(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    int read(char* buffer, int size) const {
        return ssl ? SSL_read(ssl, buffer, size) : static_cast<int>(::recv(fd, buffer, static_cast<std::size_t>(size), 0));
    }
    void close() {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        ::close(fd);
    }
};

struct Request {
    std::string method;
    std::string path;
    nlohmann::json headers = nlohmann::json::object();
    std::string body;
};

std::optional<Request> readRequest(const Connection& connection) {
    std::string data;
    char buffer[16384];
    std::size_t headerEnd = std::string::npos;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const int got = connection.read(buffer, sizeof buffer);
        if (got <= 0) return std::nullopt;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    Request request;
    const std::string head = data.substr(0, headerEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = requestLine.substr(0, firstSpace);
    request.path = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    std::size_t contentLength = 0;
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
        const std::size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers[name] = value;
            if (name == "content-length") contentLength = std::stoul(value);
        }
        lineEnd = next;
    }
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < contentLength) {
        const int got = connection.read(buffer, sizeof buffer);
        if (got <= 0) return std::nullopt;
        request.body.append(buffer, static_cast<std::size_t>(got));
    }
    return request;
}

void logRequest(const Request& request) {
    if (logPath.empty()) return;
    const nlohmann::json line{{"method", request.method}, {"path", request.path}, {"headers", request.headers},
                              {"body", request.body}};
    std::lock_guard lock(logMutex);
    std::ofstream(logPath, std::ios::app) << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

std::string chunk(std::string_view bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return std::string(size) + std::string(bytes) + "\r\n";
}

std::string event(const nlohmann::json& delta, const char* eol = "\n") {
    const nlohmann::json object{{"id", "chatcmpl-peer"},
                                {"object", "chat.completion.chunk"},
                                {"created", 1760000000},
                                {"model", "peer-model"},
                                {"system_fingerprint", nullptr},
                                {"choices", {{{"index", 0}, {"delta", delta}, {"logprobs", nullptr},
                                              {"finish_reason", nullptr}}}}};
    return "data: " + object.dump() + eol + eol;
}

std::string contentEvent(std::string_view text, const char* eol = "\n") {
    return event({{"content", text}}, eol);
}

std::string usageEvent(const char* eol = "\n") {
    const nlohmann::json object{{"id", "chatcmpl-peer"}, {"object", "chat.completion.chunk"}, {"choices", nlohmann::json::array()},
                                {"usage", {{"prompt_tokens", 9}, {"completion_tokens", 4}, {"total_tokens", 13}}}};
    return "data: " + object.dump() + eol + eol;
}

bool startStream(const Connection& c, int status = 200) {
    return c.write("HTTP/1.1 " + std::to_string(status) +
                   " OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
}

bool sendChunks(const Connection& c, const std::string& body, std::size_t piece = 0) {
    if (piece == 0) return c.write(chunk(body));
    for (std::size_t at = 0; at < body.size(); at += piece) {
        if (!c.write(chunk(body.substr(at, piece)))) return false;
    }
    return true;
}

void endChunks(const Connection& c) { c.write("0\r\n\r\n"); }

void reply(const Connection& c, int status, std::string_view contentType, std::string_view body,
           std::string_view extraHeaders = "") {
    c.write("HTTP/1.1 " + std::to_string(status) + " Peer\r\nContent-Type: " + std::string(contentType) +
            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + std::string(extraHeaders) +
            "Connection: close\r\n\r\n" + std::string(body));
}

void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Waits until the client closes its side (or 30 s pass).
void awaitClose(const Connection& c) {
    pollfd descriptor{c.fd, POLLIN, 0};
    char byte;
    for (int i = 0; i < 300; ++i) {
        if (::poll(&descriptor, 1, 100) > 0 && ::recv(c.fd, &byte, 1, MSG_PEEK) <= 0) return;
    }
}

void serveStream(const Connection& c, const char* eol) {
    startStream(c);
    const std::string role = event({{"role", "assistant"}, {"content", ""}, {"refusal", nullptr}}, eol);
    const std::string first = contentEvent("你好", eol);
    // Split inside "data:" and inside the first character of "你好".
    const std::size_t inCharacter = first.find("你") + 1;
    sendChunks(c, role + first.substr(0, 3));
    pause(5);
    sendChunks(c, first.substr(3, inCharacter - 3));
    pause(5);
    sendChunks(c, first.substr(inCharacter));
    sendChunks(c, std::string(": keep-alive") + eol + eol + "event: message" + eol + contentEvent("，世界", eol) +
                      usageEvent(eol) + "data: [DONE]" + eol + eol + contentEvent("不应读到", eol));
    endChunks(c);
}

// The "answer" scenarios: the answer a model would type, a few characters at
// a time (never inside one).
void serveAnswer(const Connection& c, const std::string& requestBody, int pauseMilliseconds) {
    const auto request = nlohmann::json::parse(requestBody, nullptr, false);
    std::string question;
    if (!request.is_discarded() && request.contains("messages") && request["messages"].is_array() &&
        !request["messages"].empty() && request["messages"].back().value("content", nlohmann::json()).is_string()) {
        question = request["messages"].back()["content"].get<std::string>();
    }
    const bool chinese =
        std::any_of(question.begin(), question.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    const std::string answer =
        chinese ? "可以用 **qpdf** 合并：\n\n1. 安装：`sudo apt install qpdf`\n2. 合并：\n\n"
                  "```\nqpdf --empty --pages a.pdf b.pdf -- out.pdf\n```\n\n"
                  "详见 [qpdf 手册](https://qpdf.readthedocs.io/)。"
                : "You can merge them with **qpdf**:\n\n1. Install it: `sudo apt install qpdf`\n2. Merge:\n\n"
                  "```\nqpdf --empty --pages a.pdf b.pdf -- out.pdf\n```\n\n"
                  "See the [qpdf manual](https://qpdf.readthedocs.io/).";
    startStream(c);
    if (!sendChunks(c, event({{"role", "assistant"}, {"content", ""}, {"refusal", nullptr}}))) return;
    for (std::size_t at = 0; at < answer.size();) {
        std::size_t end = at;
        for (int characters = 0; characters < 4 && end < answer.size(); ++characters) {
            ++end;
            while (end < answer.size() && (static_cast<unsigned char>(answer[end]) & 0xC0) == 0x80) ++end;
        }
        if (!sendChunks(c, contentEvent(answer.substr(at, end - at)))) return;
        at = end;
        pause(pauseMilliseconds);
    }
    sendChunks(c, usageEvent() + "data: [DONE]\n\n");
    endChunks(c);
}

std::string completion(const std::string& content, const nlohmann::json& finish = "stop") {
    const nlohmann::json body{
        {"id", "chatcmpl-peer"}, {"object", "chat.completion"}, {"created", 1760000000}, {"model", "peer-model"},
        {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}, {"logprobs", nullptr},
                      {"finish_reason", finish}}}},
        {"usage", {{"prompt_tokens", 90}, {"completion_tokens", 20}, {"total_tokens", 110}}}};
    return body.dump();
}

const std::string probeAnswer = R"({"schemaVersion":1,"decision":"unsupported","reason":"unsupportedRequest"})";

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The answer of the "intent" scenario to one request body.
std::string understand(const std::string& requestBody) {
    const auto request = nlohmann::json::parse(requestBody, nullptr, false);
    if (request.is_discarded() || !request.contains("messages") || request["messages"].size() != 2) return probeAnswer;
    const auto user = nlohmann::json::parse(request["messages"][1].value("content", ""), nullptr, false);
    if (user.is_discarded() || !user.is_object()) return probeAnswer;
    const std::string text = user.value("sourceText", "");
    if (has(text, "测试连接")) return probeAnswer;
    if (has(text, "pdf") || has(text, "PDF")) {
        nlohmann::json file{{"nameTerms", nlohmann::json::array()}, {"objectKinds", nlohmann::json::array()},
                            {"fileExtensions", {"pdf"}}};
        if (has(text, "合同")) file["nameTerms"].push_back("合同");
        if (has(text, "下载")) file["location"] = "downloads";
        if (has(text, "最近一周")) file["modifiedDate"] = "recentSevenDays";
        return nlohmann::json{{"schemaVersion", 1}, {"decision", "fileSearch"}, {"file", file}}.dump();
    }
    if (has(text, "折") && user["calculationNumbers"].size() == 3) {
        return R"({"schemaVersion":1,"decision":"calculation","calculation":{"schemaVersion":1,"instructions":[)"
               R"({"opcode":"push","numberID":"n0"},{"opcode":"push","numberID":"n1"},{"opcode":"multiply"},)"
               R"({"opcode":"push","numberID":"n2"},{"opcode":"applyDiscount"}]}})";
    }
    return probeAnswer;
}

std::string completionV2(const std::string& content) {
    const nlohmann::json body{
        {"id", "chatcmpl-peer"}, {"object", "chat.completion"}, {"created", 1760000000}, {"model", "peer-model"},
        {"choices", {{{"index", 0},
                      {"message", {{"role", "assistant"}, {"content", content}, {"refusal", nullptr}}},
                      {"logprobs", nullptr},
                      {"finish_reason", "stop"}}}},
        {"usage", {{"prompt_tokens", 900}, {"completion_tokens", 20}, {"total_tokens", 920}}},
        {"system_fingerprint", "fp_peer"}};
    return body.dump();
}

// The answer of the "intent-v2" scenario to one request body.
std::string understandV2(const std::string& requestBody) {
    const std::string ambiguous = R"({"schemaVersion":2,"decision":"ambiguous","reason":"ambiguousIntent"})";
    const auto request = nlohmann::json::parse(requestBody, nullptr, false);
    if (request.is_discarded() || !request.contains("messages") || request["messages"].size() != 2) return ambiguous;
    const auto user = nlohmann::json::parse(request["messages"][1].value("content", ""), nullptr, false);
    if (user.is_discarded() || !user.is_object() || user.value("schemaVersion", 0) != 2) return ambiguous;
    const std::string text = user.value("sourceText", "");
    if (has(text, "复制路径")) {
        return R"({"schemaVersion":2,"decision":"compoundTask","compound":{"steps":[{"kind":"search"},{"kind":"open"},{"kind":"copyPath"}]}})";
    }
    if (has(text, "合同")) {
        return R"({"schemaVersion":2,"decision":"searchFile","file":{"nameTerms":["合同"],"objectKinds":["file"],"fileExtensions":["PDF"]}})";
    }
    if (has(text, "日历")) {
        return R"({"schemaVersion":2,"decision":"searchApplication","application":{"category":"calendar","suggestedNames":[]}})";
    }
    if (has(text, "设置")) return R"({"schemaVersion":2,"decision":"openSystemSetting","systemSetting":{"settingName":"网络"}})";
    return ambiguous;
}

void sendUnannounced(const Connection& c, std::size_t bytes) {
    c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    const std::string block(65536, 'x');
    std::size_t sent = 0;
    while (sent + block.size() <= bytes) {
        if (!sendChunks(c, block)) return;
        sent += block.size();
    }
    if (sent < bytes) sendChunks(c, std::string(bytes - sent, 'x'));
    endChunks(c);
}

void serve(Connection c) {
    auto request = readRequest(c);
    if (!request) {
        c.close();
        return;
    }
    logRequest(*request);
    if (request->method == "CONNECT") {
        reply(c, 407, "text/plain", "proxy authentication required", "Proxy-Authenticate: Basic realm=\"peer\"\r\n");
        c.close();
        return;
    }
    const std::string& path = request->path;
    const std::string scenario = path.substr(1, path.find('/', 1) - 1);
    if (scenario == "stream") {
        serveStream(c, "\n");
    } else if (scenario == "crlf") {
        serveStream(c, "\r\n");
    } else if (scenario == "plain") {
        const nlohmann::json body{
            {"id", "chatcmpl-peer"}, {"object", "chat.completion"}, {"created", 1760000000}, {"model", "peer-model"},
            {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", "你好"}, {"refusal", nullptr}}},
                          {"logprobs", nullptr}, {"finish_reason", "stop"}}}},
            {"usage", {{"prompt_tokens", 9}, {"completion_tokens", 2}, {"total_tokens", 11}}}};
        reply(c, 200, "application/json", body.dump());
    } else if (scenario == "no-done") {
        startStream(c);
        sendChunks(c, contentEvent("一") + contentEvent("二"));
        endChunks(c);
    } else if (scenario == "done-only") {
        startStream(c);
        sendChunks(c, "data: [DONE]\n\n");
        endChunks(c);
    } else if (scenario == "service-error") {
        startStream(c);
        sendChunks(c, contentEvent("部分") + "data: {\"error\":{\"message\":\"overloaded\",\"type\":\"server_error\"}}\n\n");
        endChunks(c);
    } else if (scenario.starts_with("status-")) {
        const int status = std::stoi(scenario.substr(7));
        reply(c, status, "application/json",
              R"({"error":{"message":"peer says no","type":"invalid_request_error","param":null,"code":null}})");
    } else if (scenario == "html-500") {
        reply(c, 500, "text/html", "<html><body><h1>500 Internal Server Error</h1></body></html>");
    } else if (scenario.starts_with("redirect-")) {
        reply(c, std::stoi(scenario.substr(9)), "text/plain", "moved",
              "Location: /stream/v1/chat/completions\r\n");
    } else if (scenario == "stall") {
        startStream(c);
        sendChunks(c, contentEvent("开始"));
        awaitClose(c);
    } else if (scenario == "pause") {
        startStream(c);
        sendChunks(c, contentEvent("开始"));
        pause(5);
        sendChunks(c, contentEvent("继续"));
        awaitClose(c);
    } else if (scenario == "cut") {
        startStream(c);
        const std::string next = contentEvent("后半");
        sendChunks(c, contentEvent("前半") + next.substr(0, next.size() / 2));
        pause(20);
    } else if (scenario == "large") {
        startStream(c);
        const std::string piece = contentEvent("0123456789abcdef");
        std::string block;
        while (block.size() < 65536) block += piece;
        for (std::size_t sent = 0; sent <= 4 * 1024 * 1024 + 65536; sent += block.size()) {
            if (!sendChunks(c, block)) break;
        }
        endChunks(c);
    } else if (scenario == "long-line") {
        startStream(c);
        sendChunks(c, "data: " + std::string(65531, 'x') + "\n", 8192);
        endChunks(c);
    } else if (scenario == "drip") {
        startStream(c);
        for (int i = 0; i < 1500; ++i) {
            if (!sendChunks(c, contentEvent("滴"))) break;
            pause(20);
        }
        endChunks(c);
    } else if (scenario == "answer") {
        serveAnswer(c, request->body, 30);
    } else if (scenario == "answer-slow") {
        serveAnswer(c, request->body, 150);
    } else if (scenario == "intent") {
        reply(c, 200, "application/json", completion(understand(request->body)));
    } else if (scenario == "intent-extra") {
        reply(c, 200, "application/json",
              completion(R"({"schemaVersion":1,"decision":"unsupported","reason":"unsupportedRequest","note":"hi"})"));
    } else if (scenario == "intent-length") {
        reply(c, 200, "application/json", completion(probeAnswer, "length"));
    } else if (scenario == "intent-reply") {
        const std::size_t start = path.find('/', 1) + 1;
        const std::string hex = path.substr(start, path.find('/', start) - start);
        std::string answer;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            answer.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        reply(c, 200, "application/json", completion(answer));
    } else if (scenario == "intent-ambiguous") {
        reply(c, 200, "application/json", completion(R"({"schemaVersion":1,"decision":"ambiguous","reason":"ambiguousIntent"})"));
    } else if (scenario == "bookmark" || scenario == "bookmark-usage-bad") {
        const auto body = nlohmann::json::parse(request->body, nullptr, false);
        std::string source;
        if (!body.is_discarded() && body.contains("messages") && body["messages"].size() == 2) {
            const auto user = nlohmann::json::parse(body["messages"][1].value("content", ""), nullptr, false);
            if (!user.is_discarded() && user.is_object()) source = user.value("sourceText", "");
        }
        const std::string answer =
            nlohmann::json{{"protocolVersion", "bookmark-lookup-v1"}, {"decision", "bookmarkLookup"}, {"lookupText", source}}
                .dump();
        auto envelope = nlohmann::json::parse(completion(answer));
        if (scenario == "bookmark-usage-bad") envelope["usage"]["total_tokens"] = -1;
        reply(c, 200, "application/json", envelope.dump());
    } else if (scenario == "announce-large") {
        c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2097153\r\nConnection: close\r\n\r\n{\"a\":");
        pause(20);
    } else if (scenario == "exact-cap") {
        reply(c, 200, "application/json", std::string(2097152, 'x'));
    } else if (scenario == "unannounced-large") {
        c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
        const std::string block(65536, 'x');
        for (std::size_t sent = 0; sent < 2097152; sent += block.size()) {
            if (!sendChunks(c, block)) break;
        }
        sendChunks(c, "x");
        endChunks(c);
    } else if (scenario == "large-401") {
        reply(c, 401, "text/html", std::string(3 * 1024 * 1024, 'x'));
    } else if (scenario == "intent-v2") {
        reply(c, 200, "application/json", completionV2(understandV2(request->body)));
    } else if (scenario == "intent-v2-fenced") {
        reply(c, 200, "application/json",
              completionV2("```json\n{\"schemaVersion\":2,\"decision\":\"ambiguous\",\"reason\":\"ambiguousIntent\"}\n```"));
    } else if (scenario == "intent-v2-extra") {
        reply(c, 200, "application/json",
              completionV2(R"({"schemaVersion":2,"decision":"ambiguous","reason":"ambiguousIntent","confidence":0.9})"));
    } else if (scenario == "intent-v2-unsafe") {
        reply(c, 200, "application/json",
              completionV2(R"({"schemaVersion":2,"decision":"searchFile","file":{"nameTerms":["gpj\u202Eexe"],"objectKinds":[],"fileExtensions":[]}})"));
    } else if (scenario == "v2-exact-cap") {
        sendUnannounced(c, 524288);
    } else if (scenario == "v2-over-cap") {
        sendUnannounced(c, 524289);
    } else if (scenario == "garbage") {
        c.write("SSH-2.0-not-http\r\n\r\n");
    } else {
        reply(c, 404, "application/json", R"({"error":{"message":"unknown scenario"}})");
    }
    c.close();
}

bool makeCertificate(const std::string& certificatePath) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* certificate = X509_new();
    if (!key || !certificate) return false;
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    if (!X509_sign(certificate, key, EVP_sha256())) return false;
    FILE* file = std::fopen(certificatePath.c_str(), "w");
    if (!file) return false;
    PEM_write_X509(file, certificate);
    std::fclose(file);
    tlsContext = SSL_CTX_new(TLS_server_method());
    const bool ok = SSL_CTX_use_certificate(tlsContext, certificate) == 1 && SSL_CTX_use_PrivateKey(tlsContext, key) == 1;
    X509_free(certificate);
    EVP_PKEY_free(key);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--tls" && !makeCertificate(argv[i + 1])) return 2;
        if (option == "--log") logPath = argv[i + 1];
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0) {
        return 1;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("port %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    // Ends with the test: its end closes our standard input.
    std::thread([] {
        char byte;
        while (::read(0, &byte, 1) > 0) {
        }
        std::_Exit(0);
    }).detach();
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        std::thread([fd] {
            Connection connection{fd, nullptr};
            if (tlsContext) {
                connection.ssl = SSL_new(tlsContext);
                SSL_set_fd(connection.ssl, fd);
                if (SSL_accept(connection.ssl) != 1) {
                    SSL_free(connection.ssl);
                    ::close(fd);
                    return;
                }
            }
            serve(connection);
        }).detach();
    }
}
