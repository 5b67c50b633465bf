#!/usr/bin/python3
"""8 threads x 1000 calls against one server: every answer right, and exactly that many whole
"Received" lines in the log.

usage: grpc_parallel.py <quantiled binary> <quantile.proto>
"""

import os
import re
import sys
import threading
import time

import grpc

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qtest  # noqa: E402

THREADS = 8
CALLS = 1000
REQUESTS = [(5148, 53, 0.025), (2, 3, 0.4), (0.5, 0.5, 0.999), (30, 70, 1e-5), (800, 800, 0.5), (7.5, 0.25, 0.75),
            (1, 1, 0.3), (100, 2, 1e-100), (3, 9, 0.975), (0.01, 5, 0.5), (250, 250, 1e-12), (3000, 3, 0.1)]
RECEIVED = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Received: \S+, \S+, \S+$")


def main():
    binary, proto = sys.argv[1], sys.argv[2]
    pb, pb_grpc = qtest.generate_stubs(proto)
    f = qtest.Failures()
    expected = [qtest.beta_quantile(a, b, p) for a, b, p in REQUESTS]

    server = qtest.Server(binary, port=0)
    if not f.check(server.wait_listening(), "the server did not start: %r" % server.log()):
        f.finish("grpc_parallel")

    errors = []
    lock = threading.Lock()

    def worker(index):
        # one channel per thread: 8 connections, calls in parallel on the server
        with grpc.insecure_channel(server.target()) as channel:
            stub = pb_grpc.QuantileStub(channel)
            for i in range(CALLS):
                k = (index * 7 + i) % len(REQUESTS)
                a, b, p = REQUESTS[k]
                try:
                    r = stub.GetQuantile(pb.QuantileRequest(alpha=a, beta=b, p=p), timeout=30).result
                    if not qtest.close(r, expected[k], 1e-13):
                        with lock:
                            errors.append("quantile(%r, %r, %r) = %r" % (a, b, p, r))
                except grpc.RpcError as e:
                    with lock:
                        errors.append("call failed: %s" % e)

    t0 = time.time()
    threads = [threading.Thread(target=worker, args=(i,)) for i in range(THREADS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.time() - t0
    f.check(not errors, "%d wrong answers, first %r" % (len(errors), errors[:3]))

    # the server wrote each line before it answered; wait for the reader to see them all
    deadline = time.time() + 20
    while time.time() < deadline:
        received = [line for line in server.log() if " Received: " in line]
        if len(received) >= THREADS * CALLS:
            break
        time.sleep(0.05)
    time.sleep(0.2)
    lines = server.log()
    received = [line for line in lines if "Received" in line]
    f.check(len(received) == THREADS * CALLS, "%d Received lines, want %d" % (len(received), THREADS * CALLS))
    bad = [line for line in lines[1:] if not RECEIVED.match(line.rstrip("\n")) or not line.endswith("\n")]
    f.check(not bad, "%d lines that are not whole Received lines, first %r" % (len(bad), bad[:3]))
    f.check(server.stop() == 0, "status after SIGTERM")
    print("%d calls in %.2f s" % (THREADS * CALLS, elapsed))
    f.finish("grpc_parallel")


if __name__ == "__main__":
    main()
