// The gRPC Quantile server.
#pragma once

#include <cstdint>

namespace quantiled {

// Listens on TCP port `port` at all interfaces and serves until the process ends. Failures
// end the process with a fatal log line ("failed to listen: ...", "failed to serve: ...").
void serveQuantile(std::int64_t port);

}  // namespace quantiled
