#pragma once
// The machine's environment file, which the machine reads through its shared folder:
//   PONDERA_DOMAIN=<domain>\r\nPONDERA_HTTP_PORT=<port>\r\nPONDERA_HTTPS_PORT=<port>\r\n
// written byte for byte alike on every platform. It is read back by key: a line counts for a
// key when it holds the key anywhere, and the value is the text after the line's last "=".
// Lines are read in pieces of at most 999 bytes.
//
// Paths are 8-bit paths in the system's code page. Any thread; the callers serialise writers.

#include <string>

// Replaces the file (the folder must exist), so that a reader sees the old file or the new
// one. False when it cannot be written, or when the domain holds a line break, which would
// make lines of its own.
bool writeVmEnvFile(const std::string& path, const std::string& domain, int httpPort, int httpsPort);

// The first line holding "PONDERA_DOMAIN" ends the reading; when it has a "=", *domain becomes
// the text after the last one, without trailing CR and LF. A missing file leaves *domain as
// it was. True when *domain is then not empty.
bool readVmEnvDomain(const std::string& path, std::string* domain);

// A missing file leaves both as they were; otherwise both start at 0 and each takes the
// leading digits after the last "=" of the first line holding its key. A value outside 1 to
// 65535 reads as 0, so that the caller draws new ports.
void readVmEnvPorts(const std::string& path, int* httpPort, int* httpsPort);

// Truncates the file to zero bytes (creating it when missing); nothing happens when it
// cannot be opened.
void emptyVmEnvFile(const std::string& path);
