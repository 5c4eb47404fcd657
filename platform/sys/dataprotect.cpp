/*
 * Seals and opens strings with libsodium's secretbox under one key file per user. A blob is the
 * magic, a random nonce and then the box, which holds the authentication tag and the ciphertext.
 * Both directions need libsodium initialised and a key path, then read the key from disk. Only
 * sealing may create a key, since a new one could not open an existing blob. The output string is
 * assigned only on success, so on failure the caller's value stays as it was.
 */
#include "sys/dataprotect.h"

#include "sys/privatefiles.h"

#include <sodium.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace orvsys {

namespace {

const char kMagic[4] = {'O', 'P', 'D', '1'};
constexpr size_t kMagicSize = sizeof(kMagic);
constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;
constexpr size_t kNonceSize = crypto_secretbox_NONCEBYTES;
constexpr size_t kMacSize = crypto_secretbox_MACBYTES;
// 4 + 24 = 28 bytes stand before the box; with the 16-byte tag the smallest blob, that of an empty
// string, has 44.
constexpr size_t kHeaderSize = kMagicSize + kNonceSize;

// Wipes the key when it goes out of scope.
struct Key {
    unsigned char bytes[kKeySize];
    Key() { sodium_memzero(bytes, sizeof bytes); }
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

// Only Missing leads to a new key. An Unusable file is left in place, as replacing it would make
// the blobs sealed with its key impossible to open.
enum class KeyState { Ok, Missing, Unusable };

// Moves all size bytes with io (read or write), going on after short transfers
// and interrupts; false on an error or an end before all are moved.
template <class Byte, class Io>
bool transfer_all(int fd, Byte* data, size_t size, Io io)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = io(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool read_all(int fd, unsigned char* out, size_t size)
{
    return transfer_all(fd, out, size, ::read);
}

bool write_all(int fd, const unsigned char* data, size_t size)
{
    return transfer_all(fd, data, size, ::write);
}

KeyState read_key(const std::string& path, Key* key)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyState::Missing : KeyState::Unusable;
    struct stat st;
    // The checks use the open descriptor, so the file checked is the file read. Any permission for
    // group or others disqualifies it: 0640 & 077 is 040, not 0. The bytes are read last, once
    // owner and size hold.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()
              && (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(kKeySize)
              && read_all(fd, key->bytes, kKeySize);
    close(fd);
    return ok ? KeyState::Ok : KeyState::Unusable;
}

// Writes a fresh key beside the final name and links it into place, so that a
// reader never sees a half-written key and a concurrent creator's key wins intact.
KeyState create_key(const std::string& path, Key* key)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!make_private_folder(folder))
        return KeyState::Unusable;
    Key fresh;
    randombytes_buf(fresh.bytes, kKeySize);

    std::string temp = folder + "/.datakey.XXXXXX";
    int fd = mkstemp(&temp[0]);  // mode 0600
    if (fd < 0)
        return KeyState::Unusable;
    // The key reaches the disk before the final name exists, so a crash cannot leave that name on
    // an empty file.
    bool written = fchmod(fd, 0600) == 0 && write_all(fd, fresh.bytes, kKeySize) && fsync(fd) == 0;
    close(fd);
    if (!written) {
        unlink(temp.c_str());
        return KeyState::Unusable;
    }
    int linked = link(temp.c_str(), path.c_str());
    // Saved because unlink may overwrite errno. EEXIST means that another creator was first, which
    // is no failure here.
    int linkError = errno;
    unlink(temp.c_str());
    if (linked != 0 && linkError != EEXIST) {
        // A file system without hard links: create the name exclusively instead.
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            written = write_all(fd, fresh.bytes, kKeySize) && fsync(fd) == 0;
            close(fd);
            if (!written) {
                // A partial key left behind would be Unusable at every later call, and no new one
                // would be made.
                unlink(path.c_str());
                return KeyState::Unusable;
            }
        } else if (errno != EEXIST) {
            return KeyState::Unusable;
        }
    }
    // Read back instead of copying the fresh key, since the one in place may be another creator's;
    // it must also pass the same checks.
    return read_key(path, key);
}

bool ready()
{
    // sodium_init returns 1 when it was already done, so only a negative result is a failure. The
    // static runs it once, even with several threads.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

}  // namespace

std::string data_protection_key_path()
{
    const std::string folder = user_data_folder();
    return folder.empty() ? std::string() : folder + "/datakey";
}

bool protect_data(const std::string& plain, std::string* sealed)
{
    const std::string path = data_protection_key_path();
    if (!ready() || path.empty() || !sealed)
        return false;
    Key key;
    KeyState state = read_key(path, &key);
    if (state == KeyState::Missing)
        state = create_key(path, &key);
    if (state != KeyState::Ok)
        return false;

    std::string out(kHeaderSize + kMacSize + plain.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(&out[0]);
    std::memcpy(bytes, kMagic, kMagicSize);
    unsigned char* nonce = bytes + kMagicSize;
    // A new nonce for each blob: using one twice under the same key would expose relations between
    // the texts.
    randombytes_buf(nonce, kNonceSize);
    if (crypto_secretbox_easy(bytes + kHeaderSize, reinterpret_cast<const unsigned char*>(plain.data()),
                              plain.size(), nonce, key.bytes) != 0)
        return false;
    *sealed = std::move(out);
    return true;
}

bool unprotect_data(const std::string& sealed, std::string* plain)
{
    const std::string path = data_protection_key_path();
    if (!ready() || path.empty() || !plain || !is_protected_blob(sealed))
        return false;
    Key key;
    if (read_key(path, &key) != KeyState::Ok)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
    // is_protected_blob has made sure of at least 44 bytes, so neither subtraction wraps: a blob
    // of 49 gives a box of 21 and a text of 5.
    const size_t boxSize = sealed.size() - kHeaderSize;
    std::string out(boxSize - kMacSize, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(&out[0]), bytes + kHeaderSize, boxSize,
                                   bytes + kMagicSize, key.bytes) != 0) {
        sodium_memzero(&out[0], out.size());
        return false;
    }
    *plain = std::move(out);
    return true;
}

bool is_protected_blob(const std::string& blob)
{
    return blob.size() >= kHeaderSize + kMacSize && std::memcmp(blob.data(), kMagic, kMagicSize) == 0;
}

}  // namespace orvsys
