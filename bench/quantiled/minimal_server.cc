// The RPC limit: a minimal gRPC Quantile server with the same raw-callback structure as
// quantiled, calling Boost directly, with no guard layer and no logging.
//
// usage: quantiled_bench_minimal_server <port>
#include <grpcpp/grpcpp.h>

#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/beta.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quantile/quantile.grpc.pb.h"

namespace {

namespace bmp = boost::math::policies;
using Policy = bmp::policy<bmp::domain_error<bmp::ignore_error>, bmp::pole_error<bmp::ignore_error>,
                           bmp::overflow_error<bmp::ignore_error>, bmp::underflow_error<bmp::ignore_error>,
                           bmp::evaluation_error<bmp::ignore_error>, bmp::rounding_error<bmp::ignore_error>>;

// The raw variant hands over the undecoded request and response buffers, so GetQuantile() does the
// protobuf parsing and encoding itself.
class Minimal final : public quantile::Quantile::WithRawCallbackMethod_GetQuantile<quantile::Quantile::Service> {
 public:
  grpc::ServerUnaryReactor* GetQuantile(grpc::CallbackServerContext* context, const grpc::ByteBuffer* request,
                                        grpc::ByteBuffer* response) override {
    // The context owns this reactor, so nothing here deletes it; each path must call Finish()
    // exactly once.
    grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
    std::vector<grpc::Slice> slices;
    // A message may arrive in several slices, which are joined because the parser is given one
    // contiguous string.
    request->Dump(&slices);
    std::string bytes;
    for (const grpc::Slice& s : slices) bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
    quantile::QuantileRequest in;
    if (!in.ParseFromString(bytes)) {
      reactor->Finish(grpc::Status(grpc::StatusCode::INTERNAL, "bad request"));
      return reactor;
    }
    quantile::QuantileReply out;
    // Under the ignore_error policy, arguments outside the domain give a NaN as the result instead
    // of an exception.
    out.set_result(boost::math::ibeta_inv(in.alpha(), in.beta(), in.p(), Policy()));
    std::string encoded = out.SerializeAsString();
    // The slice holds its own copy of the encoded bytes, and the response must be filled before
    // Finish() sends it.
    grpc::Slice slice(encoded);
    *response = grpc::ByteBuffer(&slice, 1);
    reactor->Finish(grpc::Status::OK);
    return reactor;
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string port = argc > 1 ? argv[1] : "50052";
  Minimal service;
  grpc::ServerBuilder builder;
  // Receives the port actually bound, which differs from the argument when that is 0; it stays 0
  // when binding fails, which the check below relies on.
  int selected = 0;
  builder.AddListeningPort("[::]:" + port, grpc::InsecureServerCredentials(), &selected);
  // Without this, a second server could share the port on Linux and take part of the calls instead
  // of failing to start.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  builder.RegisterService(&service);
  auto server = builder.BuildAndStart();
  if (!server || selected == 0) {
    std::fprintf(stderr, "minimal server: cannot listen on %s\n", port.c_str());
    return 1;
  }
  std::fprintf(stderr, "minimal server listening at [::]:%d\n", selected);
  // Blocks for good, as nothing here shuts the server down; the process is ended from outside.
  server->Wait();
  return 0;
}
