/*
 * Answers file queries from the desktop's Tracker index over D-Bus, with the Tracker library
 * loaded at run time. `connect` loads the library, opens the connection, sends a test query and
 * reads which folders are indexed. `run` then makes one or two passes, each of which prepares a
 * statement, binds its values and hands the rows to the caller in batches. The passes share a set
 * of seen paths, which removes duplicates and also counts towards the limit. Calls into the
 * library go through the table of function pointers, so `loadedTracker` must have succeeded before
 * anything else here is used.
 */
#include "platform/linux/tracker/TrackerFileMetadataIndex.h"

#include "platform/linux/dl/LoadedLibrary.h"
#include "platform/linux/tracker/TrackerQueryText.h"

#include <libtracker-sparql/tracker-sparql.h>

#include <unordered_set>
#include <utility>

namespace tavrin::platform {

namespace {

// Hits are handed over in groups of this size, so the caller sees the first ones before the query
// has ended: 150 hits arrive as 64, 64 and 22.
constexpr std::size_t batchRows = 64;

// The Tracker functions used here. libtracker-sparql and the libraries it
// brings (SQLite, libxml2, JSON-GLib, the stemmer) are loaded with the first
// connection, which the file search makes on its worker, not at start (see
// LoadedLibrary).
struct Tracker {
    // `decltype` takes only the signature from the header and does not use the function, so these
    // members create no link-time need for the library.
    decltype(&::tracker_sparql_connection_bus_new) connectionBusNew = nullptr;
    decltype(&::tracker_sparql_connection_close) connectionClose = nullptr;
    decltype(&::tracker_sparql_connection_query) connectionQuery = nullptr;
    decltype(&::tracker_sparql_connection_query_statement) connectionQueryStatement = nullptr;
    decltype(&::tracker_sparql_statement_bind_string) bindString = nullptr;
    decltype(&::tracker_sparql_statement_bind_int) bindInt = nullptr;
    decltype(&::tracker_sparql_statement_bind_datetime) bindDatetime = nullptr;
    decltype(&::tracker_sparql_statement_execute) execute = nullptr;
    decltype(&::tracker_sparql_cursor_next) cursorNext = nullptr;
    decltype(&::tracker_sparql_cursor_close) cursorClose = nullptr;
    decltype(&::tracker_sparql_cursor_is_bound) cursorIsBound = nullptr;
    decltype(&::tracker_sparql_cursor_get_string) cursorGetString = nullptr;
    decltype(&::tracker_sparql_cursor_get_integer) cursorGetInteger = nullptr;
    decltype(&::tracker_sparql_cursor_get_datetime) cursorGetDatetime = nullptr;
};

// Loaded once per process; the error says why it could not be.
const std::expected<Tracker, std::string>& loadedTracker() {
    // A local static is initialized once even when several threads arrive together. A failure is
    // kept too: later calls get the same error without another attempt.
    static const std::expected<Tracker, std::string> loaded = []() -> std::expected<Tracker, std::string> {
        auto library = LoadedLibrary::open("libtracker-sparql-3.0.so.0");
        if (!library) return std::unexpected(library.error());
        Tracker t;
        std::string error;
        // The chain stops at the first function that cannot be bound, and `error` then tells about
        // that one. A new member of Tracker needs its line here, or its pointer stays null.
        const bool bound = library->bind(t.connectionBusNew, "tracker_sparql_connection_bus_new", error) &&
                           library->bind(t.connectionClose, "tracker_sparql_connection_close", error) &&
                           library->bind(t.connectionQuery, "tracker_sparql_connection_query", error) &&
                           library->bind(t.connectionQueryStatement, "tracker_sparql_connection_query_statement",
                                         error) &&
                           library->bind(t.bindString, "tracker_sparql_statement_bind_string", error) &&
                           library->bind(t.bindInt, "tracker_sparql_statement_bind_int", error) &&
                           library->bind(t.bindDatetime, "tracker_sparql_statement_bind_datetime", error) &&
                           library->bind(t.execute, "tracker_sparql_statement_execute", error) &&
                           library->bind(t.cursorNext, "tracker_sparql_cursor_next", error) &&
                           library->bind(t.cursorClose, "tracker_sparql_cursor_close", error) &&
                           library->bind(t.cursorIsBound, "tracker_sparql_cursor_is_bound", error) &&
                           library->bind(t.cursorGetString, "tracker_sparql_cursor_get_string", error) &&
                           library->bind(t.cursorGetInteger, "tracker_sparql_cursor_get_integer", error) &&
                           library->bind(t.cursorGetDatetime, "tracker_sparql_cursor_get_datetime", error);
        if (!bound) return std::unexpected("libtracker-sparql: " + error);
        return t;
    }();
    return loaded;
}

// Only reached once loadedTracker() has succeeded (a connection exists).
const Tracker& tracker() { return *loadedTracker(); }

// Gives back one reference instead of deleting, so a GObjectPointer may only take a pointer whose
// reference belongs to this code.
template <class T>
struct GObjectDeleter {
    void operator()(T* object) const {
        if (object) g_object_unref(object);
    }
};
template <class T>
using GObjectPointer = std::unique_ptr<T, GObjectDeleter<T>>;

// Takes over `error` and frees it after copying its text, so the caller must not touch it
// afterwards. With a null error the message is `what` alone.
FileMetadataError describe(GError* error, std::string_view what) {
    std::string message(what);
    if (error && error->message) message += std::string(": ") + error->message;
    if (error) g_error_free(error);
    return {message};
}

// GLib counts time spans in microseconds, so anything finer is cut off: 1.5 s after the epoch is
// added as 1,500,000. The caller owns the result and must release it.
GDateTime* toDateTime(std::chrono::system_clock::time_point time) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    GDateTime* epoch = g_date_time_new_from_unix_utc(0);
    GDateTime* result = g_date_time_add(epoch, micros);
    g_date_time_unref(epoch);
    return result;
}

// An unbound column gives nothing, which keeps "no value" apart from an empty text. The bytes are
// copied because the cursor owns them.
std::optional<std::string> stringColumn(TrackerSparqlCursor* cursor, int column) {
    if (!tracker().cursorIsBound(cursor, column)) return std::nullopt;
    glong length = 0;
    const gchar* value = tracker().cursorGetString(cursor, column, &length);
    if (!value) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(length));
}

std::optional<std::chrono::system_clock::time_point> timeColumn(TrackerSparqlCursor* cursor, int column) {
    if (!tracker().cursorIsBound(cursor, column)) return std::nullopt;
    GDateTime* value = tracker().cursorGetDatetime(cursor, column);
    if (!value) return std::nullopt;
    // Seconds and the microsecond part are joined: 1000 s and 250,000 µs make 1,000,250,000 µs.
    // Both are read before the date is released.
    const auto micros = g_date_time_to_unix(value) * 1'000'000 + g_date_time_get_microsecond(value);
    g_date_time_unref(value);
    return std::chrono::system_clock::time_point(std::chrono::microseconds(micros));
}

// The path of a "file://" URI; none for any other URI.
std::optional<std::string> pathOfURI(const std::string& uri) {
    std::unique_ptr<gchar, decltype(&g_free)> path(g_filename_from_uri(uri.c_str(), nullptr, nullptr), g_free);
    if (!path) return std::nullopt;
    return std::string(path.get());
}

// The type held by each binding picks the bind call, so a value must be stored as the type the
// query expects. The last branch takes whatever is neither text nor number for a time; a further
// type in the variant needs a branch of its own.
void bindAll(TrackerSparqlStatement* statement, const std::vector<TrackerBinding>& bindings) {
    for (const auto& binding : bindings) {
        const char* name = binding.name.c_str();
        if (const auto* text = std::get_if<std::string>(&binding.value)) {
            tracker().bindString(statement, name, text->c_str());
        } else if (const auto* number = std::get_if<std::int64_t>(&binding.value)) {
            tracker().bindInt(statement, name, *number);
        } else {
            GDateTime* time = toDateTime(std::get<std::chrono::system_clock::time_point>(binding.value));
            tracker().bindDatetime(statement, name, time);
            g_date_time_unref(time);
        }
    }
}

// A folder of the indexer's settings with its aliases resolved as the
// indexer resolves them: "$HOME" (or "~") and the user's special folders
// ("&DOCUMENTS", ...); a special folder that is unset or is the home folder
// itself is not indexed. None for anything else that is not absolute.
std::optional<std::string> settingsFolder(std::string_view entry) {
    static constexpr std::pair<std::string_view, GUserDirectory> specialFolders[] = {
        {"&DESKTOP", G_USER_DIRECTORY_DESKTOP},     {"&DOCUMENTS", G_USER_DIRECTORY_DOCUMENTS},
        {"&DOWNLOAD", G_USER_DIRECTORY_DOWNLOAD},   {"&MUSIC", G_USER_DIRECTORY_MUSIC},
        {"&PICTURES", G_USER_DIRECTORY_PICTURES},   {"&PUBLIC_SHARE", G_USER_DIRECTORY_PUBLIC_SHARE},
        {"&TEMPLATES", G_USER_DIRECTORY_TEMPLATES}, {"&VIDEOS", G_USER_DIRECTORY_VIDEOS},
    };
    const std::string home = g_get_home_dir();
    for (const auto& [alias, directory] : specialFolders) {
        // An alias counts only as the whole entry. "&MUSIC/Live" matches none here and, not being
        // absolute, ends as nothing.
        if (entry != alias) continue;
        const char* folder = g_get_user_special_dir(directory);
        if (!folder || home == folder) return std::nullopt;
        return std::string(folder);
    }
    for (const std::string_view prefix : {std::string_view("$HOME"), std::string_view("~")}) {
        if (entry == prefix) return home;
        // The rest must begin with "/", so that "$HOMEwork" or "~other" is not taken for the home
        // folder. With the home "/home/u", "$HOME/Books" becomes "/home/u/Books".
        if (entry.starts_with(prefix) && entry.substr(prefix.size()).starts_with('/')) {
            return home + std::string(entry.substr(prefix.size()));
        }
    }
    if (entry.starts_with('/')) return std::string(entry);
    return std::nullopt;
}

// What the indexer was told to index (its settings schema's two folder
// lists); none when its settings cannot be read.
std::optional<FileMetadataCoverage> indexedFolders() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    // The schema is looked up first because GSettings aborts the whole program when asked for a
    // schema that is not installed. Without the indexer on the machine this ends as nothing
    // instead.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.freedesktop.Tracker3.Miner.Files", TRUE);
    if (!schema) return std::nullopt;
    // Reading a key the schema does not have would abort as well, so both are checked before
    // either is read.
    const bool complete = g_settings_schema_has_key(schema, "index-recursive-directories") &&
                          g_settings_schema_has_key(schema, "index-single-directories");
    if (!complete) {
        g_settings_schema_unref(schema);
        return std::nullopt;
    }
    GObjectPointer<GSettings> settings(g_settings_new_full(schema, nullptr, nullptr));
    // The settings object holds its own reference to the schema, so ours can go now.
    g_settings_schema_unref(schema);
    const auto folders = [&](const char* key) {
        std::vector<std::string> out;
        gchar** entries = g_settings_get_strv(settings.get(), key);
        for (gchar** entry = entries; entry && *entry; ++entry) {
            // Entries that resolve to no folder are left out without a failure, so a list may come
            // back shorter than the setting, or empty.
            if (auto folder = settingsFolder(*entry)) out.push_back(std::move(*folder));
        }
        g_strfreev(entries);
        return out;
    };
    return FileMetadataCoverage{.recursive = folders("index-recursive-directories"),
                                .shallow = folders("index-single-directories")};
}

}  // namespace

// Kept out of the header, which spares its users the Tracker types.
struct TrackerFileMetadataIndex::Connection {
    GObjectPointer<TrackerSparqlConnection> sparql;
    std::optional<FileMetadataCoverage> coverage;
};

TrackerFileMetadataIndex::TrackerFileMetadataIndex(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

// The folders as they were when the connection was made; a later change of the indexer's settings
// does not show here.
std::optional<FileMetadataCoverage> TrackerFileMetadataIndex::coverage() const { return connection_->coverage; }

TrackerFileMetadataIndex::~TrackerFileMetadataIndex() {
    // The connection is closed first; its reference is dropped after this body, when the members
    // are destroyed.
    if (connection_ && connection_->sparql) tracker().connectionClose(connection_->sparql.get());
}

std::expected<std::unique_ptr<TrackerFileMetadataIndex>, FileMetadataError> TrackerFileMetadataIndex::connect(
    std::string_view service) {
    // Must come first: the calls below go through `tracker()`, which reads the loaded table
    // without checking it.
    if (const auto& loaded = loadedTracker(); !loaded) {
        return std::unexpected(FileMetadataError{"the desktop file index cannot be reached: " + loaded.error()});
    }
    GError* error = nullptr;
    // A string_view need not end in a null character, which the C call relies on, hence the copy.
    const std::string name(service);
    GObjectPointer<TrackerSparqlConnection> sparql(
        tracker().connectionBusNew(name.c_str(), nullptr, nullptr, &error));
    if (!sparql) return std::unexpected(describe(error, "the desktop file index cannot be reached"));
    // Creating the proxy does not prove that anything answers: ask.
    GObjectPointer<TrackerSparqlCursor> cursor(
        tracker().connectionQuery(sparql.get(), "ASK { ?file a nfo:FileDataObject }", nullptr, &error));
    // Having a cursor is proof enough. The yes or no of the ASK is not read, so an index without
    // files still connects.
    if (!cursor) return std::unexpected(describe(error, "the desktop file index does not answer"));
    auto connection = std::make_unique<Connection>();
    connection->sparql = std::move(sparql);
    // Unreadable settings leave the coverage empty but do not fail the connection.
    connection->coverage = indexedFolders();
    return std::unique_ptr<TrackerFileMetadataIndex>(new TrackerFileMetadataIndex(std::move(connection)));
}

namespace {

// One query's answer handed over in batches; paths in `seen` are passed
// over and the new ones added.
std::expected<void, FileMetadataError> runPass(TrackerSparqlConnection* sparql, const TrackerQueryText& text,
                                               const FileMetadataQuery& query, const CancellationToken& token,
                                               GCancellable* cancellable, std::unordered_set<std::string>& seen,
                                               const FileMetadataIndex::Gathered& gathered) {
    // One variable serves each step because a failing step returns at once, after `describe` has
    // freed the error.
    GError* error = nullptr;
    GObjectPointer<TrackerSparqlStatement> statement(
        tracker().connectionQueryStatement(sparql, text.sparql.c_str(), cancellable, &error));
    if (!statement) return std::unexpected(describe(error, "the file query was refused"));
    bindAll(statement.get(), text.bindings);
    GObjectPointer<TrackerSparqlCursor> cursor(tracker().execute(statement.get(), cancellable, &error));
    if (!cursor) return std::unexpected(describe(error, "the file query failed"));

    std::vector<FileMetadataHit> batch;
    // Columns 0 to 6 are URI, name, MIME type, size, modified, last used and text; the tags
    // follow. The numbers must agree with the column order that `trackerQueryText` writes.
    const int firstTag = 7;
    // `seen` carries over from the earlier pass, so the limit holds for both together: with a
    // limit of 100 and 30 paths found before, this pass adds at most 70.
    while (!token.isCancelled() && seen.size() < query.limit) {
        // False means the end of the rows or an error; which of the two is decided after the loop
        // by `error`.
        if (!tracker().cursorNext(cursor.get(), cancellable, &error)) break;
        const auto uri = stringColumn(cursor.get(), 0);
        const auto path = uri ? pathOfURI(*uri) : std::nullopt;
        // Rows without a local path are passed over. When a file comes in several rows, the first
        // one makes the hit and the others are dropped.
        if (!path || !seen.insert(*path).second) continue;
        FileMetadataHit hit{.path = *path, .name = stringColumn(cursor.get(), 1)};
        if (const auto mime = stringColumn(cursor.get(), 2)) hit.isDirectory = *mime == "inode/directory";
        if (tracker().cursorIsBound(cursor.get(), 3)) hit.size = tracker().cursorGetInteger(cursor.get(), 3);
        hit.modified = timeColumn(cursor.get(), 4);
        hit.lastUsed = timeColumn(cursor.get(), 5);
        // Set only when the query looks for text; otherwise the field keeps its default.
        if (query.textContains) hit.textContent = stringColumn(cursor.get(), 6);
        if (!query.requiredTags.empty()) {
            std::vector<std::string> tags;
            // One column for each required tag: two tags are read from columns 7 and 8. Unbound
            // ones are skipped, so the list can be shorter than the request.
            for (int column = firstTag; column < firstTag + static_cast<int>(query.requiredTags.size()); ++column) {
                if (auto tag = stringColumn(cursor.get(), column)) tags.push_back(std::move(*tag));
            }
            hit.tags = std::move(tags);
        }
        batch.push_back(std::move(hit));
        // `exchange` hands over the full batch and leaves an empty one in its place to go on
        // filling.
        if (batch.size() == batchRows) gathered(std::exchange(batch, {}));
    }
    tracker().cursorClose(cursor.get());
    // Handed over before the error is looked at, so the hits read before a failure still reach the
    // caller.
    if (!batch.empty()) gathered(std::move(batch));
    if (error) {
        // Must be asked before `describe`, which frees the error. A cancel while rows are being
        // read is not a failure: the pass ends normally with what it has found.
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        auto failure = describe(error, "reading the file query's answer failed");
        if (!cancelled) return std::unexpected(std::move(failure));
    }
    return {};
}

}  // namespace

std::expected<void, FileMetadataError> TrackerFileMetadataIndex::run(const FileMetadataQuery& query,
                                                                     CancellationToken token,
                                                                     const Gathered& gathered) {
    // Nothing could be found, so this succeeds without asking the index and without calling
    // `gathered`.
    if (query.nameMatchesNothing || query.limit == 0) return {};
    GObjectPointer<GCancellable> cancellable(g_cancellable_new());
    // Passes a cancel of the token on to GLib, so that a call in progress can be interrupted and
    // not only the loop between rows. The registration is declared after `cancellable` and so goes
    // before it, while the raw pointer is still valid.
    const auto registration = token.onCancel([raw = cancellable.get()] { g_cancellable_cancel(raw); });
    TrackerSparqlConnection* sparql = connection_->sparql.get();
    // Shared by both passes: the second finds the word hits again, and this keeps them from being
    // handed over twice.
    std::unordered_set<std::string> seen;
    // Text is looked for through the word index first (its hits come at
    // once), then anywhere in the indexed texts, as a part of a word too.
    auto words = runPass(sparql, trackerQueryText(query), query, token, cancellable.get(), seen, gathered);
    // The second pass is made only when the first succeeded, the query looks for text, nobody
    // cancelled and the limit leaves room. Otherwise the first pass's result, error included, is
    // the answer.
    if (!words || !query.textContains || token.isCancelled() || seen.size() >= query.limit) return words;
    const TrackerQueryText anywhere = trackerQueryText(query, TrackerTextMatch::anywhere);
    return runPass(sparql, anywhere, query, token, cancellable.get(), seen, gathered);
}

}  // namespace tavrin::platform
