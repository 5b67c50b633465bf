/*
 * Finds, creates and reads the user's 32-byte key file. Creation writes a complete temporary file
 * beside the target and then links it to the final name, so a reader finds either no key or a
 * whole one. Loading accepts the file only after checking its type, owner, mode and size, and
 * loadOrCreateSecretKey goes through that same load even for a key it has just made.
 */
#include "secretkeyfile.h"

#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t kKeySize = 32;

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Reads errno, so it must be called before any other call that could change it.
std::string systemReason(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(geteuid()))
        return entry->pw_dir;
    return "/";
}

// "/a/b" gives "/a", "/a" gives "/" and a bare name gives ".". Both "/" and "." are their own
// parent, which is where the recursion in makeFolders stops.
std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Creates the folder and its missing parents; new folders get mode 0700.
bool makeFolders(const std::string& folder, std::string* error)
{
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) || (setError(error, folder + " is not a folder"), false);
    if (folder != parentOf(folder) && !makeFolders(parentOf(folder), error))
        return false;
    // EEXIST is accepted because another process may have made the folder since the stat above.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        setError(error, systemReason("cannot create", folder));
        return false;
    }
    return true;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { if (m_fd >= 0) close(m_fd); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// write may take only part of the data or be interrupted by a signal, so the loop goes on from the
// bytes already written.
bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool createKeyFile(const std::string& path, std::string* error)
{
    if (!makeFolders(parentOf(path), error))
        return false;
    std::string key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(kKeySize)) != 1) {
        setError(error, "no random bytes for the key");
        return false;
    }
    // The temporary file lies in the key's own folder because a hard link cannot cross file
    // systems. mkostemp replaces the X characters in place, so the string then holds the real
    // name.
    std::string temporary = path + ".XXXXXX";
    FileDescriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        setError(error, systemReason("cannot create", temporary));
        return false;
    }
    // The mode is set before the key is written, and the data is flushed before the file gets its
    // final name.
    const bool written = fchmod(fd.get(), 0600) == 0 && writeAll(fd.get(), key) && fsync(fd.get()) == 0;
    // link() fails when the key already exists, so a key made by a concurrent start wins.
    const bool linked = written && (link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    if (!linked)
        setError(error, systemReason("cannot write", path));
    // Removes only the temporary name; after a successful link the key lives on under its own. It
    // comes after setError because unlink may change errno.
    unlink(temporary.c_str());
    return linked;
}

} // namespace

std::string secretKeyFilePath()
{
    if (const char* file = std::getenv("RIGDOCK_KEY_FILE"); file && *file)
        return file;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored. With HOME=/home/user and neither variable set, the
    // result is /home/user/.config/rigdock/secret.key.
    const std::string base = config && *config == '/' ? std::string(config) : homeFolder() + "/.config";
    return base + "/rigdock/secret.key";
}

std::optional<std::string> loadSecretKey(std::string* error)
{
    const std::string path = secretKeyFilePath();
    // O_NOFOLLOW refuses a symbolic link in the last part of the path.
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        setError(error, systemReason("cannot open the key file", path));
        return std::nullopt;
    }
    struct stat info {};
    // The checks use the open descriptor, so they concern the very file that is read below. Mode
    // 0640 fails because 0640 & 077 is 040; 0600 leaves 0.
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()
        || (info.st_mode & 077) != 0 || info.st_size != off_t(kKeySize)) {
        setError(error, "the key file " + path + " must be a 32-byte file of mode 0600 owned by this user");
        return std::nullopt;
    }
    std::string key(kKeySize, '\0');
    if (read(fd.get(), key.data(), kKeySize) != ssize_t(kKeySize)) {
        setError(error, systemReason("cannot read the key file", path));
        return std::nullopt;
    }
    return key;
}

std::optional<std::string> loadOrCreateSecretKey(std::string* error)
{
    const std::string path = secretKeyFilePath();
    struct stat info {};
    // Only a missing file leads to a new key. One that exists but is unsuitable is left for
    // loadSecretKey to refuse, since replacing it would make every block sealed under it
    // unreadable.
    if (lstat(path.c_str(), &info) != 0 && errno == ENOENT && !createKeyFile(path, error))
        return std::nullopt;
    // Reading the file back, rather than returning the generated bytes, gives the loser of a
    // creation race the winner's key.
    return loadSecretKey(error);
}

} // namespace platform
