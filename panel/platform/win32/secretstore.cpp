#include "secretstore.h"

#include <windows.h>
#include <wincrypt.h>

#include <string>

namespace platform {

namespace {

// Every block the data-protection API makes starts with its version (1) and the provider's
// identifier; Wine writes a marker of its own in the identifier's place.
const std::string kWindowsHeader("\x01\0\0\0\xD0\x8C\x9D\xDF\x01\x15\xD1\x11\x8C\x7A\x00\xC0\x4F\xC2\x97\xEB", 20);
const std::string kWineHeader("\x01\0\0\0Wine Crypt32 ok\0", 20);
// The Linux build's blocks, in a tree copied from there, never open here; they must not read
// as a plain password either.
const std::string kLinuxHeader("RVSECRET1", 9);

bool startsWith(const std::string& bytes, const std::string& header)
{
    return bytes.size() > header.size() && bytes.compare(0, header.size(), header) == 0;
}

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
    return startsWith(bytes, kWindowsHeader) || startsWith(bytes, kWineHeader) || startsWith(bytes, kLinuxHeader);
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
