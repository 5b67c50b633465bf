#!/usr/bin/python3
"""The command-line table of quantiled: each row is a command line, its expected standard
output and its exit status (and, where it matters, a pattern of its standard error). Expected
numbers come from mpmath at 50 digits, compared with a relative tolerance where the last digits
depend on the library: 1e-13 for the distributions, 1e-15 for the binomial probability, 1e-6 for
the Gompertz fit (its minimiser stops on a tolerance).

usage: cli_table.py <quantiled binary>
"""

import json
import math
import os
import re
import shutil
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qtest  # noqa: E402
from qtest import mp  # noqa: E402

DIST = 1e-13
BINOM = 1e-15
GOMP = 1e-6
USAGE = r"Usage of quantiled:"


class Num:
    """One printed number: within rel of the oracle value, in the shortest fixed format."""

    def __init__(self, want, rel=DIST):
        self.want, self.rel = want, rel

    def check(self, text):
        try:
            got = qtest.parse_printed(text)
        except ValueError:
            return "not a number: %r" % text
        if text != qtest.shortest_fixed(got):
            return "not the shortest fixed text: %r" % text
        if not qtest.close(got, self.want, self.rel):
            return "%s is not within %g of %s" % (text, self.rel, mp.nstr(mp.mpf(self.want), 20))
        return None


class AbsNum(Num):
    """A printed number within an absolute tolerance (the regression's P = 1 - F cdf, whose
    subtraction keeps only the cdf's absolute accuracy)."""

    def __init__(self, want, tol):
        super().__init__(want, 0)
        self.tol = tol

    def check(self, text):
        got = qtest.parse_printed(text)
        if text != qtest.shortest_fixed(got):
            return "not the shortest fixed text: %r" % text
        if not abs(mp.mpf(got) - mp.mpf(self.want)) <= self.tol:
            return "%s is not within %g of %s" % (text, self.tol, mp.nstr(mp.mpf(self.want), 20))
        return None


class Between:
    def __init__(self, lo, hi):
        self.lo, self.hi = lo, hi

    def check(self, text):
        v = qtest.parse_printed(text)
        return None if self.lo < v < self.hi else "%s not in (%g, %g)" % (text, self.lo, self.hi)


class Words:
    """One line of numbers separated by one blank (the Gompertz "c b a")."""

    def __init__(self, *items):
        self.items = items

    def check(self, text):
        words = text.split(" ")
        if len(words) != len(self.items):
            return "expected %d words in %r" % (len(self.items), text)
        for w, item in zip(words, self.items):
            problem = item.check(w) if hasattr(item, "check") else (None if w == item else "%r != %r" % (w, item))
            if problem:
                return problem
        return None


class Json:
    """The regression's JSON line: exact key order, every value a text; values are exact texts or
    Num oracles."""

    KEYS = {"Coeff": ["K", "A", "B", "C"], "Model": ["S", "RSquared", "RSquaredAdjusted"],
            "Anova": ["DfRegression", "DfError", "DfTotal", "RegressionSS", "ErrorSS", "TotalSS", "RegressionMS",
                      "ErrorMS", "TotalMS", "F", "P"]}

    def __init__(self, **fields):
        self.fields = fields

    def check(self, text):
        try:
            doc = json.loads(text, object_pairs_hook=lambda pairs: pairs)
        except ValueError as e:
            return "not JSON: %s" % e
        if [k for k, _ in doc] != ["Coeff", "Model", "Anova"]:
            return "top keys %r" % [k for k, _ in doc]
        for group, members in doc:
            if [k for k, _ in members] != self.KEYS[group]:
                return "keys of %s: %r" % (group, [k for k, _ in members])
            for key, value in members:
                if not isinstance(value, str):
                    return "%s.%s is not a text" % (group, key)
                if value != qtest.shortest_fixed(qtest.parse_printed(value)):
                    return "%s.%s=%r is not the shortest fixed text" % (group, key, value)
                want = self.fields.get(key)
                if want is None:
                    continue
                problem = want.check(value) if hasattr(want, "check") else (
                    None if value == want else "%s.%s=%r, want %r" % (group, key, value, want))
                if problem:
                    return "%s.%s: %s" % (group, key, problem)
        return None


# ---------------------------------------------------------------- oracles for the table

def gompertz_exact(a, b, c, n):
    return [str(float(a * b ** (c ** t))) for t in range(1, n + 1)]


def ols_pipeline(xs, ys, degree):
    """The Part's regression computed in mpmath: least squares in 50 digits, then its roundings
    (coefficients of degree >= 2 and fitted values to 8 decimals) and the table."""
    n = len(xs)
    X = [mp.mpf(x) for x in xs]
    Y = [mp.mpf(y) for y in ys]
    V = mp.matrix(n, degree + 1)
    for i in range(n):
        for j in range(degree + 1):
            V[i, j] = X[i] ** j
    coef = mp.qr_solve(V, mp.matrix(Y))[0]
    c = [coef[j] for j in range(degree + 1)] + [0] * 4

    def r8(v):
        return mp.mpf(round(float(v), 8)) if degree >= 2 else v

    K, A, B = r8(c[0]), r8(c[1]), (r8(c[2]) if degree >= 2 else mp.mpf(0))
    C = c[3] if degree == 3 else mp.mpf(0)
    fitted = [mp.mpf(round(float(K + A * x + B * x * x + C * x ** 3), 8)) for x in X]
    my = mp.fsum(Y) / n
    total = mp.fsum((y - my) ** 2 for y in Y)
    reg = mp.fsum((f - my) ** 2 for f in fitted)
    err = total - reg
    dfr, dfe, dft = degree, n - degree - 1, n - 1
    F = (reg / dfr) / (err / dfe)
    return dict(K=K, A=A, B=B, C=C, TotalSS=total, RegressionSS=reg, ErrorSS=err, F=F,
                P=1 - qtest.f_cdf(dfr, dfe, F), S=mp.sqrt(err / dfe), RSquared=1 - err / total,
                RSquaredAdjusted=1 - (err / dfe) / (total / dft), RegressionMS=reg / dfr, ErrorMS=err / dfe,
                TotalMS=total / dft, DfRegression=str(dfr), DfError=str(dfe), DfTotal=str(dft))


def regression_expect(xs, ys, degree, rel=1e-9, exact=()):
    o = ols_pipeline(xs, ys, degree)
    fields = {}
    for key, v in o.items():
        if isinstance(v, str) or key in exact:
            fields[key] = v if isinstance(v, str) else qtest.shortest_fixed(float(v))
        elif key == "ErrorSS":
            continue  # a difference of near-equal sums: checked through S and F below
        elif key == "P":
            fields[key] = AbsNum(v, 1e-15)
        else:
            fields[key] = Num(v, rel)
    return Json(**fields)


def fmt_list(values):
    return ",".join(repr(v) if isinstance(v, float) else str(v) for v in values)


# ---------------------------------------------------------------- the table

def table():
    E = ["-exec"]
    q_default = qtest.beta_quantile(5148, 53, "0.025")
    rows = [
        # --- dispatch and options
        (E, [Num(q_default), Between(0.9869, 0.9870)], 0),
        (E + ["-method", "quantile", "7", "8", "9"], [Num(q_default)], 0),
        (["--exec", "--method=quantile"], [Num(q_default)], 0),
        (["-exec=true"], [Num(q_default)], 0),
        (["-exec=1", "-exec=T"], [Num(q_default)], 0),
        (E + ["3", "-method", "F"], [Num(q_default)], 0),
        (E + ["--", "-p", "0.5"], [Num(q_default)], 0),
        (E + ["-", "-p", "0.5"], [Num(q_default)], 0),
        (E + ["", "-p", "0.5"], [Num(q_default)], 0),
        (E + ["-p", "0.3", "-p", "0.5", "-alpha", "2", "-beta", "2"], ["0.5"], 0),
        (E + ["-alpha=+2", "-beta", "2", "-p", ".5"], ["0.5"], 0),
        (E + ["-x", "99", "-cdf=false", "-n", "-4", "-s1", "7", "-r", "nan", "-method", "binomial-pdf", "10", "0.5", "3"],
         [Num(qtest.binomial_pmf(10, "0.5", 3), BINOM)], 0),
        (E + ["-cdf", "-x", "-1e300"], [Num(q_default)], 0),
        (E + ["-method", "chiSq", "-service", "install"], [Num(qtest.chi_quantile(1, "0.5"))], 0),
        (E + ["-method", "F", "-m", "cdf"], [Num(qtest.f_cdf(5, 5, "0.5"))], 0),
        (E + ["-alpha", "-1"], ["Error: quantile: alpha and beta must be greater than 0"], 0),
        (E + ["-alpha", "1e-400"], ["Error: quantile: alpha and beta must be greater than 0"], 0),
        (E + ["-alpha", "NaN"], ["NaN"], 0),
        (E + ["-alpha", "-Infinity"], ["Error: quantile: alpha and beta must be greater than 0"], 0),
        (E + ["-alpha", "inf"], ["NaN"], 0),
        # help and option errors
        (["-h"], [], 0, USAGE),
        (["-help"], [], 0, USAGE),
        (["--help", "-bogus"], [], 0, USAGE),
        (["-h=1"], [], 0, USAGE),
        (["-exec", "-h"], [], 0, USAGE),
        (["-bogus"], [], 2, r"flag provided but not defined: -bogus\n" + USAGE),
        (["---exec"], [], 2, r"bad flag syntax: ---exec"),
        (["-=1"], [], 2, r"bad flag syntax: -=1"),
        (["-alpha"], [], 2, r"flag needs an argument: -alpha"),
        (E + ["-alpha", "1e309"], [], 2, r"invalid value \"1e309\" for flag -alpha"),
        (E + ["-alpha", "0x10"], [], 2, r"invalid value"),
        (E + ["-alpha", " 5"], [], 2, r"invalid value"),
        (E + ["-alpha", "5."], [], 2, r"invalid value"),
        (E + ["-alpha", "nan(1)"], [], 2, r"invalid value"),
        (E + ["-alpha", "+nan"], [], 2, r"invalid value"),
        (E + ["-alpha", "1,5"], [], 2, r"invalid value"),
        (E + ["-x", "abc"], [], 2, r"invalid value \"abc\" for flag -x"),
        (["-exec=maybe"], [], 2, r"invalid boolean value \"maybe\" for -exec"),
        (E + ["-port", "99999999999999999999"], [], 2, r"invalid value"),
        (E + ["-port", "1.5"], [], 2, r"invalid value"),
        (E + ["-port", "+7", "-p", "0"], ["0"], 0),
        # methods that are none of the eight run service mode (here with a verb that ends it)
        (E + ["-method", "binomial", "-service", "bogus", "10", "0.5", "3"], [], 1,
         r"Failed to bogus Quantile - Orvana: Unknown action bogus"),
        (E + ["-method", "Quantile", "-service", "nope"], [], 1, r"Failed to nope Quantile - Orvana: Unknown action nope"),
        (["-exec=false", "-service", "x"], [], 1, r"Failed to x Quantile - Orvana: Unknown action x"),
        (["-service", "install", "-port", "70000"], [], 1, r"Failed to install Quantile - Orvana: invalid port 70000"),
        (["-service", "install", "-port", "-1"], [], 1, r"Failed to install Quantile - Orvana: invalid port -1"),

        # --- beta quantile
        (E + ["-p", "0", "-alpha", "-5", "-beta", "0"], ["0"], 0),
        (E + ["-p", "1", "-alpha", "0", "-beta", "-3"], ["1"], 0),
        (E + ["-p", "1.5"], ["Error: quantile: p must lie between 0 and 1"], 0),
        (E + ["-p", "-0.1"], ["Error: quantile: p must lie between 0 and 1"], 0),
        (E + ["-p", "0.5", "-beta", "0"], ["Error: quantile: alpha and beta must be greater than 0"], 0),
        (E + ["-p", "nan"], ["NaN"], 0),
        (E + ["-p", "nan", "-alpha", "0"], ["Error: quantile: alpha and beta must be greater than 0"], 0),
        (E + ["-alpha", "2", "-beta", "3", "-p", "0.4"], [Num(qtest.beta_quantile(2, 3, "0.4"))], 0),
        (E + ["-alpha", "0.5", "-beta", "0.5", "-p", "0.999"], [Num(qtest.beta_quantile("0.5", "0.5", "0.999"))], 0),
        (E + ["-alpha", "100", "-beta", "1e-3", "-p", "1e-5"], [Num(qtest.beta_quantile(100, "1e-3", "1e-5"))], 0),
        # x^(1e-25) = 0.5 at x = exp(-6.9e24): below every double, so 0 (the guard's bisection)
        (E + ["-alpha", "1e-25", "-beta", "10", "-p", "0.5"], ["0"], 0),

        # --- Student's t
        (E + ["-method", "studentT", "-m", "cdf", "-t", "0"], ["0.5"], 0),
        (E + ["-method", "studentT", "-m", "cdf", "-t", "0", "-freedom", "-1"], ["0.5"], 0),
        (E + ["-method", "studentT", "-t", "0.5"], ["0"], 0),
        (E + ["-method", "studentT", "-t", "1"], ["+Inf"], 0),
        (E + ["-method", "studentT", "-t", "0"], ["-Inf"], 0),
        (E + ["-method", "studentT", "-m", "x", "-t", "0.975"], [Num(qtest.t_quantile(5, "0.975"))], 0),
        (E + ["-method", "studentT", "-t", "0.025", "-freedom", "12.5"], [Num(qtest.t_quantile("12.5", "0.025"))], 0),
        (E + ["-method", "studentT", "-t", "0.50000000001"], [Num(qtest.t_quantile(5, "0.50000000001"))], 0),
        (E + ["-method", "studentT", "-t", "1e-300", "-freedom", "3"], [Num(qtest.t_quantile(3, "1e-300"))], 0),
        (E + ["-method", "studentT", "-m", "cdf", "-t", "2"], [Num(qtest.t_cdf_by_quadrature(5, 2))], 0),
        (E + ["-method", "studentT", "-m", "cdf", "-t", "-2.5", "-freedom", "1"], [Num(qtest.t_cdf_by_quadrature(1, "-2.5"))], 0),
        (E + ["-method", "studentT", "-m", "cdf", "-t", "inf"], ["1"], 0),
        (E + ["-method", "studentT", "-m", "cdf", "-t", "nan"], ["NaN"], 0),
        (E + ["-method", "studentT", "-m", "pdf"], [Num(qtest.t_pdf(5, "0.5"))], 0),
        (E + ["-method", "studentT", "-m", "pdf", "-t", "-3", "-freedom", "30"], [Num(qtest.t_pdf(30, -3))], 0),
        (E + ["-method", "studentT", "-m", "cdf", "-t", "1", "-freedom", "0"], ["Error: studentT: freedom must be greater than 0"], 0),
        (E + ["-method", "studentT", "-t", "0.3", "-freedom", "0"], ["Error: studentT: freedom must be greater than 0"], 0),
        (E + ["-method", "studentT", "-t", "0.5", "-freedom", "-1"], ["0"], 0),
        (E + ["-method", "studentT", "-t", "1.5"], ["Error: studentT: the probability t must lie between 0 and 1"], 0),
        (E + ["-method", "studentT", "-t", "nan", "-freedom", "0"], ["Error: studentT: freedom must be greater than 0"], 0),
        (E + ["-method", "studentT", "-t", "nan"], ["NaN"], 0),

        # --- F
        (E + ["-method", "F"], [Num(qtest.f_quantile(5, 5, "0.5"))], 0),
        (E + ["-method", "F", "-f", "0.95", "-d1", "3", "-d2", "17"], [Num(qtest.f_quantile(3, 17, "0.95"))], 0),
        (E + ["-method", "F", "-m", "cdf", "-f", "3.7", "-d1", "2.5", "-d2", "40"], [Num(qtest.f_cdf("2.5", 40, "3.7"))], 0),
        (E + ["-method", "F", "-m", "pdf"], [Num(qtest.f_pdf(5, 5, "0.5"))], 0),
        (E + ["-method", "F", "-m", "pdf", "-f", "2", "-d1", "1", "-d2", "3"], [Num(qtest.f_pdf(1, 3, 2))], 0),
        (E + ["-method", "F", "-m", "pdf", "-f", "0"], ["0"], 0),
        (E + ["-method", "F", "-m", "pdf", "-f", "0", "-d1", "2"], ["1"], 0),
        (E + ["-method", "F", "-m", "pdf", "-f", "0", "-d1", "1"], ["+Inf"], 0),
        (E + ["-method", "F", "-m", "pdf", "-f", "-1"], ["0"], 0),
        (E + ["-method", "F", "-m", "cdf", "-f", "-1"], ["Error: F: f must not be negative"], 0),
        (E + ["-method", "F", "-m", "cdf", "-d1", "0"], ["Error: F: d1 and d2 must be greater than 0"], 0),
        (E + ["-method", "F", "-m", "cdf", "-f", "0"], ["0"], 0),
        (E + ["-method", "F", "-f", "0"], ["0"], 0),
        (E + ["-method", "F", "-f", "1"], ["+Inf"], 0),
        (E + ["-method", "F", "-f", "1.5"], ["Error: F: the probability f must lie between 0 and 1"], 0),
        (E + ["-method", "F", "-d2", "0"], ["Error: F: d1 and d2 must be greater than 0"], 0),
        (E + ["-method", "F", "-f", "0", "-d1", "0"], ["NaN"], 0),
        (E + ["-method", "F", "-f", "0", "-d1", "-2"], ["-0"], 0),

        # --- chi-squared
        (E + ["-method", "chiSq"], [Num(qtest.chi_quantile(1, "0.5"))], 0),
        (E + ["-method", "chiSq", "-c", "0.99", "-k", "7"], [Num(qtest.chi_quantile(7, "0.99"))], 0),
        (E + ["-method", "chiSq", "-m", "cdf"], [Num(qtest.chi_cdf(1, "0.5"))], 0),
        (E + ["-method", "chiSq", "-m", "cdf", "-k", "9", "-c", "12.25"], [Num(qtest.chi_cdf(9, "12.25"))], 0),
        (E + ["-method", "chiSq", "-m", "cdf", "-k", "0", "-c", "0"], ["0"], 0),
        (E + ["-method", "chiSq", "-m", "cdf", "-k", "0", "-c", "1"], ["Error: chiSq: k must be greater than 0"], 0),
        (E + ["-method", "chiSq", "-m", "cdf", "-c", "-1"], ["Error: chiSq: c must not be negative"], 0),
        (E + ["-method", "chiSq", "-m", "cdf", "-c", "inf"], ["1"], 0),
        (E + ["-method", "chiSq", "-m", "pdf"], [Num(qtest.chi_pdf(1, "0.5"))], 0),
        (E + ["-method", "chiSq", "-m", "pdf", "-k", "4.5", "-c", "3"], [Num(qtest.chi_pdf("4.5", 3))], 0),
        (E + ["-method", "chiSq", "-m", "pdf", "-k", "2", "-c", "0"], ["0.5"], 0),
        (E + ["-method", "chiSq", "-m", "pdf", "-k", "1", "-c", "0"], ["+Inf"], 0),
        (E + ["-method", "chiSq", "-m", "pdf", "-k", "3", "-c", "0"], ["0"], 0),
        (E + ["-method", "chiSq", "-m", "pdf", "-c", "-1"], ["0"], 0),
        (E + ["-method", "chiSq", "-c", "0"], ["0"], 0),
        (E + ["-method", "chiSq", "-c", "1"], ["+Inf"], 0),
        (E + ["-method", "chiSq", "-k", "0"], ["Error: chiSq: k must be greater than 0"], 0),
        (E + ["-method", "chiSq", "-c", "2"], ["Error: chiSq: the probability c must lie between 0 and 1"], 0),

        # --- binomial
        (E + ["-method", "binomial-pdf", "10", "0.5", "3"], [Num(qtest.binomial_pmf(10, "0.5", 3), BINOM)], 0),
        (E + ["-method", "binomial-pdf", "10", "0.5", "3", "extra"], [Num(qtest.binomial_pmf(10, "0.5", 3), BINOM)], 0),
        (E + ["-method", "binomial-pdf", "25", "0.13", "4"], [Num(qtest.binomial_pmf(25, "0.13", 4), BINOM)], 0),
        (E + ["-method", "binomial-pdf", "10.5", "0.3", "2"], [Num(qtest.binomial_pmf("10.5", "0.3", 2), BINOM)], 0),
        (E + ["-method", "binomial-pdf", "10", "0.5", "3.5"], ["0"], 0),
        (E + ["-method", "binomial-pdf", "10", "0.5", "11"], ["0"], 0),
        (E + ["-method", "binomial-pdf", "10", "0.5", "-1"], ["0"], 0),
        (E + ["-method", "binomial-pdf", "10", "0", "0"], ["1"], 0),
        (E + ["-method", "binomial-pdf", "10", "1", "10"], ["1"], 0),
        (E + ["-method", "binomial-pdf", "10", "0", "3"], ["0"], 0),
        (E + ["-method", "binomial-pdf", "10", "nan", "3"], ["NaN"], 0),
        (E + ["-method", "binomial-cdf", "10", "0.5", "3"], [Num(qtest.binomial_cdf(10, "0.5", 3))], 0),
        (E + ["-method", "binomial-cdf", "20", "0.3", "7.9"], [Num(qtest.binomial_cdf(20, "0.3", "7.9"))], 0),
        (E + ["-method", "binomial-cdf", "12.5", "0.4", "3"], [Num(qtest.binomial_cdf("12.5", "0.4", 3))], 0),
        (E + ["-method", "binomial-cdf", "10", "2", "10"], ["1"], 0),
        (E + ["-method", "binomial-cdf", "10", "2", "11"], ["1"], 0),
        (E + ["-method", "binomial-cdf", "10", "2", "-1"], ["0"], 0),
        (E + ["-method", "binomial-cdf", "10", "2", "5"], ["Error: binomial: p must lie between 0 and 1"], 0),
        (E + ["-method", "binomial-cdf", "10", "abc", "3"], ["Error: pValue is not a valid float64 value: abc"], 0),
        (E + ["-method", "binomial-cdf", "10", "0.5"],
         ["Error: binomial method requires at least 3 arguments: pValue, nValue, xValue"], 0),
        (E + ["-method", "binomial-pdf"], ["Error: binomial method requires at least 3 arguments: pValue, nValue, xValue"], 0),
        (E + ["-method", "binomial-pdf", "x", "0.5", "3"], ["Error: nValue is not a valid float64 value: x"], 0),
        (E + ["-method", "binomial-pdf", " 10", "0.5", "3"], ["Error: nValue is not a valid float64 value:  10"], 0),
        (E + ["-method", "binomial-pdf", "1e400", "0.5", "3"], ["Error: nValue is not a valid float64 value: 1e400"], 0),
        (E + ["-method", "binomial-pdf", "10", "0.5", "y"], ["Error: xValue is not a valid float64 value: y"], 0),

        # --- Gompertz
        (E + ["-method", "gompertz", "10", "x", "20", "30"],
         [Words(Num(mp.log(1.5) / mp.log(2), GOMP), Num(mp.e ** (mp.log(2) / ((mp.log(1.5) / mp.log(2)) * (mp.log(1.5) / mp.log(2) - 1))), GOMP),
                Num(gompertz_a_of_three(), GOMP))], 0),
        (E + ["-method", "gompertz"] + gompertz_exact(mp.mpf(100), mp.mpf("0.2"), mp.mpf("0.7"), 6),
         [Words(Num("0.7", GOMP), Num("0.2", GOMP), Num(100, GOMP))], 0),
        (E + ["-method", "gompertz"] + gompertz_exact(mp.mpf(50), mp.mpf("0.05"), mp.mpf("0.8"), 12),
         [Words(Num("0.8", GOMP), Num("0.05", GOMP), Num(50, GOMP))], 0),
        (E + ["-method", "gompertz"] + gompertz_exact(mp.mpf(20), mp.mpf("0.3"), mp.mpf("0.6"), 8),
         [Words(Num("0.6", GOMP), Num("0.3", GOMP), Num(20, GOMP))], 0),
        gompertz_row(["4.2", "6.1", "9.3", "12.8", "17.5", "21.9", "26.3", "30.1", "33.2", "35.8", "37.5", "38.9"]),
        gompertz_row(["10", "13", "17.5", "21", "24.9", "27", "29.5", "30.2", "31.8"]),
        (E + ["-method", "gompertz", "1", "2", "0", "3"], ["Error: optimize: initial function value is NaN", "0 0 0"], 0),
        (E + ["-method", "gompertz", "1", "-2", "3"], ["Error: optimize: initial function value is NaN", "0 0 0"], 0),
        (E + ["-method", "gompertz"], ["NaN NaN NaN"], 0),

        # --- polynomial regression
        (E + ["-method", "polynomial-regression", "1", "1,2,3,4,5", "2,4,6,8,10"],
         ['{"Coeff":{"K":"0","A":"2","B":"0","C":"0"},"Model":{"S":"0","RSquared":"1","RSquaredAdjusted":"1"},'
          '"Anova":{"DfRegression":"1","DfError":"3","DfTotal":"4","RegressionSS":"40","ErrorSS":"0","TotalSS":"40",'
          '"RegressionMS":"40","ErrorMS":"0","TotalMS":"10","F":"+Inf","P":"NaN"}}'], 0),
        (E + ["-method", "polynomial-regression", "1", " 1, 2 ,3 , 4,5", "2 ,4,6, 8,10 "],
         [Json(K="0", A="2", B="0", C="0", F="+Inf", P="NaN", RSquared="1")], 0),
        (E + ["-method", "polynomial-regression", "1", "1,2,3,4", "5,5,5,5"],
         ['{"Coeff":{"K":"5","A":"0","B":"0","C":"0"},"Model":{"S":"0","RSquared":"NaN","RSquaredAdjusted":"NaN"},'
          '"Anova":{"DfRegression":"1","DfError":"2","DfTotal":"3","RegressionSS":"0","ErrorSS":"0","TotalSS":"0",'
          '"RegressionMS":"0","ErrorMS":"0","TotalMS":"0","F":"NaN","P":"NaN"}}'], 0),
        regression_row([1, 2, 3, 4, 5, 6, 7, 8, 9, 10], [2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8, 16.1, 18.3, 19.7], 1),
        regression_row([1, 2, 3, 4, 5, 6, 7], [1.5, 4.1, 9.3, 16.2, 24.8, 36.1, 49.4], 2),
        regression_row([0, 1, 2, 3, 4, 5, 6, 7], [0.7, 1.2, 3.9, 9.8, 21.3, 38.1, 62.4, 95.3], 3),
        regression_row([1, 2, 3, 4, 5, 6, 7, 8, 9], [3.1, 2.2, 4.8, 9.9, 17.5, 28.7, 44.2, 63.0, 86.3], 4),
        (E + ["-method", "polynomial-regression", "2", "1,2,3,4,5,6", ",".join(str(1 + 2 * x + 3 * x * x) for x in range(1, 7))],
         [Json(K="1", A="2", B="3", C="0", DfRegression="2", DfError="3", DfTotal="5")], 0),
        (E + ["-method", "polynomial-regression", "abc", "1,2,3", "1,2,3"], ["error: degree is not integer.", ""], 0),
        (E + ["-method", "polynomial-regression", "abc"], ["error: degree is not integer.", ""], 0),
        (E + ["-method", "polynomial-regression", "1.5", "1,2,3", "1,2,3"], ["error: degree is not integer.", ""], 0),
        (E + ["-method", "polynomial-regression", "+1", "1,2,3", "1,2,4"], [Json(DfRegression="1", DfError="1")], 0),
        (E + ["-method", "polynomial-regression"], [re.compile(r"^error: .+"), ""], 0),
        (E + ["-method", "polynomial-regression", "1", "1,2,3"], [re.compile(r"^error: .+"), ""], 0),
        (E + ["-method", "polynomial-regression", "0", "1,2,3", "1,2,3"], [re.compile(r"^error: .+"), ""], 0),
        (E + ["-method", "polynomial-regression", "--", "-2", "1,2,3", "1,2,3"], [re.compile(r"^error: .+"), ""], 0),
        (E + ["-method", "polynomial-regression", "1", "1,2, x ,4", "1,2,3,4"], ["error: unable to parse float:  x ", ""], 0),
        (E + ["-method", "polynomial-regression", "1", "1,2,,4", "1,2,3,q"],
         ["error: unable to parse float: ", "error: unable to parse float: q", ""], 0),
        (E + ["-method", "polynomial-regression", "1", "", "1"], ["error: unable to parse float: ", ""], 0),
        (E + ["-method", "polynomial-regression", "1", "1,2,3,4", "1,2,3"], [re.compile(r"^error: .+"), ""], 0),
        (E + ["-method", "polynomial-regression", "2", "1,2,3", "1,4,9"], [re.compile(r"^error: .+"), ""], 0),
        (E + ["-method", "polynomial-regression", "1", "1,2", "1,4"], [re.compile(r"^error: .+"), ""], 0),
        (E + ["-method", "polynomial-regression", "9223372036854775807", "1,2,3,4,5", "1,2,3,4,5"],
         [re.compile(r"^error: .+"), ""], 0),
        (E + ["-method", "polynomial-regression", "--", "-9223372036854775808", "1,2,3", "1,2,3"], [re.compile(r"^error: .+"), ""], 0),
        (E + ["-method", "polynomial-regression", "99999999999999999999", "1,2,3", "1,2,3"], ["error: degree is not integer.", ""], 0),
        (E + ["-method", "polynomial-regression", "1", "1,1,1,1", "1,2,3,4"],
         [Json(A="NaN", K="NaN", DfError="2")], 0),
    ]
    return rows


def gompertz_a_of_three():
    # The series 10, 20, 30 fits exactly: c = log2(1.5), ln b = ln 2 / (c (c - 1)), ln a = ln 10 - c ln b.
    c = mp.log(1.5) / mp.log(2)
    lnb = mp.log(2) / (c * (c - 1))
    return mp.e ** (mp.log(10) - c * lnb)


def gompertz_row(series):
    c, b, a = qtest.gompertz_least_squares(series)
    return (["-exec", "-method", "gompertz"] + series, [Words(Num(c, GOMP), Num(b, GOMP), Num(a, GOMP))], 0)


def regression_row(xs, ys, degree):
    return (["-exec", "-method", "polynomial-regression", str(degree), fmt_list(xs), fmt_list(ys)],
            [regression_expect(xs, ys, degree)], 0)


# ---------------------------------------------------------------- running the table

def check_row(binary, env, row):
    args, expected, status = row[0], row[1], row[2]
    err_pattern = row[3] if len(row) > 3 else None
    r = qtest.run(binary, args, env=env)
    problems = []
    if r.returncode != status:
        problems.append("status %d, want %d" % (r.returncode, status))
    lines = r.stdout.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    elif r.stdout:
        problems.append("output does not end with a line break")
    want_lines = expected
    if len(want_lines) == 2 and isinstance(want_lines[1], Between):
        want_lines = [want_lines[0]]
        if lines:
            p = expected[1].check(lines[0])
            if p:
                problems.append(p)
    if len(lines) != len(want_lines):
        problems.append("%d output lines, want %d: %r" % (len(lines), len(want_lines), r.stdout))
    else:
        for got, want in zip(lines, want_lines):
            if isinstance(want, str):
                if got != want:
                    problems.append("line %r, want %r" % (got, want))
            elif isinstance(want, re.Pattern):
                if not want.search(got):
                    problems.append("line %r does not match %r" % (got, want.pattern))
            else:
                p = want.check(got)
                if p:
                    problems.append(p)
    if err_pattern is not None:
        if not re.search(err_pattern, r.stderr):
            problems.append("standard error %r does not match %r" % (r.stderr[:300], err_pattern))
        if status == 1:
            # a fatal line carries the date prefix
            first = r.stderr.split("\n")[0]
            if not qtest.DATE_PREFIX.match(first):
                problems.append("fatal line without the date prefix: %r" % first)
    elif r.stderr:
        problems.append("unexpected standard error %r" % r.stderr[:300])
    return args, problems


def main():
    binary = sys.argv[1]
    failures = qtest.Failures()
    root = tempfile.mkdtemp(prefix="quantiled-cli-root-")
    # No row may touch the real system: a service verb would land in this empty root.
    env = {"QUANTILED_SYSROOT": root, "QUANTILED_INIT": "sysv", "PATH": "/usr/bin:/bin"}
    rows = table()
    with ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(lambda row: check_row(binary, env, row), rows))
    for args, problems in results:
        for p in problems:
            failures.check(False, "%s: %s" % (" ".join(repr(a) for a in args), p))
    failures.check(os.listdir(root) == [], "a command line wrote into the system root: %r" % os.listdir(root))
    shutil.rmtree(root, ignore_errors=True)
    print("%d command lines" % len(rows))
    failures.finish("cli_table")


if __name__ == "__main__":
    main()
