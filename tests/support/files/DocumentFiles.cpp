/*
 * Builds small document files from strings. The PDF is assembled by hand in memory, because its
 * cross-reference table needs the byte offset of each object written before it. The DOCX and ODT
 * writers only supply entry names and XML, and pass them to writeZip(), which does the archive
 * work and throws when it fails. Text is inserted as it is, so the caller must pass text that is
 * valid inside a PDF string or XML element.
 */
#include "support/files/DocumentFiles.h"

#include <zip.h>

#include <fstream>
#include <stdexcept>

namespace tavrin::testing {

void writePdf(const std::filesystem::path& path, const std::string& text) {
    // The operators around the text take 30 bytes, so "Hi" gives a stream of 32, the number
    // written as /Length below.
    const std::string stream = "BT /F1 12 Tf 10 50 Td (" + text + ") Tj ET";
    // Objects are numbered by position, starting at 1, and refer to each other by those numbers
    // ("4 0 R" is the content stream), so reordering the list breaks the references.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended: the header is 9 bytes long, so object 1 starts at
        // offset 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The count is 6 for five objects, as entry 0 is the head of the free list that the format
    // requires.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        std::string number = std::to_string(offset);
        // Each entry must be exactly 20 bytes, hence the padding and the space before the newline:
        // offset 9 becomes "0000000009 00000 n ".
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << pdf;
}

void writeZip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create " + path.native());
    for (const auto& [name, contents] : entries) {
        // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close(), so
        // entries must stay alive until then.
        zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            // A successful add hands the source to the archive; after a failed one it is still
            // ours to free.
            if (source) zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name);
        }
    }
    if (zip_close(archive) != 0) {
        // A failed close leaves the archive open, so it has to be discarded separately.
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path.native());
    }
}

void writeDocx(const std::filesystem::path& path, const std::string& text) {
    // The first paragraph puts a field instruction before the text, and the second has a tab
    // between its words, so a reader must tell w:instrText from w:t and handle w:tab.
    writeZip(path, {{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
                    {"word/document.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                     "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                     "<w:p><w:r><w:instrText>HYPERLINK field</w:instrText><w:t>" +
                         text + "</w:t></w:r></w:p><w:p><w:r><w:t>second</w:t><w:tab/><w:t>paragraph</w:t></w:r></w:p>"
                                "</w:body></w:document>"}});
}

void writeOdt(const std::filesystem::path& path, const std::string& text) {
    // The text stands between a heading and a paragraph whose space is an element, text:s, rather
    // than a character.
    writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.text"},
                    {"content.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                     "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                     "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
                     "<text:h>Title</text:h><text:p>" +
                         text + "</text:p><text:p>a<text:s/>b</text:p></office:text></office:body>"
                                "</office:document-content>"}});
}

}  // namespace tavrin::testing
