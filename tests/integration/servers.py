"""Real IRC servers on loopback for the integration tests and the demo.

Each server runs as a child process in the foreground, with a configuration written from the
templates beside this file into a private temporary folder, on free loopback ports. `stop()`
ends the process (and its services) and removes the folder; the classes are context managers.
"""

import os
import shutil
import signal
import socket
import string
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on right now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, timeout=15.0, process=None):
    """Wait until something accepts connections on the port; raise on timeout or exit."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process is not None and process.poll() is not None:
            raise RuntimeError(f"server exited with status {process.returncode}")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise TimeoutError(f"nothing listens on port {port} after {timeout} s")


def render(template_name, path, **values):
    with open(os.path.join(HERE, template_name), encoding="utf-8") as f:
        text = string.Template(f.read()).substitute(values)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def _stop_process(process, timeout=5.0):
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=timeout)


class _Server:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="tamber-irc-")
        self.processes = []

    def _spawn(self, argv, log_name):
        log = open(os.path.join(self.work, log_name), "wb")
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, cwd=self.work,
                                   start_new_session=True)
        log.close()
        self.processes.append(process)
        return process

    def log(self, name):
        try:
            with open(os.path.join(self.work, name), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        for process in reversed(self.processes):
            _stop_process(process)
        self.processes = []
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class InspIRCd(_Server):
    """The full IRCv3 server, optionally with a services daemon linked for SASL."""

    binary = "inspircd"

    def __init__(self, services=False, port=None):
        super().__init__()
        self.port = port or free_port()
        self.link_port = free_port()
        self.link_password = "link-" + os.urandom(8).hex()
        self.services = services
        self.server = None
        self.anope = None

    def start(self):
        motd = os.path.join(self.work, "motd.txt")
        with open(motd, "w") as f:
            f.write("tamber_client test server\n")
        conf = os.path.join(self.work, "inspircd.conf")
        render("inspircd.conf.in", conf, client_port=self.port, link_port=self.link_port,
               die_password=os.urandom(8).hex(), motd=motd,
               log=os.path.join(self.work, "inspircd.log"), link_password=self.link_password)
        argv = [self.binary, "--nofork", "--nopid", f"--config={conf}"]
        if os.geteuid() == 0:
            argv.append("--runasroot")
        self.server = self._spawn(argv, "inspircd.out")
        wait_for_port(self.port, process=self.server)
        if self.services:
            self._start_services()
        return self

    def _start_services(self):
        anope_dir = os.path.join(self.work, "anope")
        os.makedirs(anope_dir)
        with open(os.path.join(anope_dir, "services.motd"), "w") as f:
            f.write("tamber_client test services\n")
        render("anope.conf.in", os.path.join(anope_dir, "services.conf"),
               link_port=self.link_port, link_password=self.link_password, work=anope_dir)
        self.anope = self._spawn(["anope", "--nofork", f"--confdir={anope_dir}",
                                  f"--dbdir={anope_dir}", f"--logdir={anope_dir}",
                                  "--modulesdir=/usr/lib/anope", "--config=services.conf"],
                                 "anope.out")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.anope.poll() is not None:
                raise RuntimeError("services exited:\n" + self.log("anope.out"))
            if "is done syncing" in self._services_log():
                return
            time.sleep(0.1)
        raise TimeoutError("services did not link:\n" + self._services_log())

    def _services_log(self):
        anope_dir = os.path.join(self.work, "anope")
        text = ""
        for name in sorted(os.listdir(anope_dir)):
            if name.startswith("services.log"):
                with open(os.path.join(anope_dir, name), errors="replace") as f:
                    text += f.read()
        return text

    def kill_server(self):
        """Stop the IRC server process only (to test link loss); start() brings it back."""
        _stop_process(self.anope)
        _stop_process(self.server)
        self.processes = []


class NgIRCd(_Server):
    """A plain server: no message tags, no CAP 302."""

    def __init__(self):
        super().__init__()
        self.port = free_port()

    def start(self):
        conf = os.path.join(self.work, "ngircd.conf")
        render("ngircd.conf.in", conf, client_port=self.port, work=self.work)
        self.server = self._spawn(["ngircd", "--nodaemon", "--config", conf], "ngircd.out")
        wait_for_port(self.port, process=self.server)
        return self
