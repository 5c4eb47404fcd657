// Per-user data protection: data sealed here can only be opened by the same user
// on the same machine. An authenticated cipher (XSalsa20-Poly1305) with a random
// key kept owner-only in the user's data directory; a copied blob is useless to
// another account, and a changed blob does not open.
#pragma once

#include <string>

namespace orvsys {

// The key file: $XDG_DATA_HOME/orvmeeting/datakey, or ~/.local/share/orvmeeting/datakey
// when XDG_DATA_HOME is unset or not absolute. Read at every call, never cached.
std::string data_protection_key_path();

// Seals plain into *sealed. The key (32 random bytes, mode 0600, in a 0700 folder)
// is created on first use. False when no usable key can be had.
bool protect_data(const std::string& plain, std::string* sealed);

// Opens a blob of protect_data. False for a blob of another key, a changed or cut
// blob, or when the key is missing or unsafe (not a regular file of this user,
// readable by others, wrong size).
bool unprotect_data(const std::string& sealed, std::string* plain);

// True when blob has the layout protect_data writes (a cheap check, no key used).
bool is_protected_blob(const std::string& blob);

}  // namespace orvsys
