#pragma once
// The actions menu of one result: which entries it lists, in which order,
// with which title, symbol and shortcut hint, and the card's header.
//
//   primary        always; "what Return does" with the primary symbol
//   preview … copyPath  the row's file commands, in their own order
//   pin            personalizable rows ("固定结果" / "取消固定")
//   sendToAI       text files the AI conversation accepts
//   insertSnippet  snippet command rows
//   editAliases    personalizable applications, files and folders
//
// Texts are Chinese keys; the view localises them. Pure; any thread.

#include "core/results/SearchResultItem.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

enum class ResultAction { primary, preview, details, reveal, copyFile, copyPath, pin, sendToAI, editAliases, insertSnippet };

std::string_view toString(ResultAction action);

struct ResultActionEntry {
    ResultAction action = ResultAction::primary;
    std::string title;
    std::string symbol;
    std::string shortcut;  // shown as written, e.g. "Ctrl+Y"; empty for none

    bool operator==(const ResultActionEntry&) const = default;
};

// What the menu offers beyond the row itself: whether the AI conversation
// accepts the row's file, and whether aliases can be edited here.
struct ResultActionOptions {
    bool sendsToAI = false;
    bool offersAliasEditing = true;
};

std::vector<ResultActionEntry> resultActionEntries(const SearchResultItem& row, ResultActionOptions options);

// The symbol of the primary entry: bookmarks and website shortcuts a
// compass, snippets a clipboard, other commands a bolt, typed paths a
// folder, settings panes gears, everything else "open".
std::string primaryActionSymbol(const SearchResultItem& row);

// The card's header: the row's own symbol (else a document) and whether its
// title is a text of the program (translated) rather than a name.
struct ResultActionsHeader {
    std::string symbol;
    bool localisesTitle = false;

    bool operator==(const ResultActionsHeader&) const = default;
};

ResultActionsHeader resultActionsHeader(const SearchResultItem& row);

}  // namespace tavrin
