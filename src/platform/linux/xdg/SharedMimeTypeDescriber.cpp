/*
 * Finds the MIME type of an item on disk and a readable name for it in the shared MIME database.
 * describe takes the type from the file mode, or for a regular file from its name and first bytes,
 * and hands it to describeType. That reads the type's XML file from the data folders in turn
 * through GMarkup callbacks, which gather the comments in a MimeComments, and picks one by
 * language. The folder list is set in the constructor and only read by the methods here.
 */
#include "platform/linux/xdg/SharedMimeTypeDescriber.h"

#include "core/files/XdgEnvironment.h"
#include "core/text/TextLikeBytes.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace tavrin::platform {

namespace {

// The locale names a type's comments carry for an interface language, best first.
std::vector<std::string> mimeCommentLanguages(std::string_view language) {
    const std::string code(language.substr(0, language.find('-')));
    if (code == "zh") {
        // For example "zh-TW" and "zh-Hant" give zh_TW, zh_HK, zh, while plain "zh" gives zh_CN,
        // zh.
        const bool traditional = language.find("Hant") != std::string_view::npos ||
                                 language.find("TW") != std::string_view::npos ||
                                 language.find("HK") != std::string_view::npos;
        return traditional ? std::vector<std::string>{"zh_TW", "zh_HK", "zh"} : std::vector<std::string>{"zh_CN", "zh"};
    }
    // English has no entry of its own to look for: the empty list makes describeType go straight
    // to the comments without a language.
    if (code.empty() || code == "en") return {};
    return {code};
}

// The <comment> elements directly under <mime-type>: their language ("" for
// none) and text.
struct MimeComments {
    std::vector<std::pair<std::string, std::string>> comments;
    // Number of elements open now: 1 within the root, 2 within its direct children, so a comment
    // nested deeper is not taken.
    int depth = 0;
    bool inComment = false;
    std::string language;
    std::string text;
};

void mimeStartElement(GMarkupParseContext*, const gchar* name, const gchar** attributes, const gchar** values,
                      gpointer data, GError**) {
    auto& parsed = *static_cast<MimeComments*>(data);
    ++parsed.depth;
    if (parsed.depth != 2 || std::string_view(name) != "comment") return;
    parsed.inComment = true;
    parsed.language.clear();
    parsed.text.clear();
    for (; *attributes; ++attributes, ++values) {
        if (std::string_view(*attributes) == "xml:lang") parsed.language = *values;
    }
}

void mimeEndElement(GMarkupParseContext*, const gchar*, gpointer data, GError**) {
    auto& parsed = *static_cast<MimeComments*>(data);
    // The depth is tested before it is lowered, so it still counts the element being closed; an
    // element nested in a comment closes at 3 and does not end it.
    if (parsed.inComment && parsed.depth == 2) {
        parsed.comments.emplace_back(parsed.language, parsed.text);
        parsed.inComment = false;
    }
    --parsed.depth;
}

void mimeText(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
    auto& parsed = *static_cast<MimeComments*>(data);
    // Appends, since the text of one element can arrive in several calls.
    if (parsed.inComment) parsed.text.append(text, length);
}

std::optional<MimeComments> readMimeComments(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const GMarkupParser parser{mimeStartElement, mimeEndElement, mimeText, nullptr, nullptr};
    MimeComments parsed;
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, &parsed, nullptr);
    // The end call runs only if the parse succeeded, and fails on a document that stops early; a
    // broken file then counts as absent, and describeType moves to the next folder.
    const bool ok = g_markup_parse_context_parse(context, xml.data(), static_cast<gssize>(xml.size()), nullptr) &&
                    g_markup_parse_context_end_parse(context, nullptr);
    g_markup_parse_context_free(context);
    if (!ok) return std::nullopt;
    return parsed;
}

}  // namespace

SharedMimeTypeDescriber::SharedMimeTypeDescriber() {
    std::filesystem::path home = absolutePathFromEnvironment("XDG_DATA_HOME");
    if (home.empty()) {
        if (const std::filesystem::path user = absolutePathFromEnvironment("HOME"); !user.empty()) {
            home = user / ".local/share";
        }
    }
    if (!home.empty()) dataFolders_.push_back(home.string());
    for (const auto& folder : xdgDataDirectories()) dataFolders_.push_back(folder.string());
}

SharedMimeTypeDescriber::SharedMimeTypeDescriber(std::vector<std::string> dataFolders)
    : dataFolders_(std::move(dataFolders)) {}

std::optional<std::string> SharedMimeTypeDescriber::describeType(const std::string& mimeType,
                                                                 std::string_view language) const {
    // A type name is "media/sub"; anything else names no file of ours.
    const auto slash = mimeType.find('/');
    if (slash == std::string::npos || slash == 0 || mimeType.find('/', slash + 1) != std::string::npos ||
        mimeType.find("..") != std::string::npos) {
        return std::nullopt;
    }
    const std::vector<std::string> wanted = mimeCommentLanguages(language);
    for (const std::string& folder : dataFolders_) {
        const auto parsed = readMimeComments(folder + "/mime/" + mimeType + ".xml");
        if (!parsed) continue;
        for (const std::string& name : wanted) {
            for (const auto& [lang, text] : parsed->comments) {
                if (lang == name && !text.empty()) return text;
            }
        }
        // The unlabelled comment of this folder comes before a translated one in a later folder.
        // Only when neither is found does the search go on.
        for (const auto& [lang, text] : parsed->comments) {
            if (lang.empty() && !text.empty()) return text;
        }
    }
    return std::nullopt;
}

namespace {

// The type of an item that is not a regular file, by its mode.
std::string specialFileType(mode_t mode) {
    if (S_ISDIR(mode)) return "inode/directory";
    if (S_ISFIFO(mode)) return "inode/fifo";
    if (S_ISCHR(mode)) return "inode/chardevice";
    if (S_ISBLK(mode)) return "inode/blockdevice";
    if (S_ISSOCK(mode)) return "inode/socket";
    return "application/octet-stream";
}

// Up to `textProbeBytes` from the beginning of a regular file, opened
// without blocking (a file that turned into a FIFO never waits for a
// writer); nothing when it cannot be read.
std::optional<std::string> fileHead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // Tested on the open descriptor, because the path may name something else since describe
    // called stat.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string head(textProbeBytes, '\0');
    std::size_t filled = 0;
    while (filled < head.size()) {
        const ssize_t got = ::read(fd, head.data() + filled, head.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // Cuts the zero bytes left from filling the buffer, which would otherwise count as file
    // content: a 10-byte file gives a 10-byte head.
    head.resize(filled);
    return head;
}

// Without a head the guess rests on the name alone; with a null name it rests on the bytes alone.
// GLib allocates both strings, so each is held for g_free.
std::string guessedType(const char* name, const std::optional<std::string>& head) {
    const auto* data = head ? reinterpret_cast<const guchar*>(head->data()) : nullptr;
    std::unique_ptr<gchar, decltype(&g_free)> type(g_content_type_guess(name, data, head ? head->size() : 0, nullptr),
                                                   g_free);
    if (!type) return "application/octet-stream";
    std::unique_ptr<gchar, decltype(&g_free)> mimeType(g_content_type_get_mime_type(type.get()), g_free);
    return mimeType ? std::string(mimeType.get()) : std::string("application/octet-stream");
}

}  // namespace

std::optional<FileTypeDescription> SharedMimeTypeDescriber::describe(const std::string& path,
                                                                     std::string_view language) const {
    struct stat info {};
    // stat follows symbolic links, so a link is described by its target and a dangling one gives
    // nothing.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    std::string type;
    if (!S_ISREG(info.st_mode)) {
        type = specialFileType(info.st_mode);
    } else {
        const std::string name = std::filesystem::path(path).filename().string();
        const std::optional<std::string> head = fileHead(path);
        type = guessedType(name.c_str(), head);
        // A name that claims text over bytes that are not: the bytes decide.
        if (head && g_content_type_is_a(type.c_str(), "text/plain") && !bytesReadAsText(*head)) {
            // Say a.txt holds binary data: the second guess ignores the name, and if it still says
            // text, the generic type is used.
            type = guessedType(nullptr, head);
            if (g_content_type_is_a(type.c_str(), "text/plain")) type = "application/octet-stream";
        }
    }
    FileTypeDescription description{.mimeType = type};
    // The generic type says nothing about the item, so it is returned without a comment.
    if (type == "application/octet-stream") return description;
    description.comment = describeType(type, language);
    // The database's English words are lower case ("plain text document");
    // shown alone, as a kind, they begin with a capital.
    if (description.comment && !description.comment->empty()) {
        char& first = description.comment->front();
        // ASCII letters only, so the bytes of a UTF-8 character such as a Chinese one are left
        // alone.
        if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
    }
    return description;
}

}  // namespace tavrin::platform
