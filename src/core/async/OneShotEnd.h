#pragma once
// Why a one-shot wait ended without a value.

#include <string_view>

namespace tavrin {

enum class OneShotEnd {
    timedOut,   // the wait's time limit passed first
    cancelled,  // the wait's token was cancelled first
    abandoned,  // every OneShot copy was destroyed without resuming
};

constexpr std::string_view toString(OneShotEnd end) {
    switch (end) {
        case OneShotEnd::timedOut: return "timedOut";
        case OneShotEnd::cancelled: return "cancelled";
        case OneShotEnd::abandoned: return "abandoned";
    }
    return "abandoned";
}

}  // namespace tavrin
