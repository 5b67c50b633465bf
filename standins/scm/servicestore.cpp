/*
 * Keeps each service record as one YAML file in the services directory of a state folder. Loading
 * sorts a file into found, missing or bad instead of passing parse faults on as exceptions, and
 * load by name also treats a deleted service without a process as missing. Changes go through a
 * temporary file and a rename. The store holds only a reference to the folder, which must outlive
 * it.
 */
#include "servicestore.h"

#include "servicename.h"
#include "servicestate.h"
#include "statefolder.h"
#include "uniquefd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace scm {

namespace {

struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        // write may take less than offered: if 200 of 300 bytes go out, the next pass offers the
        // remaining 100. A result of 0 counts as failure, so the loop cannot spin without
        // progress.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::string timeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &local);
    return text;
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

ServiceStore::ServiceStore(const StateFolder& folder) : m_folder(folder) {}

RecordLoad ServiceStore::loadFile(const std::string& path) const
{
    RecordLoad result;
    result.path = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Only ENOENT means that there is no such record. A file that exists but cannot be opened
        // is Bad, so its name does not look free.
        result.kind = errno == ENOENT ? RecordLoad::Kind::Missing : RecordLoad::Kind::Bad;
        result.error = path + ": " + std::strerror(errno);
        return result;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        result.record = recordFromYaml(text.str());
    } catch (const std::exception& error) {
        result.kind = RecordLoad::Kind::Bad;
        result.error = path + ": " + error.what();
        return result;
    }
    // save and remove build their path from the record's name, not from the path it was loaded
    // from. Without this check a copied file could lead to changes in another service's record. A
    // record named "Web" must lie in "web.yml".
    if (fileNameOf(path) != lowerCase(result.record.name) + ".yml") {
        result.kind = RecordLoad::Kind::Bad;
        result.error = path + ": the name " + result.record.name + " does not match the file name";
        return result;
    }
    result.kind = RecordLoad::Kind::Found;
    return result;
}

RecordLoad ServiceStore::load(const std::string& name) const
{
    RecordLoad result = loadFile(m_folder.recordPath(name));
    // Only the kind changes; the record and path of the vanished service stay filled in.
    if (result.kind == RecordLoad::Kind::Found && hasVanished(result.record))
        result.kind = RecordLoad::Kind::Missing;
    return result;
}

std::vector<std::string> ServiceStore::recordFiles() const
{
    std::vector<std::string> files;
    std::unique_ptr<DIR, DirClose> dir(opendir(m_folder.servicesDir().c_str()));
    if (!dir)
        return files;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        // The suffix test leaves out files such as "web.yml.tmp-a1B2c3" and
        // "web.yml.bad-20300102T030405", which lie in the same directory.
        if (name[0] != '.' && endsWith(name, ".yml"))
            files.push_back(m_folder.servicesDir() + "/" + name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool ServiceStore::save(const ServiceRecord& record, std::string* error) const
{
    const std::string path = m_folder.recordPath(record.name);
    // The temporary file lies beside the target because rename does not work across file systems.
    // mkostemp replaces the six X in place, so the string then holds the real name.
    std::string temporary = path + ".tmp-XXXXXX";
    UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.isValid()) {
        *error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    // The data is synced before the rename, so that the final name does not come to stand for
    // unwritten content after a crash.
    const bool written = writeAll(fd.get(), recordToYaml(record)) && fsync(fd.get()) == 0;
    fd.reset();
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool ServiceStore::remove(const ServiceRecord& record, std::string* error) const
{
    const std::string path = m_folder.recordPath(record.name);
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        *error = "cannot remove " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string ServiceStore::moveAside(const std::string& path, std::string* error) const
{
    // Never over an earlier one moved aside in the same second: link() refuses an existing name.
    const std::string base = path + ".bad-" + timeStamp();
    // The names tried are the base, then "-2" up to "-100". Only a taken name leads to the next
    // attempt; another error ends the loop at once.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (link(path.c_str(), aside.c_str()) == 0) {
            unlink(path.c_str());
            return aside;
        }
        if (errno != EEXIST)
            break;
    }
    *error = "cannot move " + path + " aside: " + std::strerror(errno);
    return {};
}

void ServiceStore::removeVanished() const
{
    for (const std::string& path : recordFiles()) {
        // loadFile is used because load would report these very records as Missing. Bad files stay
        // where they are.
        const RecordLoad loaded = loadFile(path);
        std::string ignored;
        if (loaded.kind == RecordLoad::Kind::Found && hasVanished(loaded.record))
            remove(loaded.record, &ignored);
    }
}

} // namespace scm
