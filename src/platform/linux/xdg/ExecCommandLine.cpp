/*
 * Expands an Exec value in stages, each refusing bad input before the next runs: expandExecCommand
 * decodes the escapes, tokenize splits the text into words made of pieces, validateCodes checks
 * where the codes stand and returns the single file code, and validateTargets checks the targets.
 * That file code decides how many starts there are, and expandWord then builds the arguments of
 * each. Targets are put in only after splitting, so spaces or quotes in a file name never create
 * further arguments.
 */
#include "platform/linux/xdg/ExecCommandLine.h"

#include "core/url/Url.h"
#include "platform/linux/xdg/DesktopEntry.h"

#include <optional>

namespace tavrin::platform {
namespace {

// One argument of the Exec value before expansion: literal runs and field
// codes in order. `code` is 0 for a literal piece.
struct Piece {
    std::string text;
    char code = 0;
};

// For example --in=%f holds two pieces, the literal "--in=" and the code f. `quoted` records that
// quotes were seen, which keeps an empty "" as a real argument.
struct Word {
    std::vector<Piece> pieces;
    bool quoted = false;

    bool hasCode(char c) const {
        for (const Piece& p : pieces) {
            if (p.code == c) return true;
        }
        return false;
    }
};

constexpr std::string_view kept = "fFuUick";
constexpr std::string_view deprecated = "dDnNvm";
constexpr std::string_view quotedEscapes = "\"`$\\";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void appendLiteral(Word& word, char c) {
    // Starts a new piece after a code, so a%fb becomes "a", f, "b"; otherwise the character joins
    // the literal run before it.
    if (word.pieces.empty() || word.pieces.back().code != 0) word.pieces.push_back({});
    word.pieces.back().text.push_back(c);
}

std::expected<std::vector<Word>, ExecError> tokenize(std::string_view value) {
    std::vector<Word> words;
    Word current;
    bool started = false;
    bool inQuotes = false;
    // Ends the current word. A word made only of a deprecated code, such as %d, was started but
    // has no pieces and no quotes, so it vanishes, while "" is pushed as an empty argument.
    auto finish = [&] {
        if (started && (current.quoted || !current.pieces.empty())) words.push_back(std::move(current));
        current = Word{};
        started = false;
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\' && i + 1 < value.size() && quotedEscapes.find(value[i + 1]) != std::string_view::npos) {
                // Only the characters in quotedEscapes lose their backslash: \$ gives $, while a
                // backslash before an n stays, and so does the n.
                appendLiteral(current, value[++i]);
            } else if (c == '%') {
                if (i + 1 < value.size() && value[i + 1] == '%') {
                    appendLiteral(current, value[++i]);
                } else {
                    return std::unexpected(ExecError::fieldCodeInQuotes);
                }
            } else {
                appendLiteral(current, c);
            }
            continue;
        }
        if (isSpace(c)) {
            finish();
            continue;
        }
        started = true;
        if (c == '"') {
            // A quote may open in the middle of a word: a"b c"d is one word, ab cd.
            inQuotes = true;
            current.quoted = true;
        } else if (c == '%') {
            if (i + 1 == value.size()) return std::unexpected(ExecError::unknownFieldCode);
            const char code = value[++i];
            if (code == '%') {
                appendLiteral(current, '%');
            } else if (kept.find(code) != std::string_view::npos) {
                current.pieces.push_back({{}, code});
            } else if (deprecated.find(code) == std::string_view::npos) {
                return std::unexpected(ExecError::unknownFieldCode);
            }
        } else {
            appendLiteral(current, c);
        }
    }
    if (inQuotes) return std::unexpected(ExecError::unterminatedQuote);
    finish();
    return words;
}

// Returns the one file code in use, or 0 when the command takes no files. The count runs across
// all words, so "%f %f" is refused just like "%f %u".
std::expected<char, ExecError> validateCodes(const std::vector<Word>& words) {
    char fileCode = 0;
    for (const Word& word : words) {
        for (const Piece& piece : word.pieces) {
            if (piece.code == 0) continue;
            const bool listCode = piece.code == 'F' || piece.code == 'U' || piece.code == 'i';
            // These codes can yield zero or several arguments, which cannot be joined to other
            // text; --files=%F has two pieces and is refused.
            if (listCode && word.pieces.size() != 1) return std::unexpected(ExecError::misplacedListCode);
            if (std::string_view("fFuU").find(piece.code) == std::string_view::npos) continue;
            if (fileCode != 0) return std::unexpected(ExecError::severalFileCodes);
            fileCode = piece.code;
        }
    }
    return fileCode;
}

bool isAbsoluteUrl(std::string_view text) { return Url::parse(text).has_value(); }

bool isFileUrl(std::string_view text) {
    const auto url = Url::parse(text);
    return url && url->isFileURL();
}

// Runs for all targets even when the command has no file code, so a bad target refuses the launch
// although it would not be passed.
std::expected<void, ExecError> validateTargets(const std::vector<std::string>& targets) {
    for (const std::string& target : targets) {
        if (target.find('\0') != std::string::npos) return std::unexpected(ExecError::invalidTarget);
        if (target.starts_with('/')) continue;
        if (!isAbsoluteUrl(target)) return std::unexpected(ExecError::invalidTarget);
    }
    return {};
}

// %f and %F take local paths: plain paths as they are, "file:" URLs decoded.
std::vector<std::string> localFiles(const std::vector<std::string>& targets) {
    std::vector<std::string> files;
    for (const std::string& target : targets) {
        if (target.starts_with('/')) {
            files.push_back(target);
        } else if (isFileUrl(target)) {
            std::string path = Url::parse(target)->path();
            // Checked again after decoding, since an escaped NUL in a URL may only show up in the
            // path.
            if (path.starts_with('/') && path.find('\0') == std::string::npos) files.push_back(std::move(path));
        }
    }
    return files;
}

// Expands one word for one program start; `item` is the target of this
// start for %f/%u. Appends nothing when the word's only value is missing.
void expandWord(const Word& word, const ExecContext& context, const std::vector<std::string>& items,
                const std::optional<std::string>& item, std::vector<std::string>& argv) {
    // validateCodes has made sure such a code is the word's only piece, so the word is replaced
    // whole.
    if (word.hasCode('F') || word.hasCode('U')) {
        argv.insert(argv.end(), items.begin(), items.end());
        return;
    }
    if (word.hasCode('i')) {
        if (!context.icon.empty()) {
            argv.push_back("--icon");
            argv.push_back(context.icon);
        }
        return;
    }
    std::string text;
    for (const Piece& piece : word.pieces) {
        switch (piece.code) {
            case 0: text += piece.text; break;
            case 'f':
            case 'u':
                // Without a file the code alone is dropped, its argument
                // stays: "bluray://%f" leaves "bluray://".
                if (!item && word.pieces.size() == 1) return;
                if (item) text += *item;
                break;
            case 'c': text += context.name; break;
            case 'k':
                if (context.desktopFilePath.empty() && word.pieces.size() == 1) return;
                text += context.desktopFilePath;
                break;
            default: break;
        }
    }
    argv.push_back(std::move(text));
}

}  // namespace

std::string describe(ExecError error) {
    switch (error) {
        case ExecError::empty: return "应用的启动命令是空的。";
        case ExecError::unterminatedQuote: return "应用的启动命令有未闭合的引号。";
        case ExecError::unknownFieldCode: return "应用的启动命令含有无法识别的占位符。";
        case ExecError::fieldCodeInQuotes: return "应用的启动命令在引号内使用了占位符，已拒绝启动。";
        case ExecError::misplacedListCode: return "应用的启动命令中占位符位置不正确。";
        case ExecError::severalFileCodes: return "应用的启动命令含有多个文件占位符。";
        case ExecError::invalidTarget: return "要打开的项目不是绝对路径或网址。";
        case ExecError::nulCharacter: return "应用的启动命令含有空字符。";
    }
    return "应用的启动命令是空的。";
}

std::expected<std::vector<std::vector<std::string>>, ExecError> expandExecCommand(std::string_view execValue,
                                                                                  const ExecContext& context) {
    const std::string value = unescapeDesktopString(execValue);
    if (value.find('\0') != std::string::npos) return std::unexpected(ExecError::nulCharacter);
    auto words = tokenize(value);
    if (!words) return std::unexpected(words.error());
    const auto fileCode = validateCodes(*words);
    if (!fileCode) return std::unexpected(fileCode.error());
    if (auto valid = validateTargets(context.targets); !valid) return std::unexpected(valid.error());

    const bool wantsFiles = *fileCode == 'f' || *fileCode == 'F';
    // Targets the program cannot take are dropped here: for %f, the path /a plus a web URL leaves
    // one item and so one start. If nothing is left, the program still starts once, without a
    // file.
    const std::vector<std::string> items = wantsFiles ? localFiles(context.targets) : context.targets;
    std::vector<std::optional<std::string>> starts;
    if ((*fileCode == 'f' || *fileCode == 'u') && !items.empty()) {
        starts.assign(items.begin(), items.end());
    } else {
        // %F, %U and commands without a file code run once; expandWord takes the list from
        // `items`.
        starts.push_back(std::nullopt);
    }

    std::vector<std::vector<std::string>> commands;
    for (const auto& item : starts) {
        std::vector<std::string> argv;
        for (const Word& word : *words) expandWord(word, context, items, item, argv);
        // Checked after expansion, because words can vanish: a command that is just %f with no
        // target leaves no arguments, and a leading "" leaves an empty program name.
        if (argv.empty() || argv.front().empty()) return std::unexpected(ExecError::empty);
        commands.push_back(std::move(argv));
    }
    return commands;
}

}  // namespace tavrin::platform
