#pragma once
// The desktop's file index (Tracker 3, the GNOME indexer) as a file metadata
// engine, over its SPARQL endpoint on the session bus.
//
// Every text from a query (names, extensions, tags, the words to find, the
// folders) is a bound parameter of a prepared statement; the statement text
// itself is made only of our own fixed pieces (TrackerQueryText).
// Names compare case- and accent-insensitively by containment; the words
// of a text query go to the full-text index as one quoted phrase whose last
// word may be the start of a longer one, so they match whole words (and a
// word's beginning), not any part of a word. Tags are the index's own tags
// (nao:hasTag); last use is the file's last access time.
//
// Only what the indexer was told to index is found (by default the XDG
// user folders and the top of the home folder); coverage() gives those
// folders as its settings name them, read once when connecting.
// Thread-safe: runs may overlap; run() blocks its caller.

#include "platform/files/FileMetadataIndex.h"

#include <memory>
#include <string>

namespace tavrin::platform {

class TrackerFileMetadataIndex final : public FileMetadataIndex {
public:
    static constexpr std::string_view minerService = "org.freedesktop.Tracker3.Miner.Files";

    // Connects to `service` on the session bus and asks it one small
    // question; an error when it does not answer (no indexer running or
    // installed).
    static std::expected<std::unique_ptr<TrackerFileMetadataIndex>, FileMetadataError> connect(
        std::string_view service = minerService);

    ~TrackerFileMetadataIndex() override;

    std::expected<void, FileMetadataError> run(const FileMetadataQuery& query, CancellationToken token,
                                               const Gathered& gathered) override;
    std::optional<FileMetadataCoverage> coverage() const override;

    struct Connection;

private:
    explicit TrackerFileMetadataIndex(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

}  // namespace tavrin::platform
