/*
 * Keeps the snippets in an observable list and mirrors it to one JSON file. Loading puts entries
 * through decoded, which judges their form, and then cleaned, which applies the limits. Edits go
 * through validatedSnippet instead; both ways share nameSet, so loaded and edited snippets get
 * their names by the same rules. update changes the list and then calls save. A refusal flag set
 * while loading blocks later writes, and statusMessage reports how loading and saving went.
 */
#include "sources/commands/SnippetStore.h"

#include "core/query/AliasKey.h"
#include "core/query/HalfwidthNormalized.h"
#include "core/text/Graphemes.h"
#include "core/text/NaturalOrder.h"
#include "core/text/WhitespaceTrimming.h"
#include "core/files/DataFolders.h"
#include "core/files/Files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr std::string_view unreadableMessage = "文本片段读取失败，原文件已保留，没有覆盖。";
constexpr std::string_view undecodableMessage = "文本片段读取失败，已把原文件备份为 .broken，没有覆盖。";
constexpr std::string_view refusedMessage = "文本片段读取失败，已保留原文件，没有覆盖。";
constexpr std::string_view saveFailedMessage = "文本片段保存失败，请稍后重试。";

// Dates are stored as seconds since 2001-01-01 00:00:00 UTC.
constexpr std::chrono::seconds referenceDateOffset{978307200};

// The moment 978307201 s after the Unix epoch is stored as 1.0; dates before the reference come
// out negative.
double encodedDate(SnippetStore::TimePoint date) {
    return std::chrono::duration<double>(date.time_since_epoch() - referenceDateOffset).count();
}

std::optional<SnippetStore::TimePoint> decodedDate(const nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    const double seconds = value.get<double>();
    // About ±290 years around the reference date: what a time point holds.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e9) return std::nullopt;
    const auto offset = std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds));
    return SnippetStore::TimePoint(referenceDateOffset + offset);
}

std::string_view trimmed(std::string_view text) { return trimmingWhitespaceAndNewlines(text); }

// The alias steps shared by validation and loading: unique keys in order,
// width-normalised, without the title's key, then the title itself. Nothing
// when the set ends with more names than allowed.
std::optional<std::set<std::string>> nameSet(const std::vector<std::string_view>& pieces, std::string_view title) {
    const std::string titleKey = SnippetStore::normalizedNameKey(title);
    std::set<std::string> seen;
    std::set<std::string> names;
    for (std::string_view piece : pieces) {
        std::string key = SnippetStore::normalizedNameKey(piece);
        // The first spelling of a key wins, and a piece with an empty key is dropped. With the
        // title "Mail", the pieces "Post", "post" and "mail" give the names "Post" and "Mail".
        if (key.empty() || !seen.insert(key).second) continue;
        if (key == titleKey) continue;
        names.insert(halfwidthNormalized(piece));
    }
    names.insert(std::string(title));
    // Counted after duplicates are gone and with the title in, so 19 distinct aliases besides the
    // title are the most.
    if (names.size() > SnippetStore::maximumNameCount) return std::nullopt;
    return names;
}

std::set<std::string> nameKeys(const std::set<std::string>& names) {
    std::set<std::string> keys;
    for (const auto& name : names) {
        // A name without a key is left out; otherwise two such names would count as a collision.
        if (auto key = SnippetStore::normalizedNameKey(name); !key.empty()) keys.insert(std::move(key));
    }
    return keys;
}

void sortByTitle(std::vector<LocalSnippet>& list) {
    // A stable sort keeps snippets with equal titles in their earlier order, so repeated saves do
    // not shuffle them.
    std::stable_sort(list.begin(), list.end(), [order = NaturalOrder()](const LocalSnippet& a, const LocalSnippet& b) {
        return order(a.title, b.title);
    });
}

nlohmann::json encoded(const LocalSnippet& snippet) {
    nlohmann::json aliases = nlohmann::json::array();
    for (const auto& alias : snippet.aliases) aliases.push_back(alias);
    return nlohmann::json{{"id", snippet.id.toString()},           {"title", snippet.title},
                          {"aliases", std::move(aliases)},         {"body", snippet.body},
                          {"createdAt", encodedDate(snippet.createdAt)}, {"updatedAt", encodedDate(snippet.updatedAt)}};
}

// One entry exactly as stored; nothing when a member is missing or of the
// wrong type.
std::optional<LocalSnippet> decoded(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    // Must come before the lookups below: operator[] on a const json object has undefined
    // behaviour for a missing key.
    for (const char* key : {"id", "title", "aliases", "body", "createdAt", "updatedAt"}) {
        if (!object.contains(key)) return std::nullopt;
    }
    const auto& id = object["id"];
    const auto& title = object["title"];
    const auto& aliases = object["aliases"];
    const auto& body = object["body"];
    if (!id.is_string() || !title.is_string() || !aliases.is_array() || !body.is_string()) return std::nullopt;
    auto uuid = Uuid::fromString(id.get<std::string>());
    auto createdAt = decodedDate(object["createdAt"]);
    auto updatedAt = decodedDate(object["updatedAt"]);
    if (!uuid || !createdAt || !updatedAt) return std::nullopt;
    LocalSnippet snippet{.id = *uuid,
                         .title = title.get<std::string>(),
                         .aliases = {},
                         .body = body.get<std::string>(),
                         .createdAt = *createdAt,
                         .updatedAt = *updatedAt};
    for (const auto& alias : aliases) {
        // One alias of the wrong type rejects the entry, and load then treats the whole file as
        // undecodable.
        if (!alias.is_string()) return std::nullopt;
        snippet.aliases.insert(alias.get<std::string>());
    }
    return snippet;
}

// A decoded entry checked against the limits and rebuilt as validation
// would build it; nothing when it breaks one.
std::optional<LocalSnippet> cleaned(const LocalSnippet& stored) {
    const std::string_view title = trimmed(stored.title);
    const std::string_view body = trimmed(stored.body);
    if (title.empty() || graphemeCount(title) > SnippetStore::maximumTitleLength) return std::nullopt;
    if (body.empty() || graphemeCount(body) > SnippetStore::maximumBodyLength) return std::nullopt;
    std::vector<std::string_view> pieces;
    for (const auto& alias : stored.aliases) {
        const std::string_view piece = trimmed(alias);
        if (piece.empty()) continue;
        if (graphemeCount(piece) > SnippetStore::maximumAliasLength) return std::nullopt;
        pieces.push_back(piece);
    }
    // Counts the pieces before nameSet merges those with equal keys, so 21 non-blank aliases drop
    // the entry even when two share a key. validatedSnippet has no such early count.
    if (pieces.size() > SnippetStore::maximumNameCount) return std::nullopt;
    auto names = nameSet(pieces, title);
    if (!names) return std::nullopt;
    LocalSnippet snippet = stored;
    snippet.title = std::string(title);
    snippet.body = std::string(body);
    snippet.aliases = std::move(*names);
    return snippet;
}

}  // namespace

std::filesystem::path SnippetStore::defaultDirectory(const platform::DataFolders& folders) {
    return folders.tavrinSupport();
}

SnippetStore::SnippetStore(std::filesystem::path directory, Now now)
    : fileURL_(std::move(directory) / fileName), now_(now ? std::move(now) : [] { return std::chrono::system_clock::now(); }) {
    load();
}

std::optional<LocalSnippet> SnippetStore::snippet(const Uuid& id) const {
    const auto& list = snippets.get();
    const auto found = std::find_if(list.begin(), list.end(), [&](const LocalSnippet& s) { return s.id == id; });
    if (found == list.end()) return std::nullopt;
    return *found;
}

// Looks at this one snippet and no other: name collisions are left to the caller, and update
// checks them itself.
std::expected<LocalSnippet, SnippetStoreError> SnippetStore::validatedSnippet(const Uuid& id, TimePoint createdAt,
                                                                              std::string_view title,
                                                                              std::string_view aliasText,
                                                                              std::string_view body) const {
    const std::string_view trimmedTitle = trimmed(title);
    const std::string_view trimmedBody = trimmed(body);
    if (trimmedTitle.empty()) return std::unexpected(SnippetStoreError::missingTitle);
    if (graphemeCount(trimmedTitle) > maximumTitleLength) return std::unexpected(SnippetStoreError::titleTooLong);
    if (trimmedBody.empty()) return std::unexpected(SnippetStoreError::missingBody);
    if (graphemeCount(trimmedBody) > maximumBodyLength) return std::unexpected(SnippetStoreError::bodyTooLong);
    // pieces holds views into these strings, so split has to live until nameSet has copied them.
    const auto split = splitAliases(aliasText);
    std::vector<std::string_view> pieces;
    for (const auto& piece : split) {
        const std::string_view text = trimmed(piece);
        if (text.empty()) continue;
        if (graphemeCount(text) > maximumAliasLength) return std::unexpected(SnippetStoreError::aliasTooLong);
        pieces.push_back(text);
    }
    auto names = nameSet(pieces, trimmedTitle);
    if (!names) return std::unexpected(SnippetStoreError::tooManyAliases);
    return LocalSnippet{.id = id,
                        .title = std::string(trimmedTitle),
                        .aliases = std::move(*names),
                        .body = std::string(trimmedBody),
                        .createdAt = createdAt,
                        .updatedAt = now_()};
}

// Compares against every stored snippet, so the names of one already in the list collide with
// themselves. update therefore builds its own set without the edited snippet.
bool SnippetStore::hasNameCollision(const std::set<std::string>& aliases) const {
    std::set<std::string> stored;
    for (const auto& snippet : snippets.get()) stored.merge(nameKeys(snippet.aliases));
    const auto candidate = nameKeys(aliases);
    return std::any_of(candidate.begin(), candidate.end(), [&](const std::string& key) { return stored.contains(key); });
}

std::expected<void, SnippetStoreError> SnippetStore::update(const Uuid& id, std::string_view title,
                                                            std::string_view aliasText, std::string_view body) {
    const auto& list = snippets.get();
    const auto found = std::find_if(list.begin(), list.end(), [&](const LocalSnippet& s) { return s.id == id; });
    if (found == list.end()) return std::unexpected(SnippetStoreError::notFound);
    // An index rather than an iterator, for use on the vector that mutate hands over. It holds
    // only until save, which sorts and may move the snippet.
    const auto index = static_cast<std::size_t>(found - list.begin());
    auto candidate = validatedSnippet(id, found->createdAt, title, aliasText, body);
    if (!candidate) return std::unexpected(candidate.error());
    std::set<std::string> others;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != index) others.merge(nameKeys(list[i].aliases));
    }
    // The last check before mutate; a refused edit leaves both the list and the file as they were.
    for (const auto& key : nameKeys(candidate->aliases)) {
        if (others.contains(key)) return std::unexpected(SnippetStoreError::duplicateAlias);
    }
    candidate->updatedAt = now_();
    snippets.mutate([&](std::vector<LocalSnippet>& all) { all[index] = std::move(*candidate); });
    // A write that fails or is refused does not make update fail: the edit stays in memory and
    // statusMessage tells the outcome.
    save();
    return {};
}

void SnippetStore::save() {
    // Returns before the sort as well, so the list keeps its current order and the kept file is
    // not touched.
    if (refusedToReplaceUnreadableFile_) {
        statusMessage.set(std::string(refusedMessage));
        return;
    }
    snippets.mutate(sortByTitle);
    nlohmann::json array = nlohmann::json::array();
    for (const auto& snippet : snippets.get()) array.push_back(encoded(snippet));
    // Text that is not valid UTF-8 gets replacement characters; the default handler would throw
    // here.
    const std::string text = array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // A write the disk refuses stays pending until the disk takes it.
    if (!platform::writeFileAtomicallyOrLater(fileURL_, bytes, 0600)) {
        statusMessage.set(std::string(saveFailedMessage));
        return;
    }
    // Also clears a message left by load, for example the one about a file that was set aside.
    statusMessage.set(std::nullopt);
}

std::vector<std::string> SnippetStore::splitAliases(std::string_view text) {
    static constexpr std::string_view separators[] = {",", "，", "、", ";", "；", "\n", "\v", "\f", "\r",
                                                      "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t width = 0;
        for (std::string_view separator : separators) {
            if (text.substr(i).starts_with(separator)) {
                width = separator.size();
                break;
            }
        }
        if (width == 0) {
            // One byte at a time is enough: in valid UTF-8 a separator cannot match inside another
            // character.
            ++i;
            continue;
        }
        // Two separators in a row leave i equal to start and add nothing. For "a,,b" the first
        // comma yields "a" and moves start to 2, the second just moves it to 3, and the tail after
        // the loop yields "b".
        if (i > start) pieces.emplace_back(text.substr(start, i - start));
        i += width;
        start = i;
    }
    if (start < text.size()) pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string SnippetStore::normalizedNameKey(std::string_view name) { return aliasKey(name); }

void SnippetStore::load() {
    auto bytes = platform::readFile(fileURL_, maximumFileSize);
    if (!bytes) {
        // A missing file is no problem to report and sets no refusal, so the first save may create
        // it.
        if (bytes.error() == platform::FileError::notFound) return;
        refusedToReplaceUnreadableFile_ = true;
        statusMessage.set(std::string(unreadableMessage));
        return;
    }
    // With exceptions off, a syntax error gives a discarded value, which is not an array; an empty
    // file therefore ends up with the undecodable ones.
    const auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    std::vector<LocalSnippet> stored;
    bool decodes = json.is_array();
    if (decodes) {
        for (const auto& entry : json) {
            auto snippet = decoded(entry);
            if (!snippet) {
                // A single bad entry condemns the file. Entries decoded before it are discarded
                // too, and snippets keeps its empty starting value.
                decodes = false;
                break;
            }
            stored.push_back(std::move(*snippet));
        }
    }
    if (!decodes) {
        // A numbered copy beside any earlier one, which a second damage
        // must not destroy; once it is made the store starts a new file.
        // Without it the file is never written over.
        refusedToReplaceUnreadableFile_ = !platform::setAsideDamagedFile(fileURL_, ".broken", 0600);
        statusMessage.set(std::string(undecodableMessage));
        return;
    }
    std::vector<LocalSnippet> kept;
    std::set<std::string> taken;
    for (const auto& entry : stored) {
        auto snippet = cleaned(entry);
        if (!snippet) continue;
        auto keys = nameKeys(snippet->aliases);
        // Tested before the merge, since a dropped entry must not reserve its other names. If the
        // first entry holds "x", the second "x" and "y", and the third "y", the second is dropped
        // and the third is kept.
        if (std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return taken.contains(key); })) {
            continue;
        }
        taken.merge(keys);
        kept.push_back(std::move(*snippet));
    }
    sortByTitle(kept);
    // Cuts after sorting, so the excess comes off the end of the title order, not of the file: 503
    // entries lose the last three titles.
    if (kept.size() > maximumSnippetCount) kept.resize(maximumSnippetCount);
    // Nothing is written here. Dropped entries stay in the file until the next successful save
    // replaces it with this list.
    snippets.set(std::move(kept));
}

}  // namespace tavrin
