#!/usr/bin/python3
"""The RPC peer: a Python grpcio Quantile server whose GetQuantile calls scipy's beta.ppf.

usage: scipy_server.py <stubs folder> <port>
"""

import sys
from concurrent import futures

import grpc
from scipy.stats import beta as beta_dist

sys.path.insert(0, sys.argv[1])
import quantile_pb2  # noqa: E402
import quantile_pb2_grpc  # noqa: E402


class Quantile(quantile_pb2_grpc.QuantileServicer):
    def GetQuantile(self, request, context):
        return quantile_pb2.QuantileReply(result=float(beta_dist.ppf(request.p, request.alpha, request.beta)))


def main():
    server = grpc.server(futures.ThreadPoolExecutor(max_workers=16))
    quantile_pb2_grpc.add_QuantileServicer_to_server(Quantile(), server)
    port = server.add_insecure_port("[::]:%s" % sys.argv[2])
    server.start()
    print("scipy server listening at [::]:%d" % port, file=sys.stderr, flush=True)
    server.wait_for_termination()


if __name__ == "__main__":
    main()
