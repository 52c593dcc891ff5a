#pragma once
// A content search over a fixed list of file names, for the palette's test
// host: a name containing the query (ASCII case folded) is a hit. Answers
// as the real search does, once, later, on the main executor; a newer
// search or cancel() voids the older answer. At most `limit` hits.

#include "core/async/Executor.h"
#include "sources/files/SpotlightContentSearchProvider.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::testing {

class NameIndexContentSearch final : public SpotlightContentSearchProvider {
public:
    NameIndexContentSearch(std::vector<std::string> names, Executor& mainExecutor, std::size_t limit = 200)
        : names_(std::move(names)), main_(mainExecutor), limit_(limit) {
        folded_.reserve(names_.size());
        for (const auto& name : names_) folded_.push_back(fold(name));
    }

    void search(std::string_view text, const std::vector<Url>&, const std::vector<std::string>&,
                Completion completion) override {
        const std::uint64_t ticket = ++ticket_;
        std::vector<ContentIndexedItem> hits = find(fold(std::string(text)));
        main_.post([this, alive = std::weak_ptr<int>(alive_), ticket, hits = std::move(hits),
                    completion = std::move(completion)]() mutable {
            if (alive.expired() || ticket != ticket_) return;
            completion(std::move(hits));
        });
    }
    void cancel() override { ++ticket_; }

private:
    static std::string fold(std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }

    std::vector<ContentIndexedItem> find(const std::string& needle) const {
        std::vector<ContentIndexedItem> hits;
        for (std::size_t i = 0; i < names_.size() && hits.size() < limit_; ++i) {
            if (folded_[i].find(needle) == std::string::npos) continue;
            const std::string path = "/home/user/Documents/" + names_[i];
            hits.push_back({"file:" + path, names_[i], Url::fromFilePath(path), "~/Documents"});
        }
        return hits;
    }

    std::vector<std::string> names_;
    std::vector<std::string> folded_;
    Executor& main_;
    std::size_t limit_;
    std::uint64_t ticket_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavrin::testing
