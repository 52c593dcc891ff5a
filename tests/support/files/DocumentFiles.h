#pragma once
// Small documents written by the tests themselves: a one-page PDF with a
// line of text in a standard font, and the zipped XML of a Word (DOCX) or
// OpenDocument (ODT) text, or any zip archive.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::testing {

void writePdf(const std::filesystem::path& path, const std::string& text);
void writeDocx(const std::filesystem::path& path, const std::string& text);
void writeOdt(const std::filesystem::path& path, const std::string& text);
// A zip archive of (entry name, contents), deflated.
void writeZip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace tavrin::testing
