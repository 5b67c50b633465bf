/*
 * Writes and reads a small text file of KEY=value lines holding a domain and two ports. The writer
 * builds the whole text and hands it to saveWholeFile; the readers go line by line, look for a key
 * anywhere in the line and take what follows the last "=".
 */
#include "vmenvfile.h"

#include "savefile.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// fgets stores at most 999 characters and a terminating zero; a longer line arrives in pieces,
// each handled as a line.
constexpr int kLineBytes = 1000;
constexpr int kMaxPort = 65535;

// unique_ptr skips the deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileClose>;

// Binary: the same bytes on every platform, CR LF left for the readers to strip.
FileHandle openForReading(const std::string& path)
{
    return FileHandle(std::fopen(path.c_str(), "rb"));
}

// The leading decimal digits; 0 when there are none or the number leaves 1 to 65535.
int portValue(const char* text)
{
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Testing after each digit also keeps value from overflowing on a long number. "8080\r\n"
        // gives 8080, while "70000" gives 0.
        if (value > kMaxPort)
            return 0;
    }
    return int(value);
}

// The port of a line holding its key; a line without "=" changes nothing.
void readPortLine(const char* line, int* port)
{
    if (const char* equals = std::strrchr(line, '='))
        *port = portValue(equals + 1);
}

} // namespace

bool writeVmEnvFile(const std::string& path, const std::string& domain, int httpPort, int httpsPort)
{
    // A line break in the domain would end its line early and turn the rest into a line of its
    // own.
    if (domain.find_first_of("\r\n") != std::string::npos)
        return false;
    const std::string text = "PONDERA_DOMAIN=" + domain + "\r\nPONDERA_HTTP_PORT=" + std::to_string(httpPort)
        + "\r\nPONDERA_HTTPS_PORT=" + std::to_string(httpsPort) + "\r\n";
    return saveWholeFile(QString::fromLocal8Bit(path.c_str()), QByteArray::fromStdString(text));
}

bool readVmEnvDomain(const std::string& path, std::string* domain)
{
    const FileHandle file = openForReading(path);
    if (!file)
        return false;
    char line[kLineBytes] = {};
    while (std::fgets(line, sizeof line, file.get())) {
        if (!std::strstr(line, "PONDERA_DOMAIN"))
            continue;
        if (const char* equals = std::strrchr(line, '=')) {
            *domain = equals + 1;
            // fgets keeps the line end, which would otherwise become part of the domain.
            while (!domain->empty() && (domain->back() == '\r' || domain->back() == '\n'))
                domain->pop_back();
        }
        break;
    }
    return !domain->empty();
}

void readVmEnvPorts(const std::string& path, int* httpPort, int* httpsPort)
{
    const FileHandle file = openForReading(path);
    // A file that cannot be opened leaves the caller's numbers as they were; once it is open both
    // restart at 0, which then means no usable port was found.
    if (!file)
        return;
    *httpPort = 0;
    *httpsPort = 0;
    char line[kLineBytes] = {};
    // A port still at 0 keeps the search going, so a later line with the same key can supply it.
    while ((*httpPort == 0 || *httpsPort == 0) && std::fgets(line, sizeof line, file.get())) {
        if (std::strstr(line, "PONDERA_HTTP_PORT"))
            readPortLine(line, httpPort);
        else if (std::strstr(line, "PONDERA_HTTPS_PORT"))
            readPortLine(line, httpsPort);
    }
}

void emptyVmEnvFile(const std::string& path)
{
    // Opening with "wb" cuts an existing file to zero length or creates an empty one; the handle
    // closes it on return.
    FileHandle file(std::fopen(path.c_str(), "wb"));
}
