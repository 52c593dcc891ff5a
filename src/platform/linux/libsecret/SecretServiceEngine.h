#pragma once
// The SecretEngine over the freedesktop Secret Service (gnome-keyring,
// KWallet's bridge, KeePassXC, ...) through libsecret.
//
// Items use the schema "com.kordel.tavrin.Secret" with the string attributes
// "service" and "account", and the label "Lomantis: <service> (<account>)".
// New items go to the default collection.
//
// Presence checks search the service's collections without unlocking
// anything, so they never prompt; an item in a locked collection is reported
// as present (the daemon knows it exists; reading it would ask to unlock).
// Searches match the attributes and then keep the items stored under our
// schema, also in the hashed form gnome-keyring gives the items of a locked
// keyring it has read from disk, so such an item is never taken for a
// missing one.
// Reads, saves and removals may prompt to unlock a locked collection; a
// dismissed prompt is secret_status::kUserCanceled, a locked collection with
// no prompt possible kInteractionNotAllowed, an unreachable service
// kNotAvailable.
//
// Thread-safe (each call runs on a main context of its calling thread's own);
// every call blocks on D-Bus, for a bounded time: a call that may prompt
// (a read, save or removal of a locked item) gives up after `prompt` and
// fails with kInteractionNotAllowed, leaving the prompt up for the user
// (an unlock answered later serves the next call); any other call is
// cancelled after `call` and fails with kNotAvailable.

#include "core/secrets/KeychainStoreError.h"
#include "core/secrets/SecretEngine.h"

#include <chrono>
#include <expected>
#include <memory>
#include <string>

namespace tavrin::platform {

struct SecretServiceLimits {
    std::chrono::milliseconds prompt{60'000};
    std::chrono::milliseconds call{5'000};
};

// Connects to the Secret Service on the session bus (within `limits.call`);
// fails with secret_status::kNotAvailable when there is none.
std::expected<std::unique_ptr<SecretEngine>, KeychainStoreError> makeSecretServiceEngine(SecretServiceLimits limits = {});

// What the keyring is like now, found without unlocking anything (never a
// prompt), each step within `limits.call`: no service runs on the session
// bus (none owns the name, and none the bus starts takes it in time); one
// owns the name but does not answer in time (hung, or stopped); one answers
// but an item of ours, or the default collection new items go to, is
// locked; or it answers and neither is. `moduleUnavailable`: the keyring
// module (kSecretServiceModule) is missing or cannot be loaded, so the
// service was not asked at all. Blocks; any thread.
enum class SecretServiceState { absent, unresponsive, locked, unlocked, moduleUnavailable };
SecretServiceState probeSecretService(SecretServiceLimits limits = {});

// Tests only: loads the keyring module from `file` instead of the program's
// own; called before anything in the process uses the keyring.
void loadSecretServiceModuleFromForTesting(std::string file);

// Gives up every wait on the Secret Service for good, for a program that is
// ending: a call waiting now (an unlock prompt nobody has answered) returns
// at once as one past its limit, leaving its prompt to the daemon, and every
// later call fails the same way without reaching the bus. Any thread; the
// threads that were waiting can then be joined without delay.
void abandonSecretServiceWaits();

}  // namespace tavrin::platform
