#!/usr/bin/python3
"""One System V init run end to end with no init daemon, in a temporary root: install, start
(the server answers the independent client), stop (the port is free again), restart, uninstall.
QUANTILED_SYSROOT and QUANTILED_INIT keep it away from the real /etc; PATH holds no
update-rc.d, so the rc links are made directly.

usage: sysv_e2e.py <quantiled binary> <quantile.proto>
"""

import ctypes
import os
import re
import shutil
import signal
import socket
import sys
import tempfile
import time

import grpc

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qtest  # noqa: E402

NAME = "RuvoQuantile"


def port_free(port):
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind(("::", port))
        return True
    except OSError:
        return False


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def main():
    binary, proto = os.path.abspath(sys.argv[1]), sys.argv[2]
    pb, pb_grpc = qtest.generate_stubs(proto)
    f = qtest.Failures()
    # The daemon outlives the script that starts it: adopt it, so that it is reaped here.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER

    root = tempfile.mkdtemp(prefix="quantiled-sysv-")
    bindir = os.path.join(root, "fakebin")
    os.makedirs(bindir)
    path = bindir + ":/usr/bin:/bin"
    if not f.check(shutil.which("update-rc.d", path=path) is None, "update-rc.d found in %s" % path):
        f.finish("sysv_e2e")
    env = {"QUANTILED_SYSROOT": root, "QUANTILED_INIT": "sysv", "PATH": path}
    port = qtest.free_port()
    script = os.path.join(root, "etc/init.d", NAME)
    pid_file = os.path.join(root, "var/run", NAME + ".pid")

    def verb(name, *extra):
        return qtest.run(binary, ["-service", name] + list(extra), env=env, timeout=60)

    try:
        r = verb("install", "-port", str(port))
        f.check(r.returncode == 0 and r.stdout == "" and r.stderr == "", "install: %d %r %r" % (r.returncode, r.stdout, r.stderr))
        f.check(os.access(script, os.X_OK), "the init script is executable")
        with open(script) as s:
            text = s.read()
        f.check("'%s' '-port=%d'" % (binary, port) in text, "the script runs the program with -port=%d" % port)
        for level in "2345":
            link = os.path.join(root, "etc/rc%s.d/S50%s" % (level, NAME))
            f.check(os.path.islink(link) and os.readlink(link) == "../init.d/" + NAME, "link %s" % link)
        for level in "016":
            f.check(os.path.islink(os.path.join(root, "etc/rc%s.d/K02%s" % (level, NAME))), "stop link in rc%s.d" % level)

        r = verb("install", "-port", str(port))
        f.check(r.returncode == 1 and re.search(r"Failed to install Quantile - Orvana: Init already exists: " + re.escape(script),
                                                r.stderr), "second install: %d %r" % (r.returncode, r.stderr))

        r = verb("start")
        f.check(r.returncode == 0, "start: %d %r" % (r.returncode, r.stderr))
        f.check(os.path.exists(pid_file), "pid file after start")
        with grpc.insecure_channel("localhost:%d" % port) as channel:
            stub = pb_grpc.QuantileStub(channel)
            reply = stub.GetQuantile(pb.QuantileRequest(alpha=5148, beta=53, p=0.025), timeout=10)
            f.check(0.9869 < reply.result < 0.9870, "the started service answers: %r" % reply.result)
        f.check(not port_free(port), "the port is in use while the service runs")
        with open(os.path.join(root, "var/log", NAME + ".err")) as log:
            f.check(re.search(r"server listening at .*:%d" % port, log.read()) is not None, "listening line in the log")

        r = verb("start")
        f.check(r.returncode == 0, "start while running: %d %r" % (r.returncode, r.stderr))

        r = verb("restart")
        f.check(r.returncode == 0, "restart: %d %r" % (r.returncode, r.stderr))
        with grpc.insecure_channel("localhost:%d" % port) as channel:
            reply = pb_grpc.QuantileStub(channel).GetQuantile(pb.QuantileRequest(alpha=2, beta=2, p=0.5), timeout=10)
            f.check(reply.result == 0.5, "the restarted service answers: %r" % reply.result)

        r = verb("stop")
        f.check(r.returncode == 0, "stop: %d %r" % (r.returncode, r.stderr))
        reap()
        f.check(port_free(port), "the port is free after stop")
        f.check(not os.path.exists(pid_file), "no pid file after stop")

        # a start that fails (the port is taken) reports the script's status and error
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as blocker:
            blocker.bind(("::", port))
            blocker.listen(1)
            r = verb("start")
            f.check(r.returncode == 1 and "Failed to start Quantile - Orvana: " in r.stderr and "exit status 1" in r.stderr,
                    "start on a taken port: %d %r" % (r.returncode, r.stderr))
        reap()

        r = verb("uninstall")
        f.check(r.returncode == 0, "uninstall: %d %r" % (r.returncode, r.stderr))
        f.check(not os.path.exists(script), "no script after uninstall")
        f.check(not any(os.path.lexists(os.path.join(root, "etc/rc%s.d" % lv, p + NAME)) for lv in "0123456" for p in ("S50", "K02")),
                "no rc links after uninstall")
        r = verb("uninstall")
        f.check(r.returncode == 1 and "Failed to uninstall Quantile - Orvana: " in r.stderr and "not installed" in r.stderr,
                "second uninstall: %d %r" % (r.returncode, r.stderr))
        r = verb("start")
        f.check(r.returncode == 1 and "Failed to start Quantile - Orvana: " in r.stderr, "start when not installed")
    finally:
        # stop only what this test started: the pid of its own pid file
        try:
            with open(pid_file) as p:
                os.kill(int(p.read().strip()), signal.SIGKILL)
        except (OSError, ValueError):
            pass
        time.sleep(0.1)
        reap()
        shutil.rmtree(root, ignore_errors=True)
    f.finish("sysv_e2e")


if __name__ == "__main__":
    main()
