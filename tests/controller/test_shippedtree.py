#!/usr/bin/python3
"""The installed tree against Debian's programs.

Each test installs the tree component into its own /tmp/rvt<alnum>/ folder, renders the
templates the way the panel does, and runs the shipped scripts and wrappers: apache2 must
accept and serve the rendered configuration, mariadb-install-db and mariadbd must create
and run a database that answers over its socket. As root the servers also run as nobody,
so both the root case (workers as www-data) and a plain user are covered.

Usage: test_shippedtree.py CMAKE BUILD_DIR TREE_SOURCES [unittest options]
"""

import base64
import http.client
import os
import pwd
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

CMAKE, BUILD_DIR, TREE_SOURCES = sys.argv[1:4]
del sys.argv[1:4]

PATH_RULE = re.compile(r"^[a-zA-Z\d_\\/:]*$")
NOBODY = pwd.getpwnam("nobody")
READY_BOUND_S = 30
STOP_BOUND_S = 30


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def render(template, target, variables):
    """Writes target from template, replacing known %NAME% references line by line
    in ascending name order, as the panel does."""
    with open(template, encoding="utf-8") as source:
        lines = source.read().splitlines(keepends=True)
    with open(target, "w", encoding="utf-8", newline="") as out:
        for line in lines:
            for name in sorted(variables):
                line = line.replace("%" + name + "%", variables[name])
            out.write(line)


def run_batch(path, *args, **kwargs):
    """Runs a .bat file as the cmd stand-in does: its text without CR under /bin/sh,
    the file as $0."""
    with open(path, encoding="utf-8") as batch:
        body = batch.read().replace("\r", "")
    return subprocess.run(["/bin/sh", "-c", body, path, *args],
                          capture_output=True, text=True, **kwargs)


class Tree:
    """A freshly installed tree below /tmp, removed with the test."""

    def __init__(self, test):
        self.root = tempfile.mkdtemp(prefix="rvt", dir="/tmp") + "/"
        test.addCleanup(shutil.rmtree, self.root, True)
        # A strict umask: the install itself must leave the tree readable to all,
        # its root folder (0700 from mkdtemp) included.
        install = subprocess.run(
            [CMAKE, "--install", BUILD_DIR, "--prefix", self.root, "--component", "tree"],
            capture_output=True, text=True, umask=0o077)
        test.assertEqual(install.returncode, 0, install.stdout + install.stderr)

    def path(self, relative):
        return self.root + relative

    def give_to(self, user):
        for folder, dirs, files in os.walk(self.root):
            for name in [folder] + [os.path.join(folder, entry) for entry in dirs + files]:
                os.chown(name, user.pw_uid, user.pw_gid)


class Server:
    """A server process started by the test and stopped by its pid only."""

    def __init__(self, test, argv, user):
        self.test = test
        self.user = user
        # A file, not a pipe: a chatty server would block on a full pipe.
        self.output = tempfile.TemporaryFile()
        test.addCleanup(self.output.close)
        self.process = subprocess.Popen(argv, stdout=self.output, stderr=subprocess.STDOUT,
                                        **as_user(user))
        test.addCleanup(self.stop)

    def stop(self):
        if self.process.poll() is not None:
            return self.process.returncode
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(STOP_BOUND_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            self.test.fail("pid %d ignored SIGTERM for %d s" % (self.process.pid, STOP_BOUND_S))

    def wait_until(self, ready, log):
        deadline = time.monotonic() + READY_BOUND_S
        while time.monotonic() < deadline:
            if ready():
                return
            if self.process.poll() is not None:
                self.output.seek(0)
                self.test.fail("server ended with %d: %s\n%s" % (
                    self.process.returncode, self.output.read().decode(errors="replace"),
                    read_text(log)))
            time.sleep(0.1)
        self.test.fail("server not ready within %d s\n%s" % (READY_BOUND_S, read_text(log)))


def as_user(user):
    if user.pw_uid == os.geteuid():
        return {}
    return {"user": user.pw_uid, "group": user.pw_gid, "extra_groups": []}


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            return log.read()
    except OSError as error:
        return str(error)


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def get(port, path, credentials=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    headers = {}
    if credentials:
        headers["Authorization"] = "Basic " + base64.b64encode(credentials.encode()).decode()
    connection.request("GET", path, headers=headers)
    response = connection.getresponse()
    result = response.status, response.read()
    connection.close()
    return result


def server_users():
    """The current user, and nobody as well when that is root."""
    users = [pwd.getpwuid(os.geteuid())]
    if os.geteuid() == 0:
        users.append(NOBODY)
    return users


def auth_lines(product_code, auth_file):
    return "\r\n".join([
        'AuthName "%s runner authentication required"' % product_code,
        "AuthType Basic",
        'AuthUserFile "%s"' % auth_file,
        "Require valid-user"])


class InstalledLayout(unittest.TestCase):
    def test_path_is_allowed(self):
        tree = Tree(self)
        self.assertRegex(tree.root, PATH_RULE)

    def test_every_source_installed_with_its_mode(self):
        tree = Tree(self)
        sources = set()
        for folder, _, files in os.walk(TREE_SOURCES):
            for name in files:
                relative = os.path.relpath(os.path.join(folder, name), TREE_SOURCES)
                # win32/ holds the Windows tree's own files: only the Windows build installs them.
                if relative != "CMakeLists.txt" and not relative.startswith("win32/"):
                    sources.add(relative)
        installed = set()
        self.assertEqual(stat.S_IMODE(os.stat(tree.root).st_mode), 0o755)
        for folder, dirs, files in os.walk(tree.root):
            for name in dirs:
                mode = stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode)
                self.assertEqual(mode, 0o755, os.path.join(folder, name))
            for name in files:
                installed.add(os.path.relpath(os.path.join(folder, name), tree.root))
        self.assertEqual(installed, sources)
        for relative in sorted(sources):
            with self.subTest(file=relative):
                mode = stat.S_IMODE(os.stat(tree.path(relative)).st_mode)
                self.assertEqual(mode, 0o755 if relative.endswith(".exe") else 0o644)
                with open(tree.path(relative), "rb") as copy, \
                        open(os.path.join(TREE_SOURCES, relative), "rb") as source:
                    self.assertEqual(copy.read(), source.read())

    def test_folders_the_panel_writes_exist(self):
        tree = Tree(self)
        for folder in ["bin/apache/conf", "bin/apache/auth", "bin/apache/run", "bin/mysql",
                       "backup", "tmp/env", "tmp/session", "tmp/logs/apache",
                       "tmp/logs/mysql", "app/kit", "app/docs"]:
            with self.subTest(folder=folder):
                self.assertTrue(os.path.isdir(tree.path(folder)))

    def test_user_files_not_shipped(self):
        tree = Tree(self)
        for relative in ["etc/rigdock", "tmp/rigdock.yml"]:
            with self.subTest(path=relative):
                self.assertFalse(os.path.exists(tree.path(relative)))


class VersionQueries(unittest.TestCase):
    def test_wrappers_print_the_servers_versions(self):
        tree = Tree(self)
        # As the panel asks: the web server's kind adds -version, the base kind --version.
        for program, argument, expected in [
                ("bin/apache/bin/httpd.exe", "-version", "Apache/2.4"),
                ("bin/mysql/bin/mysqld.exe", "--version", "MariaDB")]:
            with self.subTest(program=program):
                result = subprocess.run([tree.path(program), argument], capture_output=True,
                                        text=True, timeout=30)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(expected, result.stdout)


class Scripts(unittest.TestCase):
    def test_add_path_appends_each_folder_once(self):
        tree = Tree(self)
        folders = [tree.path("bin/apache/bin"), tree.path("bin/mysql/bin")]
        # Twice over, with the folder in native (backslash) form as the panel passes it.
        for index, folder in enumerate(folders + folders):
            batch = tree.path("tmp/env/p%d.bat" % index)
            render(tree.path("rigdock/add_path.bat"), batch,
                   {"ENV_PATH": folder.replace("/", "\\"), "ROOT_PATH": tree.root})
            result = run_batch(batch)
            self.assertEqual(result.returncode, 0, result.stderr)
        expected = ['export PATH="$PATH:%s"' % folder for folder in folders]
        self.assertEqual(read_text(tree.path("tmp/env/path.sh")).splitlines(), expected)
        sourced = subprocess.run(["/bin/sh", "-c", '. "$1" && echo "$PATH"', "sh",
                                  tree.path("tmp/env/path.sh")],
                                 capture_output=True, text=True, env={"PATH": "/usr/bin:/bin"})
        self.assertEqual(sourced.stdout.strip(), "/usr/bin:/bin:" + ":".join(folders))

    def test_add_path_refuses_an_unrendered_folder(self):
        tree = Tree(self)
        batch = tree.path("tmp/env/p0.bat")
        render(tree.path("rigdock/add_path.bat"), batch, {})
        result = run_batch(batch)
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(os.path.exists(tree.path("tmp/env/path.sh")))

    def test_backup_packs_the_applications(self):
        tree = Tree(self)
        target = tree.path("backup/nested/")
        result = run_batch(tree.path("rigdock/backup.bat"), target, tree.path("app/"))
        self.assertEqual(result.returncode, 0, result.stderr)
        archives = os.listdir(target)
        self.assertEqual(len(archives), 1, archives)
        self.assertRegex(archives[0], r"^app_\d{14}\.tar\.gz$")
        with tarfile.open(os.path.join(target, archives[0])) as archive:
            packed = archive.extractfile("./kit/index.html").read()
        with open(tree.path("app/kit/index.html"), "rb") as shipped:
            self.assertEqual(packed, shipped.read())

    def test_backup_fails_without_its_source(self):
        tree = Tree(self)
        result = run_batch(tree.path("rigdock/backup.bat"), tree.path("backup/"),
                           tree.path("no_such_folder/"))
        self.assertNotEqual(result.returncode, 0)


class WebServer(unittest.TestCase):
    def configure(self, tree, port, auth):
        apache = tree.path("bin/apache/")
        auth_file = apache + "auth/.htaccess"
        conf = apache + "conf/httpd.conf"
        render(tree.path("etc/apache/httpd.conf.tpl"), conf, {
            "ROOT_PATH": tree.root, "APP_PATH": tree.path("app/"),
            "LOG_PATH": tree.path("tmp/logs/"), "APACHE_PATH": apache,
            "APACHE_PORT": str(port), "AUTH_FILE": auth_file,
            "AUTH_CONFIG": auth_lines("kit", auth_file) if auth else "Require all granted"})
        return conf

    def start(self, tree, conf, port, user):
        server = Server(self, [tree.path("bin/apache/bin/httpd.exe"), "-f", conf,
                               "-D", "FOREGROUND"], user)
        server.wait_until(lambda: listening(port), tree.path("tmp/logs/apache/error.log"))
        return server

    def test_config_accepted(self):
        for auth in (False, True):
            with self.subTest(auth=auth):
                tree = Tree(self)
                conf = self.configure(tree, free_port(), auth)
                result = subprocess.run([tree.path("bin/apache/bin/httpd.exe"), "-t", "-f", conf],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("Syntax OK", result.stderr)

    def test_serves_the_kit(self):
        for user in server_users():
            with self.subTest(user=user.pw_name):
                tree = Tree(self)
                if user.pw_uid != os.geteuid():
                    tree.give_to(user)
                port = free_port()
                server = self.start(tree, self.configure(tree, port, False), port, user)
                status, body = get(port, "/kit/index.html")
                self.assertEqual(status, 200)
                with open(tree.path("app/kit/index.html"), "rb") as shipped:
                    self.assertEqual(body, shipped.read())
                self.assertEqual(get(port, "/")[0], 200)
                if user.pw_uid == 0:
                    # The body above came from workers that dropped root.
                    self.assertIn(pwd.getpwnam("www-data").pw_uid, worker_uids(server.process.pid))
                self.assertEqual(server.stop(), 0)
                self.assertFalse(listening(port))

    def test_basic_authentication(self):
        tree = Tree(self)
        port = free_port()
        conf = self.configure(tree, port, True)
        password = subprocess.run(["htpasswd", "-i", "-B", "-c", tree.path("bin/apache/auth/.htaccess"),
                                   "admin"], input="Web12345", capture_output=True, text=True)
        self.assertEqual(password.returncode, 0, password.stderr)
        os.chmod(tree.path("bin/apache/auth/.htaccess"), 0o644)
        self.start(tree, conf, port, pwd.getpwuid(os.geteuid()))
        for credentials, status in [(None, 401), ("admin:wrong1A", 401), ("admin:Web12345", 200)]:
            with self.subTest(credentials=credentials):
                self.assertEqual(get(port, "/kit/index.html", credentials)[0], status)


def worker_uids(parent):
    uids = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/status" % entry) as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
        except OSError:
            continue
        if int(fields.get("PPid", "0")) == parent:
            uids.add(int(fields["Uid"].split()[0]))
    return uids


class Database(unittest.TestCase):
    def client(self, ini, user, *args):
        return subprocess.run(["mariadb", "--defaults-file=" + ini, *args],
                              capture_output=True, text=True, timeout=30, **as_user(user))

    def test_created_started_and_answering(self):
        for user in server_users():
            with self.subTest(user=user.pw_name):
                tree = Tree(self)
                if user.pw_uid != os.geteuid():
                    tree.give_to(user)
                port = free_port()
                mysql = tree.path("bin/mysql/")
                ini = mysql + "my.ini"
                render(tree.path("etc/mysql/my.ini.tpl"), ini, {
                    "ROOT_PATH": tree.root, "LOG_PATH": tree.path("tmp/logs/"),
                    "MYSQL_PATH": mysql, "MYSQL_PORT": str(port)})
                socket_path = "/tmp/rigdock_my_%d.sock" % port
                self.assertLessEqual(len(socket_path.encode()), 107)

                init = subprocess.run([mysql + "bin/initdb.exe", "--defaults-file=" + ini],
                                      capture_output=True, text=True, **as_user(user))
                self.assertEqual(init.returncode, 0, init.stdout + init.stderr)
                self.assertTrue(os.path.isdir(mysql + "data/mysql"))
                again = subprocess.run([mysql + "bin/initdb.exe", "--defaults-file=" + ini],
                                       capture_output=True, text=True, **as_user(user))
                self.assertEqual((again.returncode, again.stdout, again.stderr), (0, "", ""))

                server = Server(self, [mysql + "bin/mysqld.exe", "--defaults-file=" + ini], user)
                ask = lambda: self.client(ini, user, "-u", user.pw_name, "-N", "-B", "-e", "SELECT 1")
                server.wait_until(lambda: ask().returncode == 0, tree.path("tmp/logs/mysql/error.log"))
                self.assertEqual(ask().stdout.strip(), "1")
                self.assertTrue(stat.S_ISSOCK(os.stat(socket_path).st_mode))
                self.assertTrue(listening(port))
                # No password is set: root has no way in over TCP.
                tcp = self.client(ini, user, "--protocol=TCP", "-h", "127.0.0.1", "-u", "root",
                                  "-e", "SELECT 1")
                self.assertNotEqual(tcp.returncode, 0)
                self.assertIn("Access denied", tcp.stderr)
                self.assertEqual(server.stop(), 0)
                self.assertFalse(os.path.exists(socket_path))

    def test_initdb_needs_a_defaults_file(self):
        tree = Tree(self)
        result = subprocess.run([tree.path("bin/mysql/bin/initdb.exe")], capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(os.path.exists(tree.path("bin/mysql/data")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
