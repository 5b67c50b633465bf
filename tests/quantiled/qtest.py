"""Shared helpers of the quantiled script tests: the number format, mpmath oracles, running the
program and starting servers on free ports."""

import decimal
import math
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import mpmath as mp

mp.mp.dps = 50

DATE_PREFIX = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ")


# ---------------------------------------------------------------- number format

def shortest_fixed(v):
    """The text quantiled prints for v: the shortest fixed-notation text that reads back
    (std::to_chars without precision), NaN, +Inf, -Inf, -0."""
    if math.isnan(v):
        return "NaN"
    if math.isinf(v):
        return "+Inf" if v > 0 else "-Inf"
    if v == 0:
        return "-0" if math.copysign(1.0, v) < 0 else "0"
    if v == int(v) and abs(v) >= 2 ** 53:
        return str(int(v))  # every such double is an integer; its exact text is as short
    s = format(decimal.Decimal(repr(v)), "f")
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    return s


def parse_printed(text):
    if text == "NaN":
        return math.nan
    if text == "+Inf":
        return math.inf
    if text == "-Inf":
        return -math.inf
    return float(text)


def close(got, want, rel):
    """got (a float) within rel of want (an mpf or float), with exact special values."""
    if isinstance(want, float) and math.isnan(want):
        return math.isnan(got)
    want = mp.mpf(want)
    if mp.isinf(want):
        return got == float(want)
    if want == 0:
        return got == 0
    if math.isnan(got) or math.isinf(got):
        return False
    return abs(mp.mpf(got) - want) <= rel * abs(want)


# ---------------------------------------------------------------- oracles (mpmath, 50 digits)
# Every input is taken as the double the program reads: D("0.1") is 0.1000000000000000055...

def D(x):
    if isinstance(x, str):
        return mp.mpf(float(x))
    return mp.mpf(x)


def invert(cdf, target, lo, hi):
    """The x in [lo, hi] with cdf(x) = target for an increasing cdf, by bisection; hi grows while
    too small."""
    target = mp.mpf(target)
    lo, hi = mp.mpf(lo), mp.mpf(hi)
    while cdf(hi) < target:
        hi *= 2
    for _ in range(400):
        mid = (lo + hi) / 2
        if cdf(mid) < target:
            lo = mid
        else:
            hi = mid
        if hi - lo <= abs(mid) * mp.mpf(10) ** -45:
            break
    return (lo + hi) / 2


def beta_cdf(a, b, x):
    return mp.betainc(D(a), D(b), 0, D(x), regularized=True)


def beta_quantile(a, b, p):
    a, b = D(a), D(b)
    return invert(lambda x: beta_cdf(a, b, x), D(p), 0, 1)


def t_pdf(nu, t):
    nu, t = D(nu), D(t)
    return mp.gamma((nu + 1) / 2) / (mp.sqrt(nu * mp.pi) * mp.gamma(nu / 2)) * (1 + t * t / nu) ** (-(nu + 1) / 2)


def t_cdf(nu, t):
    nu, t = D(nu), D(t)
    if t == 0:
        return mp.mpf(1) / 2
    half = mp.betainc(nu / 2, mp.mpf(1) / 2, 0, nu / (t * t + nu), regularized=True) / 2
    return 1 - half if t > 0 else half


def t_cdf_by_quadrature(nu, t):
    nu, t = D(nu), D(t)
    return mp.mpf(1) / 2 + mp.quad(lambda u: t_pdf(nu, u), [0, t])


def t_quantile(nu, p):
    nu, p = D(nu), D(p)
    if p == mp.mpf(1) / 2:
        return mp.mpf(0)
    if p > mp.mpf(1) / 2:
        return invert(lambda t: t_cdf(nu, t), p, 0, 1)
    # lower tail: -s with t_cdf(-s) = p, t_cdf(-s) decreasing in s
    return -invert(lambda s: -t_cdf(nu, -s), -p, 0, 1)


def f_cdf(d1, d2, f):
    d1, d2, f = D(d1), D(d2), D(f)
    return mp.betainc(d1 / 2, d2 / 2, 0, d1 * f / (d1 * f + d2), regularized=True)


def f_pdf(d1, d2, f):
    d1, d2, f = D(d1), D(d2), D(f)
    return mp.sqrt((d1 * f) ** d1 * d2 ** d2 / (d1 * f + d2) ** (d1 + d2)) / (f * mp.beta(d1 / 2, d2 / 2))


def f_quantile(d1, d2, p):
    d1, d2 = D(d1), D(d2)
    return invert(lambda f: f_cdf(d1, d2, f), D(p), 0, 1)


def chi_cdf(k, c):
    return mp.gammainc(D(k) / 2, 0, D(c) / 2, regularized=True)


def chi_pdf(k, c):
    k, c = D(k), D(c)
    return c ** (k / 2 - 1) * mp.exp(-c / 2) / (2 ** (k / 2) * mp.gamma(k / 2))


def chi_quantile(k, p):
    k = D(k)
    return invert(lambda c: chi_cdf(k, c), D(p), 0, 1)


def binomial_pmf(n, p, x):
    n, p, x = D(n), D(p), D(x)
    return mp.binomial(n, x) * p ** x * (1 - p) ** (n - x)


def binomial_cdf(n, p, x):
    n, p = D(n), D(p)
    k = mp.floor(D(x))
    if n == mp.floor(n):
        return mp.fsum(binomial_pmf(n, p, i) for i in range(int(k) + 1))
    return mp.betainc(n - k, k + 1, 0, 1 - p, regularized=True)


def gompertz_least_squares(series):
    """The least-squares Gompertz curve a * b^(c^t) through the series (t = 1..N), by
    Gauss-Newton with step halving in mpmath, from the classical three-sums estimate (N a
    multiple of 3). Returns (c, b, a)."""
    y = [D(v) for v in series]
    n = len(y)
    m = n // 3
    L = [mp.log(v) for v in y]
    s1, s2, s3 = mp.fsum(L[:m]), mp.fsum(L[m:2 * m]), mp.fsum(L[2 * m:])
    rho = (s3 - s2) / (s2 - s1)
    c = rho ** (mp.mpf(1) / m)
    lnb = (s2 - s1) * (c - 1) / (c * (rho - 1) ** 2)
    lna = (s1 * s3 - s2 * s2) / (m * (s1 + s3 - 2 * s2))
    p = [mp.e ** lna, mp.e ** lnb, c]

    def residuals(q):
        a, b, c = q
        return [a * b ** (c ** t) - y[t - 1] for t in range(1, n + 1)]

    def cost(q):
        return mp.fsum(r * r for r in residuals(q))

    for _ in range(200):
        a, b, c = p
        J = mp.matrix(n, 3)
        for t in range(1, n + 1):
            g = b ** (c ** t)
            J[t - 1, 0] = g
            J[t - 1, 1] = a * c ** t * b ** (c ** t - 1)
            J[t - 1, 2] = a * g * mp.log(b) * t * c ** (t - 1)
        r = mp.matrix(residuals(p))
        step = mp.lu_solve(J.T * J, J.T * r)
        k, before = 1, cost(p)
        while k > mp.mpf(10) ** -12:
            q = [p[i] - k * step[i] for i in range(3)]
            if q[1] > 0 and q[2] > 0 and cost(q) <= before:
                break
            k /= 2
        if max(abs(k * step[i]) / abs(p[i]) for i in range(3)) < mp.mpf(10) ** -30:
            p = q
            break
        p = q
    return p[2], p[1], p[0]


# ---------------------------------------------------------------- processes

def run(binary, args, env=None, timeout=60):
    full_env = dict(os.environ)
    if env:
        full_env.update(env)
    return subprocess.run([binary] + list(args), capture_output=True, text=True, env=full_env, timeout=timeout)


def free_port():
    with socket.socket(socket.AF_INET6 if socket.has_ipv6 else socket.AF_INET) as s:
        s.bind(("", 0))
        return s.getsockname()[1]


class Server:
    """A quantiled server on a free port (port 0: the program picks one and logs it), its
    standard error collected line by line."""

    def __init__(self, binary, port=0, extra=(), env=None):
        full_env = dict(os.environ)
        if env:
            full_env.update(env)
        self.proc = subprocess.Popen([binary, "-port", str(port)] + list(extra), stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=full_env)
        self.lines = []
        self.lock = threading.Lock()
        self.listening = threading.Event()
        self.port = None
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stderr:
            with self.lock:
                self.lines.append(line)
            m = re.search(r"server listening at (.*):(\d+)$", line.rstrip("\n"))
            if m:
                self.port = int(m.group(2))
                self.address = m.group(1)
                self.listening.set()

    def wait_listening(self, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.listening.wait(0.05):
                return True
            if self.proc.poll() is not None:
                self.reader.join(5)
                return False
        return False

    def target(self):
        return "localhost:%d" % self.port

    def log(self):
        with self.lock:
            return list(self.lines)

    def stop(self, sig=signal.SIGTERM, timeout=20):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            status = self.proc.wait()
        self.reader.join(5)
        return status


def generate_stubs(proto):
    """Python stubs for quantile.proto, generated with grpc_tools into a temporary folder."""
    from grpc_tools import protoc
    out = tempfile.mkdtemp(prefix="quantile-stubs-")
    folder = os.path.dirname(os.path.abspath(proto))
    rc = protoc.main(["protoc", "-I" + folder, "--python_out=" + out, "--grpc_python_out=" + out,
                      os.path.abspath(proto)])
    if rc != 0:
        raise RuntimeError("grpc_tools.protoc failed for " + proto)
    sys.path.insert(0, out)
    import quantile_pb2
    import quantile_pb2_grpc
    return quantile_pb2, quantile_pb2_grpc


class Failures:
    def __init__(self):
        self.items = []

    def check(self, ok, what):
        if not ok:
            self.items.append(what)
            print("FAIL:", what, flush=True)
        return ok

    def finish(self, name):
        if self.items:
            print("%s: %d failure(s)" % (name, len(self.items)))
            sys.exit(1)
        print("%s: all checks passed" % name)
