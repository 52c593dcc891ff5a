/*
 * Builds small documents in a temporary folder, sound and damaged ones, and checks what text the
 * reader gets out of them. Each read goes through one helper that takes the kind from the file
 * name, runs the reader and folds text, refusal or unknown kind into a single string, so the tests
 * compare or search plain strings. The damaged documents are read under small limits set in the
 * test, which the zip bomb and the large PDF are sized to exceed.
 */
#include "sources/files/DocumentText.h"

#include "support/files/DocumentFiles.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& path, const DocumentLimits& limits = {}) {
    const auto kind = documentKind(path.filename().native());
    if (!kind) return "(no kind)";
    auto text = readDocumentText(path.native(), *kind, limits);
    return text ? *text : "(skipped: " + text.error().message + ")";
}

TEST(DocumentText, ReadsPdfDocxAndOdt) {
    testing::TemporaryFolder folder;
    testing::writePdf(folder / "a.PDF", "Quarterly zebrafish count");
    testing::writeDocx(folder / "b.docx", "Quarterly zebrafish count");
    testing::writeOdt(folder / "c.odt", "Quarterly zebrafish count");
    // The PDF text is searched rather than compared whole, so spacing and line breaks around the
    // phrase are left open. The upper-case extension must still give a kind.
    EXPECT_NE(textOf(folder / "a.PDF").find("Quarterly zebrafish count"), std::string::npos) << textOf(folder / "a.PDF");
    // Word's text runs only (no field codes), paragraphs and tabs kept.
    EXPECT_EQ(textOf(folder / "b.docx"), "Quarterly zebrafish count\nsecond\tparagraph\n");
    EXPECT_EQ(textOf(folder / "c.odt"), "Title\nQuarterly zebrafish count\na b\n");
    EXPECT_EQ(documentKind("notes.txt"), std::nullopt);
    EXPECT_EQ(documentKind("pdf"), std::nullopt);
}

// Damaged and hostile documents are skipped with a reason, within the caps.
TEST(DocumentText, HostileDocumentsAreSkippedWithinTheCaps) {
    testing::TemporaryFolder folder;
    const auto write = [&](const char* name, const std::string& bytes) {
        // The stream is a temporary, so it closes and flushes at the end of this statement, before
        // the file is read.
        std::ofstream(folder / name, std::ios::binary) << bytes;
    };
    write("garbage.pdf", "%PDF-1.4 this is no PDF at all");
    write("garbage.docx", "PK\x03\x04 not really a zip");
    testing::writeZip(folder / "empty.docx", {{"other.xml", "<a/>"}});
    testing::writeZip(folder / "bomb.docx", {{"word/document.xml", "<a>" + std::string(3 << 20, 'z') + "</a>"}});
    testing::writeZip(folder / "broken.odt", {{"content.xml", "<a><b>unclosed</a>"}});
    // Nested entities that would expand to gigabytes if substituted.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"lol\">";
    // Nine levels, b to j, each hold ten references to the level before, so &j; stands for 10^9
    // copies of "lol", about 3 GB.
    for (char c = 'b'; c <= 'j'; ++c) {
        std::string refs;
        for (int k = 0; k < 10; ++k) refs += std::string("&") + static_cast<char>(c - 1) + ";";
        laughs += std::string("<!ENTITY ") + c + " \"" + refs + "\">";
    }
    laughs += "]><w:document xmlns:w=\"w\"><w:p><w:t>&j; after</w:t></w:p></w:document>";
    testing::writeZip(folder / "laughs.docx", {{"word/document.xml", laughs}});
    testing::writePdf(folder / "large.pdf", std::string(70000, 'x'));

    // fileBytes is 65,536, below the 70,000 letters of large.pdf; entryBytes is 1,048,576, a third
    // of the 3,145,728 letters in bomb.docx.
    const DocumentLimits small{.fileBytes = 1 << 16, .entryBytes = 1 << 20, .textBytes = 1 << 20};
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"garbage.pdf", "not a readable PDF"},
        {"garbage.docx", "not a readable zip archive"},
        {"empty.docx", "holds no word/document.xml"},
        {"bomb.docx", "larger than the unpacking limit"},
        {"broken.odt", "not well-formed XML"},
        {"large.pdf", "larger than the document size limit"},
        {"missing.odt", "cannot be opened"},
    };
    for (const auto& c : cases) EXPECT_NE(textOf(folder / c.name, small).find(c.reason), std::string::npos) << c.name;
    // Both reading and skipping are accepted here; what counts is that the result stays under
    // 1,000 bytes.
    const std::string text = textOf(folder / "laughs.docx", small);
    EXPECT_LT(text.size(), 1000u) << text.substr(0, 200);
}

}  // namespace
}  // namespace tavrin
