#include "platform/linux/xdg/SharedMimeTypeDescriber.h"

#include "core/files/XdgEnvironment.h"

#include <gio/gio.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace tavrin::platform {

namespace {

// The locale names a type's comments carry for an interface language, best first.
std::vector<std::string> mimeCommentLanguages(std::string_view language) {
    const std::string code(language.substr(0, language.find('-')));
    if (code == "zh") {
        const bool traditional = language.find("Hant") != std::string_view::npos ||
                                 language.find("TW") != std::string_view::npos ||
                                 language.find("HK") != std::string_view::npos;
        return traditional ? std::vector<std::string>{"zh_TW", "zh_HK", "zh"} : std::vector<std::string>{"zh_CN", "zh"};
    }
    if (code.empty() || code == "en") return {};
    return {code};
}

// The <comment> elements directly under <mime-type>: their language ("" for
// none) and text.
struct MimeComments {
    std::vector<std::pair<std::string, std::string>> comments;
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
    if (parsed.inComment && parsed.depth == 2) {
        parsed.comments.emplace_back(parsed.language, parsed.text);
        parsed.inComment = false;
    }
    --parsed.depth;
}

void mimeText(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
    auto& parsed = *static_cast<MimeComments*>(data);
    if (parsed.inComment) parsed.text.append(text, length);
}

std::optional<MimeComments> readMimeComments(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const GMarkupParser parser{mimeStartElement, mimeEndElement, mimeText, nullptr, nullptr};
    MimeComments parsed;
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, &parsed, nullptr);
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
        for (const auto& [lang, text] : parsed->comments) {
            if (lang.empty() && !text.empty()) return text;
        }
    }
    return std::nullopt;
}

std::optional<std::string> SharedMimeTypeDescriber::describe(const std::string& path, std::string_view language) const {
    std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(path.c_str()), g_object_unref);
    std::unique_ptr<GFileInfo, decltype(&g_object_unref)> info(
        g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr),
        g_object_unref);
    if (!info) return std::nullopt;
    const char* type = g_file_info_get_content_type(info.get());
    if (!type) return std::nullopt;
    std::unique_ptr<gchar, decltype(&g_free)> mimeType(g_content_type_get_mime_type(type), g_free);
    if (!mimeType) return std::nullopt;
    const std::string name = mimeType.get();
    if (name == "application/octet-stream" || name == "application/x-zerosize") return std::nullopt;
    return describeType(name, language);
}

}  // namespace tavrin::platform
