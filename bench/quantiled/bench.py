#!/usr/bin/python3
"""The quantiled benchmark, side by side in one run, on loopback only, with bounded request
counts:

1. exec latency (hyperfine): quantiled -exec, /bin/true, a static C++ program that prints
   Boost's ibeta_inv(5148, 53, 0.025), and python3 -c with scipy's beta.ppf;
2. computation: quantile() against a direct Boost call and scipy's vectorised beta.ppf on the
   same 200 000 probabilities, ns per value; accuracy against mpmath inside the safe window;
3. RPC (h2load with a pre-encoded request): quantiled, the minimal C++ raw-callback server
   (Boost, no guard, no logging) and a Python grpcio server calling scipy, at concurrency 1, 8
   and 64: calls/s, p50 and p99; every series framed by checks with an independent client
   (h2load counts HTTP status, not gRPC status).

usage: bench.py <build folder>     (results also in <build>/bench/quantiled/results/)
"""

import json
import math
import os
import random
import shutil
import socket
import struct
import subprocess
import sys
import time

import mpmath as mp

mp.mp.dps = 50
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PY = "/usr/bin/python3"
PROBABILITIES = 200000
DEFAULTS = (5148.0, 53.0, 0.025)


def have_scipy():
    return subprocess.run([PY, "-c", "import scipy.stats"], capture_output=True).returncode == 0


def section(title):
    print("\n== %s" % title, flush=True)


# ---------------------------------------------------------------- oracle

def beta_cdf(a, b, x):
    return mp.betainc(a, b, 0, x, regularized=True)


def beta_quantile(a, b, p, start=None):
    """The mpmath quantile at 50 digits: Newton from a start near the answer, else bisection."""
    a, b, p = mp.mpf(a), mp.mpf(b), mp.mpf(p)
    pdf = lambda x: x ** (a - 1) * (1 - x) ** (b - 1) / mp.beta(a, b)  # noqa: E731
    if start is not None and 0 < start < 1:
        x = mp.mpf(start)
        for _ in range(12):
            step = (beta_cdf(a, b, x) - p) / pdf(x)
            x2 = x - step
            if not (0 < x2 < 1):
                break
            if abs(x2 - x) <= abs(x2) * mp.mpf(10) ** -42:
                return x2
            x = x2
    lo, hi = mp.mpf(0), mp.mpf(1)
    for _ in range(400):
        mid = (lo + hi) / 2
        if beta_cdf(a, b, mid) < p:
            lo = mid
        else:
            hi = mid
        if hi - lo <= mid * mp.mpf(10) ** -45:
            break
    return (lo + hi) / 2


def rel_error(got, want):
    if want == 0:
        return 0.0 if got == 0 else math.inf
    if got != got:
        return math.inf
    return float(abs(mp.mpf(got) - want) / abs(want))


# ---------------------------------------------------------------- 1. exec latency

def exec_latency(build, out, results):
    section("exec latency (hyperfine, wall time per run)")
    if not shutil.which("hyperfine"):
        print("hyperfine is not installed: skipped")
        return
    q = os.path.join(build, "service/quantiled")
    boost = os.path.join(build, "bench/quantiled/quantiled_bench_boost_print")
    commands = [("quantiled -exec", q + " -exec", 500), ("/bin/true", "/bin/true", 500),
                ("static Boost ibeta_inv", boost, 500)]
    if have_scipy():
        commands.append(("python3 -c scipy beta.ppf",
                         PY + " -c 'from scipy.stats import beta; print(beta.ppf(0.025, 5148, 53))'", 20))
    rows = {}
    for name, command, runs in commands:
        path = os.path.join(out, "hyperfine-%d.json" % len(rows))
        subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", str(min(runs, 50)), "--runs", str(runs),
                        "--export-json", path, command], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(path) as f:
            r = json.load(f)["results"][0]
        rows[name] = {"mean_ms": r["mean"] * 1e3, "stddev_ms": r["stddev"] * 1e3, "median_ms": r["median"] * 1e3,
                      "runs": runs}
    base = rows["/bin/true"]["mean_ms"]
    for name, r in rows.items():
        print("  %-28s %8.3f ms ± %.3f  (median %.3f)  %6.2fx /bin/true" % (
            name, r["mean_ms"], r["stddev_ms"], r["median_ms"], r["mean_ms"] / base))
        r["ratio_to_true"] = r["mean_ms"] / base
    goal = rows["quantiled -exec"]["ratio_to_true"]
    print("  goal: within 3x of /bin/true -> %.2fx %s" % (goal, "met" if goal <= 3 else "NOT met"))
    results["exec"] = rows


# ---------------------------------------------------------------- 2. computation and accuracy

def computation(build, results):
    section("computation: %d probabilities (i + 0.5)/n at alpha 5148, beta 53, ns per value" % PROBABILITIES)
    tool = os.path.join(build, "bench/quantiled/quantiled_bench_compute")
    r = subprocess.run([tool, "time", str(PROBABILITIES), "5148", "53"], capture_output=True, text=True, check=True)
    values = dict(line.split(" ", 1) for line in r.stdout.strip().split("\n"))
    rows = {"quantile() (guarded)": float(values["quantile"]), "direct Boost ibeta_inv": float(values["boost"])}
    if have_scipy():
        code = ("import time, numpy as np\nfrom scipy.stats import beta\nn=%d\np=(np.arange(n)+0.5)/n\n"
                "beta.ppf(p, 5148, 53)\nt=time.perf_counter(); beta.ppf(p, 5148, 53); print((time.perf_counter()-t)/n*1e9)"
                % PROBABILITIES)
        rows["scipy beta.ppf (vectorised)"] = float(subprocess.run([PY, "-c", code], capture_output=True, text=True,
                                                                   check=True).stdout)
    for name, ns in rows.items():
        print("  %-30s %9.1f ns" % (name, ns))
    overhead = rows["quantile() (guarded)"] / rows["direct Boost ibeta_inv"] - 1
    print("  guard overhead: %+.1f%%" % (overhead * 100))
    results["computation_ns_per_value"] = rows


def accuracy(build, results):
    samples = 200
    section("accuracy against mpmath (50 digits): %d samples inside the safe window, plus the defaults" % samples)
    rng = random.Random(4101)
    cases = [DEFAULTS, (5148.0, 53.0, 0.5), (5148.0, 53.0, 0.975), (5148.0, 53.0, 1e-10)]
    while len(cases) < samples:
        a = 10 ** rng.uniform(-2, 3.5)
        b = 10 ** rng.uniform(-2, 3.5)
        r = rng.random()
        p = 10 ** rng.uniform(-30, 0) if r < 0.3 else (1 - 10 ** rng.uniform(-15, -1) if r < 0.5 else rng.random())
        cases.append((a, b, p))
    tool = os.path.join(build, "bench/quantiled/quantiled_bench_compute")
    text = "".join("%.17g %.17g %.17g\n" % c for c in cases)
    r = subprocess.run([tool, "values"], input=text, capture_output=True, text=True, check=True)
    ours = [tuple(float(v) for v in line.split()) for line in r.stdout.strip().split("\n")]
    scipy_values = None
    if have_scipy():
        code = "import sys\nfrom scipy.stats import beta\nfor l in sys.stdin:\n a,b,p=map(float,l.split())\n print(repr(float(beta.ppf(p,a,b))))"
        s = subprocess.run([PY, "-c", code], input=text, capture_output=True, text=True, check=True)
        scipy_values = [float(v) for v in s.stdout.split()]
    worst = {"quantiled": (0, None), "direct Boost": (0, None), "scipy": (0, None)}
    skipped = 0
    tiny = mp.mpf("1e-300")
    for i, (a, b, p) in enumerate(cases):
        try:
            # answers below 1e-300 (or within 1e-300 of 1) are subnormal or zero in double:
            # they carry no relative accuracy
            if beta_cdf(a, b, tiny) >= p or mp.betainc(b, a, 0, tiny, regularized=True) >= 1 - mp.mpf(p):
                skipped += 1
                continue
            want = beta_quantile(a, b, p, start=ours[i][0])
        except (ValueError, ZeroDivisionError):
            skipped += 1
            continue
        for name, got in (("quantiled", ours[i][0]), ("direct Boost", ours[i][1]),
                          ("scipy", scipy_values[i] if scipy_values else None)):
            if got is None:
                continue
            e = rel_error(got, want)
            if e > worst[name][0]:
                worst[name] = (e, (a, b, p))
    figures = {}
    for name, (e, case) in worst.items():
        if name == "scipy" and scipy_values is None:
            continue
        figures[name] = e
        print("  %-14s max relative error %.3g%s" % (name, e, "  at alpha %.6g, beta %.6g, p %.6g" % case if case else ""))
    print("  (%d samples skipped: mpmath did not converge or the answer is subnormal)" % skipped)
    print("  goal: quantiled within 1e-14 -> %s" % ("met" if figures["quantiled"] <= 1e-14 else "NOT met"))
    results["accuracy_max_relative_error"] = figures


# ---------------------------------------------------------------- 3. RPC

def free_port():
    with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
        s.bind(("::", 0))
        return s.getsockname()[1]


def stubs(out):
    from grpc_tools import protoc
    folder = os.path.join(out, "stubs")
    os.makedirs(folder, exist_ok=True)
    proto_dir = os.path.join(ROOT, "service/quantile")
    protoc.main(["protoc", "-I" + proto_dir, "--python_out=" + folder, "--grpc_python_out=" + folder,
                 os.path.join(proto_dir, "quantile.proto")])
    sys.path.insert(0, folder)
    return folder


def request_body():
    alpha, beta, p = DEFAULTS
    message = b"\x09" + struct.pack("<d", alpha) + b"\x11" + struct.pack("<d", beta) + b"\x19" + struct.pack("<d", p)
    return b"\x00" + struct.pack(">I", len(message)) + message


class Verifier:
    """The independent client: a few answers, each checked against mpmath, gRPC status OK."""

    def __init__(self):
        import grpc
        import quantile_pb2
        import quantile_pb2_grpc
        self.grpc, self.pb, self.pb_grpc = grpc, quantile_pb2, quantile_pb2_grpc
        self.cases = [DEFAULTS, (2.0, 3.0, 0.4), (0.5, 0.5, 0.999)]
        self.expected = [beta_quantile(*c) for c in self.cases]

    def check(self, port, rel):
        try:
            with self.grpc.insecure_channel("localhost:%d" % port) as channel:
                stub = self.pb_grpc.QuantileStub(channel)
                for (a, b, p), want in zip(self.cases, self.expected):
                    got = stub.GetQuantile(self.pb.QuantileRequest(alpha=a, beta=b, p=p), timeout=10).result
                    if rel_error(got, want) > rel:
                        return "quantile(%g, %g, %g) = %r" % (a, b, p, got)
        except self.grpc.RpcError as e:
            return "call failed: %s" % e.code()
        return None

    def wait(self, port, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.check(port, 1e-6) is None:
                return True
            time.sleep(0.1)
        return False


def h2load(port, body, requests, clients, log):
    threads = min(clients, 8)
    cmd = ["h2load", "-n", str(requests), "-c", str(clients), "-m", "1", "-t", str(threads), "-d", body,
           "-H", "content-type: application/grpc", "-H", "te: trailers", "--log-file=" + log,
           "http://127.0.0.1:%d/quantile.Quantile/GetQuantile" % port]
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=600)
    text = r.stdout
    rps = succeeded = total = None
    for line in text.split("\n"):
        if line.startswith("finished in"):
            rps = float(line.split(",")[1].split()[0])
        if line.startswith("requests:"):
            parts = line.split()
            total, succeeded = int(parts[1]), int(parts[7])
    latencies = []
    with open(log) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 3:
                latencies.append(int(fields[2]))
    latencies.sort()

    def pct(q):
        return latencies[min(len(latencies) - 1, int(q * len(latencies)))] if latencies else math.nan

    return {"calls_per_s": rps, "p50_us": pct(0.50), "p99_us": pct(0.99), "requests": total, "succeeded": succeeded}


def start_server(name, command, port, log_path, verifier):
    with open(log_path, "w") as log:
        proc = subprocess.Popen(command + [str(port)], stdout=subprocess.DEVNULL, stderr=log)
    if not verifier.wait(port):
        proc.kill()
        proc.wait()
        print("  %s did not start" % name)
        return None
    return proc


def rpc(build, out, results):
    rounds = 11
    section("RPC: h2load, one pre-encoded GetQuantile(5148, 53, 0.025), -m 1, loopback; C++ servers "
            "interleaved, %d rounds, median" % rounds)
    if not shutil.which("h2load"):
        print("h2load is not installed: skipped")
        return
    stub_dir = stubs(out)
    verifier = Verifier()
    body = os.path.join(out, "request.bin")
    with open(body, "wb") as f:
        f.write(request_body())
    series = [(1, 3000), (8, 10000), (64, 20000)]
    minimal = "minimal C++ (no guard, no log)"
    servers = [("quantiled", [os.path.join(build, "service/quantiled"), "-port"], 1e-13, 1),
               (minimal, [os.path.join(build, "bench/quantiled/quantiled_bench_minimal_server")], 1e-13, 1)]
    if have_scipy():
        servers.append(("Python grpcio + scipy", [PY, os.path.join(HERE, "scipy_server.py"), stub_dir], 1e-12, 10))
    running = {}
    paired = {}
    answered = {name: 0 for name, _, _, _ in servers}
    try:
        for name, command, rel, divisor in servers:
            port = free_port()
            proc = start_server(name, command, port, os.path.join(out, "server-%s.log" % name.split()[0]), verifier)
            if proc:
                running[name] = (proc, port, rel, divisor)
                answered[name] += 3
        table = {name: {} for name in running}
        log = os.path.join(out, "h2load.log")
        for clients, requests in series:
            runs = {name: [] for name in running}
            for r in range(rounds):
                order = list(running.items())
                if r % 2:
                    order.reverse()  # alternate the order: the host's load drifts
                for name, (proc, port, rel, divisor) in order:
                    if divisor > 1 and r > 0:
                        continue  # the Python peer: one bounded run per series
                    before = verifier.check(port, rel)
                    if os.path.exists(log):
                        os.remove(log)
                    result = h2load(port, body, requests // divisor, clients, log)
                    after = verifier.check(port, rel)
                    answered[name] += 6 + (result["succeeded"] or 0)
                    result["checks"] = "ok" if before is None and after is None else "%s / %s" % (before, after)
                    runs[name].append(result)
            if "quantiled" in runs and minimal in runs:
                # each round ran both servers back to back: the paired ratio cancels the drift
                pairs = sorted((q["calls_per_s"] or 0) / (m["calls_per_s"] or 1)
                               for q, m in zip(runs["quantiled"], runs[minimal]))
                paired[clients] = pairs[len(pairs) // 2]
            for name, results_ in runs.items():
                results_.sort(key=lambda x: x["calls_per_s"] or 0)
                med = results_[len(results_) // 2]
                med["all_calls_per_s"] = [round(x["calls_per_s"] or 0) for x in results_]
                med["checks"] = "ok" if all(x["checks"] == "ok" for x in results_) else [x["checks"] for x in results_]
                table[name][clients] = med
                print("  %-32s c=%-3d %7d calls x%d %9.0f calls/s  p50 %6d us  p99 %6d us  checks %s  (runs %s)" % (
                    name, clients, med["requests"] or 0, len(results_), med["calls_per_s"] or 0, med["p50_us"],
                    med["p99_us"], med["checks"], med["all_calls_per_s"]), flush=True)
    finally:
        for name, (proc, port, rel, divisor) in running.items():
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    if "quantiled" in running:
        with open(os.path.join(out, "server-quantiled.log")) as f:
            received = sum(1 for line in f if " Received: " in line)
        print("  quantiled log: %d Received lines for %d answered calls" % (received, answered["quantiled"]))
    for clients, ratio in paired.items():
        print("  c=%-3d quantiled at %.1f%% of the minimal server (median of the paired rounds; goal 90%%)"
              % (clients, 100 * ratio))
    results["rpc"] = {name: {str(c): r for c, r in rows.items()} for name, rows in table.items()}
    results["rpc_ratio_to_minimal"] = {str(c): r for c, r in paired.items()}


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    out = os.path.join(build, "bench/quantiled/results")
    os.makedirs(out, exist_ok=True)
    print("quantiled benchmark (%s, %d cores)" % (build, os.cpu_count()))
    results = {}
    exec_latency(build, out, results)
    computation(build, results)
    accuracy(build, results)
    rpc(build, out, results)
    with open(os.path.join(out, "results.json"), "w") as f:
        json.dump(results, f, indent=2)
    print("\nresults: %s" % os.path.join(out, "results.json"))


if __name__ == "__main__":
    main()
