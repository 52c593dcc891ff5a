/*
 * Turns bookmark error values into the Chinese text shown to the user and tells cancellations from
 * real failures. Each error enum has its own describe overload, and the overload for
 * BrowserBookmarkFailure unpacks the variant and hands the value to the matching one.
 */
#include "sources/bookmarks/BrowserBookmarkAccessError.h"
#include "sources/bookmarks/BrowserBookmarkFailure.h"
#include "sources/bookmarks/BrowserBookmarkFileError.h"
#include "sources/bookmarks/BrowserBookmarkImportError.h"
#include "sources/bookmarks/BrowserBookmarkVaultError.h"

namespace tavrin {

// The switch has no default, so a compiler can warn when a new value lacks a text. The return
// after it serves only values outside the enum and repeats the text for unreadable; the overloads
// below follow the same pattern.
std::string describe(BrowserBookmarkVaultError error) {
    using E = BrowserBookmarkVaultError;
    switch (error) {
    case E::invalidSnapshot: return "书签索引格式或安全校验未通过，未替换现有书签。";
    case E::keyUnavailable: return "书签加密密钥不可用，未改用明文保存；请检查密钥环权限。";
    case E::keyAccessPending:
        return "书签密钥读取尚未完成，已停止等待；原索引未删除。请检查系统密钥环的解锁提示后重试加载，必要时重启岚衡。";
    case E::unreadable: return "书签索引无法读取或解密，请重试或撤销该来源。";
    case E::saveFailed: return "书签保存失败，旧索引未被替换；请重试。";
    case E::cleanupIncomplete: return "书签清除未全部完成，仍有索引或授权待删除，请重试。";
    case E::pendingRemoval: return "这个书签来源正在撤销或尚未完成导入，请先完成清理。";
    case E::limitExceeded: return "书签来源或索引数据超过限制，未替换现有书签。";
    }
    return "书签索引无法读取或解密，请重试或撤销该来源。";
}

std::string describe(BrowserBookmarkFileError error) {
    using E = BrowserBookmarkFileError;
    switch (error) {
    case E::unavailable: return "无法只读访问选中的书签文件，请重新选择并授权。";
    case E::notRegularFile: return "请选择独立的普通书签文件，不支持目录、链接或特殊文件。";
    case E::changed: return "书签文件已被替换或正在更新，未刷新现有书签；请重试或重新选择。";
    // The size is written out in the text, not taken from a constant, so it has to be kept in step
    // with the reader's limit by hand.
    case E::tooLarge: return "书签文件超过 8 MiB，未读取完整文件，也未刷新现有书签。";
    case E::cancelled: return "已取消读取书签，现有书签不变。";
    }
    return "无法只读访问选中的书签文件，请重新选择并授权。";
}

std::string describe(BrowserBookmarkImportError error) {
    using E = BrowserBookmarkImportError;
    switch (error) {
    case E::invalidDocument: return "书签文件内容不完整或已损坏，未更新现有书签。";
    case E::unsupportedFormat: return "暂不支持这种书签格式，请选择受支持的独立书签文件。";
    case E::unrecognizedFormat:
        return "无法识别这个文件的书签格式。岚衡读取 Chromium 系浏览器（Chrome、Edge 等）的 Bookmarks 文件、Safari 的 Bookmarks.plist 和浏览器导出的书签 HTML 文件。";
    case E::limitExceeded: return "书签文件过大、层级过深或条目过多，未更新现有书签。";
    case E::cancelled: return "已取消书签导入，未更新现有书签。";
    }
    return "书签文件内容不完整或已损坏，未更新现有书签。";
}

std::string describe(BrowserBookmarkAccessError error) {
    using E = BrowserBookmarkAccessError;
    switch (error) {
    case E::authorization: return "无法保存或恢复这个文件的只读授权，请重新选择书签文件。";
    case E::stale: return "书签文件授权已失效，请重新选择；现有索引没有更新。";
    case E::stopped: return "这个来源已停止读取，请先明确恢复读取或重新选择文件。";
    case E::sourceChanged: return "书签文件在预览后发生变化，请重新预览再确认；未保存本次导入。";
    case E::invalidLabel: return "请填写有效的浏览器名称；浏览器和资料名称各不超过 256 字节。";
    }
    return "无法保存或恢复这个文件的只读授权，请重新选择书签文件。";
}

std::string describe(const BrowserBookmarkFailure& failure) {
    return std::visit(
        [](const auto& error) -> std::string {
            // BrowserBookmarkCancelled has no overload of its own: passing it to describe would
            // convert it back to the variant and call this function again without end.
            if constexpr (std::is_same_v<std::decay_t<decltype(error)>, BrowserBookmarkCancelled>) {
                return describe(BrowserBookmarkImportError::cancelled);
            } else {
                return describe(error);
            }
        },
        failure);
}

// A cancellation can be noticed between steps, while reading or while parsing, and each reports
// its own type. Variants holding different types are unequal, so all three are tested. A paused
// source (stopped) does not count.
bool isCancellation(const BrowserBookmarkFailure& failure) {
    return std::holds_alternative<BrowserBookmarkCancelled>(failure) ||
           failure == BrowserBookmarkFailure(BrowserBookmarkFileError::cancelled) ||
           failure == BrowserBookmarkFailure(BrowserBookmarkImportError::cancelled);
}

}  // namespace tavrin
