#include "secretstore.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>

namespace platform {

namespace {

// Every block the data-protection API makes starts with its version (1) and the
// provider's identifier.
const unsigned char kHeader[] = {0x01, 0x00, 0x00, 0x00, 0xD0, 0x8C, 0x9D, 0xDF, 0x01, 0x15,
                                 0xD1, 0x11, 0x8C, 0x7A, 0x00, 0xC0, 0x4F, 0xC2, 0x97, 0xEB};

void setError(std::string* error, const char* what)
{
    if (error)
        *error = std::string(what) + " failed with error " + std::to_string(GetLastError());
}

DATA_BLOB blobOf(const std::string& data)
{
    DATA_BLOB blob;
    blob.cbData = DWORD(data.size());
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(data.data()));
    return blob;
}

std::string takeBlob(DATA_BLOB& blob)
{
    std::string data(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return data;
}

} // namespace

bool isProtectedBlock(const std::string& bytes)
{
    return bytes.size() > sizeof(kHeader) && std::memcmp(bytes.data(), kHeader, sizeof(kHeader)) == 0;
}

std::optional<std::string> protectBytes(const std::string& plain, std::string* error)
{
    DATA_BLOB input = blobOf(plain);
    DATA_BLOB output {};
    if (!CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output)) {
        setError(error, "CryptProtectData");
        return std::nullopt;
    }
    return takeBlob(output);
}

std::optional<std::string> unprotectBytes(const std::string& sealed, std::string* error)
{
    DATA_BLOB input = blobOf(sealed);
    DATA_BLOB output {};
    if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output)) {
        setError(error, "CryptUnprotectData");
        return std::nullopt;
    }
    return takeBlob(output);
}

} // namespace platform
