#pragma once
// Numeric status codes of secret-store failures. The stores and their
// messages tell failures apart by these values; the Secret Service engine
// maps what the keyring daemon answers onto them.

#include <cstdint>

namespace tavrin::platform::secret_status {

inline constexpr std::int32_t kSuccess = 0;
inline constexpr std::int32_t kUserCanceled = -128;            // the user dismissed or refused a prompt
inline constexpr std::int32_t kNotAvailable = -25291;          // no keyring service could be reached
inline constexpr std::int32_t kAuthFailed = -25293;            // unlocking the keyring failed
inline constexpr std::int32_t kItemNotFound = -25300;
inline constexpr std::int32_t kInteractionNotAllowed = -25308;  // locked, and asking the user was not allowed
inline constexpr std::int32_t kWritePermission = -25244;       // the keyring refuses the change
inline constexpr std::int32_t kDecode = -26275;                // stored data is not valid UTF-8 text
inline constexpr std::int32_t kInternal = -26276;              // any other failure of the keyring service

}  // namespace tavrin::platform::secret_status
