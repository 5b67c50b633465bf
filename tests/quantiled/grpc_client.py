#!/usr/bin/python3
"""The gRPC Quantile server against an independent client (Debian's python3-grpcio, stubs
generated from the project's quantile.proto with grpc_tools; raw byte requests for the
missing-field and garbage cases).

usage: grpc_client.py <quantiled binary> <quantile.proto>
"""

import os
import re
import signal
import struct
import sys
import time

import grpc

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qtest  # noqa: E402

LISTEN = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d server listening at (\[::\]|0\.0\.0\.0):(\d+)$")


def raw_call(channel, method, payload, timeout=10):
    call = channel.unary_unary(method, request_serializer=None, response_deserializer=None)
    return call(payload, timeout=timeout)


def double_field(number, value):
    return bytes([(number << 3) | 1]) + struct.pack("<d", value)


def main():
    binary, proto = sys.argv[1], sys.argv[2]
    pb, pb_grpc = qtest.generate_stubs(proto)
    f = qtest.Failures()

    server = qtest.Server(binary, port=0)
    if not f.check(server.wait_listening(), "the server did not report listening: %r" % server.log()):
        f.finish("grpc_client")
    f.check(LISTEN.match(server.log()[0].rstrip("\n")) is not None, "listening line %r" % server.log()[0])

    channel = grpc.insecure_channel(server.target())
    stub = pb_grpc.QuantileStub(channel)

    def ask(alpha, beta, p, timeout=10):
        return stub.GetQuantile(pb.QuantileRequest(alpha=alpha, beta=beta, p=p), timeout=timeout)

    # the exec defaults
    reply = ask(5148, 53, 0.025)
    f.check(0.9869 < reply.result < 0.9870, "quantile(5148, 53, 0.025) = %r" % reply.result)
    f.check(qtest.close(reply.result, qtest.beta_quantile(5148, 53, 0.025), 1e-13), "accuracy of %r" % reply.result)
    for alpha, beta, p in [(2, 3, 0.4), (0.5, 0.5, 0.999), (100, 1e-3, 1e-5), (30, 70, 1e-200)]:
        r = ask(alpha, beta, p).result
        f.check(qtest.close(r, qtest.beta_quantile(alpha, beta, p), 1e-13), "quantile(%r, %r, %r) = %r" % (alpha, beta, p, r))

    # p 0 and 1 whatever the shapes
    f.check(ask(-1, 0, 0).result == 0, "p 0 gives 0")
    f.check(ask(0, -7, 1).result == 1, "p 1 gives 1")

    # values the quantile cannot take: INVALID_ARGUMENT, logged, the next call answered
    for alpha, beta, p in [(5148, 53, 1.5), (5148, 53, -0.5), (0, 53, 0.5), (5, -1, 0.5)]:
        try:
            ask(alpha, beta, p)
            f.check(False, "(%r, %r, %r) was answered" % (alpha, beta, p))
        except grpc.RpcError as e:
            f.check(e.code() == grpc.StatusCode.INVALID_ARGUMENT, "(%r, %r, %r): %s" % (alpha, beta, p, e.code()))
        f.check(0.9869 < ask(5148, 53, 0.025).result < 0.9870, "the call after an invalid one")

    # not-a-number and extreme values are answered normally, in time
    f.check(ask(float("nan"), 53, 0.025).result != ask(float("nan"), 53, 0.025).result, "NaN alpha gives NaN")
    f.check(ask(float("inf"), 53, 0.025).result != ask(float("inf"), 53, 0.025).result, "+Inf alpha gives NaN")
    for alpha, beta, p in [(1e308, 1e-320, 1e-300), (5e-324, 1e300, 0.5), (1e20, 1e20, 0.5), (1e15, 3, 1 - 1e-16),
                           (1e-300, 1e-300, 1e-300), (4.27, 3.02, 1.5e-298), (1e-25, 10, 0.5)]:
        t0 = time.time()
        r = ask(alpha, beta, p).result
        f.check(time.time() - t0 < 1, "(%r, %r, %r) took %.3f s" % (alpha, beta, p, time.time() - t0))
        f.check(r != r or 0 <= r <= 1, "(%r, %r, %r) = %r" % (alpha, beta, p, r))

    # missing required fields: INTERNAL naming the field, and no Received line
    time.sleep(0.3)  # let the reader catch up with the lines of the calls above
    before = len(server.log())
    method = "/quantile.Quantile/GetQuantile"
    cases = [(double_field(1, 5148) + double_field(2, 53), "p"),
             (double_field(2, 53) + double_field(3, 0.5), "alpha"),
             (double_field(1, 1) + double_field(3, 0.5), "beta"),
             (b"", "alpha")]
    for payload, field in cases:
        try:
            raw_call(channel, method, payload)
            f.check(False, "a request without %s was answered" % field)
        except grpc.RpcError as e:
            f.check(e.code() == grpc.StatusCode.INTERNAL, "missing %s: %s" % (field, e.code()))
            f.check(e.details().startswith("grpc: error unmarshalling request: "), "details %r" % e.details())
            f.check(re.search(r"\b%s\b" % field, e.details()) is not None, "details %r name %s" % (e.details(), field))
    # garbage: INTERNAL too
    for payload in [b"\xff\xff\xff\xff", b"\x09\x01", b"\x0a\x05abc"]:
        try:
            raw_call(channel, method, payload)
            f.check(False, "garbage %r was answered" % payload)
        except grpc.RpcError as e:
            f.check(e.code() == grpc.StatusCode.INTERNAL and e.details().startswith("grpc: error unmarshalling request: "),
                    "garbage %r: %s %r" % (payload, e.code(), e.details()))
    # a complete raw request with an unknown field decodes; the reply is a fixed64 double
    reply_bytes = raw_call(channel, method, double_field(1, 2) + double_field(2, 2) + double_field(3, 0.5) + b"\x20\x07")
    f.check(reply_bytes == double_field(1, 0.5), "raw reply %r" % reply_bytes)
    time.sleep(0.2)
    added = [line for line in server.log()[before:] if "Received" in line]
    f.check(len(added) == 1 and added[0].rstrip("\n").endswith("Received: 2, 2, 0.5"),
            "Received lines for the raw calls: %r" % added)

    # any other method or service: UNIMPLEMENTED
    for other in ["/quantile.Quantile/Other", "/quantile.Other/GetQuantile", "/grpc.health.v1.Health/Check"]:
        try:
            raw_call(channel, other, b"")
            f.check(False, "%s was answered" % other)
        except grpc.RpcError as e:
            f.check(e.code() == grpc.StatusCode.UNIMPLEMENTED, "%s: %s" % (other, e.code()))

    # the log: whole dated lines; the Received values in the %v format
    ask(1e6, 53, 1e-5)
    time.sleep(0.2)
    lines = server.log()
    f.check(all(qtest.DATE_PREFIX.match(line) for line in lines), "undated lines: %r" % [l for l in lines if not qtest.DATE_PREFIX.match(l)])
    received = [line.rstrip("\n").split(" ", 2)[2] for line in lines if " Received: " in line]
    f.check("Received: 5148, 53, 0.025" in received, "Received line of the defaults: %r" % received[:3])
    f.check("Received: 5148, 53, 1.5" in received, "Received line of p 1.5")
    f.check("Received: 1e+06, 53, 1e-05" in received, "Received line with exponents: %r" % received[-1:])

    # a second server on the same port: "failed to listen", status 1; the first goes on
    second = qtest.run(binary, ["-port", str(server.port)], timeout=30)
    f.check(second.returncode == 1, "second server status %d" % second.returncode)
    f.check(re.search(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d failed to listen: .*address already in use", second.stderr, re.M)
            is not None, "second server: %r" % second.stderr)
    f.check(0.9869 < ask(5148, 53, 0.025).result < 0.9870, "the first server after the second failed")

    channel.close()
    f.check(server.stop(signal.SIGTERM) == 0, "status after SIGTERM")

    # SIGINT ends it with 0 too
    s2 = qtest.Server(binary, port=0)
    f.check(s2.wait_listening(), "second run listening")
    f.check(s2.stop(signal.SIGINT) == 0, "status after SIGINT")

    # ports outside 0-65535
    for port in ["70000", "-1", "9223372036854775807"]:
        r = qtest.run(binary, ["-port", port], timeout=30)
        f.check(r.returncode == 1 and re.search(r"failed to listen: invalid port %s$" % re.escape(port), r.stderr.strip()),
                "port %s: %d %r" % (port, r.returncode, r.stderr))

    # an exec method that is none of the eight runs the server (service mode)
    s3 = qtest.Server(binary, port=0, extra=["-exec", "-method", "binomial", "10", "0.5", "3"])
    if f.check(s3.wait_listening(), "binomial without -pdf/-cdf runs service mode: %r" % s3.log()):
        with grpc.insecure_channel(s3.target()) as ch:
            r = pb_grpc.QuantileStub(ch).GetQuantile(pb.QuantileRequest(alpha=2, beta=2, p=0.5), timeout=10).result
            f.check(r == 0.5, "service mode answer %r" % r)
    f.check(s3.stop() == 0, "service mode status")
    f.check(s3.proc.stdout.read() == "", "service mode prints nothing on standard output")

    f.finish("grpc_client")


if __name__ == "__main__":
    main()
