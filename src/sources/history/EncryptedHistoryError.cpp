/*
 * Gives each history error its enumerator's name, used by debugDescription; the return after the
 * switch serves only values outside the enumeration.
 */
#include "sources/history/EncryptedHistoryError.h"

namespace tavrin {

std::string_view toString(EncryptedHistoryError error) {
    switch (error) {
        case EncryptedHistoryError::missingEncryptionKey: return "missingEncryptionKey";
        case EncryptedHistoryError::encryptionFailed: return "encryptionFailed";
        case EncryptedHistoryError::unsupportedSchema: return "unsupportedSchema";
    }
    return "missingEncryptionKey";
}

}  // namespace tavrin
