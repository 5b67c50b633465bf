/*
 * Seals and opens small secrets with AES-256-GCM under the key from the user's key file. Sealing
 * packs everything but the key into one string, and opening cuts that string apart by fixed sizes,
 * so both sides must agree on the layout and on the authenticated header. Sealing may create the
 * key; opening only loads an existing one.
 */
#include "secretstore.h"

#include "secretkeyfile.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace platform {

namespace {

// Block layout: magic, 12-byte nonce, ciphertext, 16-byte tag. The magic is also the
// additional authenticated data, so a block cannot be re-labelled.
const std::string kMagic("RVSECRET1", 9);
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char* bytes(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* bytes(std::string& text)
{
    return reinterpret_cast<unsigned char*>(text.data());
}

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

} // namespace

// The smallest block, one with an empty secret, has 9 + 12 + 16 = 37 bytes. unprotectBytes relies
// on this minimum for its substr offsets and the subtraction of the tag size.
bool isProtectedBlock(const std::string& data)
{
    return data.size() >= kMagic.size() + kNonceSize + kTagSize && data.compare(0, kMagic.size(), kMagic) == 0;
}

std::optional<std::string> protectBytes(const std::string& plain, std::string* error)
{
    const std::optional<std::string> key = loadOrCreateSecretKey(error);
    if (!key)
        return std::nullopt;
    std::string nonce(kNonceSize, '\0');
    // Each call draws a fresh nonce, because GCM loses its protection when a nonce repeats under
    // one key. Sealing the same text twice therefore gives different blocks.
    if (RAND_bytes(bytes(nonce), kNonceSize) != 1) {
        setError(error, "no random bytes for the nonce");
        return std::nullopt;
    }
    CipherContext ctx(EVP_CIPHER_CTX_new());
    std::string cipher(plain.size(), '\0');
    std::string tag(kTagSize, '\0');
    int length = 0;
    // The order is fixed: key and nonce, then the header with a null output, which marks it as
    // authenticated only, then the text. The tag can be fetched only after the final step. GCM
    // does not pad, so the ciphertext is as long as the text.
    const bool ok = ctx
        && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(*key), bytes(nonce)) == 1
        && EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytes(kMagic), int(kMagic.size())) == 1
        && EVP_EncryptUpdate(ctx.get(), bytes(cipher), &length, bytes(plain), int(plain.size())) == 1
        && EVP_EncryptFinal_ex(ctx.get(), bytes(cipher) + length, &length) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, bytes(tag)) == 1;
    if (!ok) {
        setError(error, "encryption failed");
        return std::nullopt;
    }
    return kMagic + nonce + cipher + tag;
}

std::optional<std::string> unprotectBytes(const std::string& sealed, std::string* error)
{
    if (!isProtectedBlock(sealed)) {
        setError(error, "not a protected block");
        return std::nullopt;
    }
    // A newly made key could not open an existing block, so a missing key is an error here.
    const std::optional<std::string> key = loadSecretKey(error);
    if (!key)
        return std::nullopt;
    const std::string nonce = sealed.substr(kMagic.size(), kNonceSize);
    const size_t cipherStart = kMagic.size() + kNonceSize;
    // In a 42-byte block the ciphertext starts at 9 + 12 = 21 and has 42 - 21 - 16 = 5 bytes.
    const std::string cipher = sealed.substr(cipherStart, sealed.size() - cipherStart - kTagSize);
    std::string tag = sealed.substr(sealed.size() - kTagSize);
    std::string plain(cipher.size(), '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    // The expected tag must be set before the final step, which compares it. Until that succeeds
    // the decrypted bytes are unverified, so plain is returned only after the whole chain has
    // passed.
    const bool ok = ctx
        && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(*key), bytes(nonce)) == 1
        && EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes(kMagic), int(kMagic.size())) == 1
        && EVP_DecryptUpdate(ctx.get(), bytes(plain), &length, bytes(cipher), int(cipher.size())) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) == 1
        && EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + length, &length) == 1;
    if (!ok) {
        setError(error, "the block does not open under this user's key (another user, another key or damaged)");
        return std::nullopt;
    }
    return plain;
}

} // namespace platform
