#include "panel/FileDetailsCard.h"

namespace tavrin {

FileDetailsCard fileDetailsCard(const FileDetails& details) {
    FileDetailsCard card;
    card.symbol = details.isDirectory ? "folder.fill" : "doc.fill";
    card.facts.push_back(FileDetailsFact::type);
    if (details.byteSize && !details.isDirectory) card.facts.push_back(FileDetailsFact::size);
    if (details.creationDate) card.facts.push_back(FileDetailsFact::created);
    if (details.modificationDate) card.facts.push_back(FileDetailsFact::modified);
    card.facts.push_back(FileDetailsFact::reason);
    card.path = details.url.path();
    card.offersOpenWith = !details.isDirectory;
    return card;
}

std::string fileDetailsFactLabel(FileDetailsFact fact) {
    switch (fact) {
    case FileDetailsFact::type: return "类型";
    case FileDetailsFact::size: return "大小";
    case FileDetailsFact::created: return "创建时间";
    case FileDetailsFact::modified: return "修改时间";
    case FileDetailsFact::reason: return "命中原因";
    }
    return "类型";
}

}  // namespace tavrin
