#include "server.h"

#include <arpa/inet.h>
#include <grpc/support/log.h>
#include <grpcpp/grpcpp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "distribution/distribution.h"
#include "logger.h"
#include "numtext/numtext.h"
#include "quantile/quantile.grpc.pb.h"

namespace quantiled {
namespace {

// The server type: GetQuantile as a raw callback method, so that the request is decoded here
// and a missing required field is reported by name, before any "Received" line.
class QuantileServer final
    : public quantile::Quantile::WithRawCallbackMethod_GetQuantile<quantile::Quantile::Service> {
 public:
  grpc::ServerUnaryReactor* GetQuantile(grpc::CallbackServerContext* context, const grpc::ByteBuffer* request,
                                        grpc::ByteBuffer* response) override {
    grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
    reactor->Finish(handle(*request, *response));
    return reactor;
  }

 private:
  static grpc::Status handle(const grpc::ByteBuffer& request, grpc::ByteBuffer& response) {
    std::string bytes;
    std::vector<grpc::Slice> slices;
    if (!request.Dump(&slices).ok()) {
      return grpc::Status(grpc::StatusCode::INTERNAL, "grpc: error unmarshalling request: cannot read the message");
    }
    for (const grpc::Slice& s : slices) bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());

    quantile::QuantileRequest in;
    if (!in.ParsePartialFromString(bytes)) {
      return grpc::Status(grpc::StatusCode::INTERNAL,
                          "grpc: error unmarshalling request: proto: cannot parse invalid wire-format data");
    }
    // proto2 required fields, checked here to name the first one missing (the generated code
    // is the lite runtime's, which does not name them).
    const char* missing = !in.has_alpha() ? "alpha" : !in.has_beta() ? "beta" : !in.has_p() ? "p" : nullptr;
    if (missing != nullptr) {
      return grpc::Status(grpc::StatusCode::INTERNAL, "grpc: error unmarshalling request: proto: required field " +
                                                          in.GetTypeName() + "." + missing + " not set");
    }
    logLine("Received: " + numtext::formatLog(in.alpha()) + ", " + numtext::formatLog(in.beta()) + ", " +
            numtext::formatLog(in.p()));
    distribution::Result q = distribution::quantile(in.alpha(), in.beta(), in.p());
    if (!q.ok()) return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, q.error);

    quantile::QuantileReply out;
    out.set_result(q.value);
    std::string encoded = out.SerializeAsString();
    grpc::Slice slice(encoded);
    response = grpc::ByteBuffer(&slice, 1);
    return grpc::Status::OK;
  }
};

// gRPC's own messages go through the program's logger, so that every line keeps the date
// prefix; those below error are dropped.
void grpcLog(gpr_log_func_args* args) {
  if (args->severity < GPR_LOG_SEVERITY_ERROR) return;
  logLine(std::string("grpc: ") + args->message);
}

std::string lowerFirst(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

// Binds and listens on the port the way the RPC layer will (dual-stack wildcard, address
// reuse), to report the cause of a failure; tells whether the host has IPv6.
bool probeListen(int port, bool& ipv6, std::string& cause) {
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ipv6 = fd >= 0;
  int one = 1, zero = 0;
  int rc;
  if (ipv6) {
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_any;
    addr.sin6_port = htons(static_cast<uint16_t>(port));
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } else {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      cause = "listen tcp :" + std::to_string(port) + ": socket: " + lowerFirst(std::strerror(errno));
      return false;
    }
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  if (rc != 0) {
    cause = "listen tcp :" + std::to_string(port) + ": bind: " + lowerFirst(std::strerror(errno));
    ::close(fd);
    return false;
  }
  if (::listen(fd, 16) != 0) {
    cause = "listen tcp :" + std::to_string(port) + ": listen: " + lowerFirst(std::strerror(errno));
    ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

void serveQuantile(std::int64_t port) {
  gpr_set_log_verbosity(GPR_LOG_SEVERITY_ERROR);
  gpr_set_log_function(grpcLog);
  // The option is 64-bit; a port outside 0-65535 would silently listen modulo 65536.
  if (port < 0 || port > 65535) fatal("failed to listen: invalid port " + std::to_string(port));
  bool ipv6 = false;
  std::string cause;
  if (!probeListen(static_cast<int>(port), ipv6, cause)) fatal("failed to listen: " + cause);

  std::string host = ipv6 ? "[::]" : "0.0.0.0";
  QuantileServer service;
  grpc::ServerBuilder builder;
  int selected = 0;
  builder.AddListeningPort(host + ":" + std::to_string(port), grpc::InsecureServerCredentials(), &selected);
  // SO_REUSEPORT would let a second server share the port silently.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  builder.RegisterService(&service);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server || selected == 0) {
    fatal("failed to listen: listen tcp :" + std::to_string(port) + ": the RPC layer could not bind the port");
  }
  logLine("server listening at " + host + ":" + std::to_string(selected));
  server->Wait();
  fatal("failed to serve: the server stopped");
}

}  // namespace quantiled
