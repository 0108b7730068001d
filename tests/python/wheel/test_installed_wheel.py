"""The wheel, installed into a fresh virtual environment, is found and checked by a type checker.

The wheel is built by `pip install --no-build-isolation` from the source tree, packing the
module that this build made (TAMBER_WHEEL_MODULE), so that the test takes seconds. mypy is
Debian's (python3-mypy), which may run under another interpreter than this one: it is pointed
at the environment's interpreter to find what the wheel installed there.
"""

import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
MODULE = os.environ.get("TAMBER_WHEEL_MODULE", "")

CHECKED = textwrap.dedent("""\
    from tamber_client import Client

    client = Client("me", username="u", realname="r")
    client.tick(1, 2)
    deadline: int | None = client.poll_timeout()
    Client("me").tick("x", 1)
    """)
WRONG_ARGUMENT = ('checked.py:6: error: Argument 1 to "tick" of "Client" has incompatible '
                  'type "str"; expected "int"  [arg-type]')

# help() writes its page straight to a stdout that is not a terminal.
INTROSPECT = textwrap.dedent("""\
    import inspect, tamber_client
    print(tamber_client.__file__)
    print(inspect.signature(tamber_client.Client))
    print(inspect.signature(tamber_client.Client.tick))
    help(tamber_client.Client)
    """)


def mypy_command():
    """mypy run as a module of an interpreter that has it, or its own executable; else None."""
    if importlib.util.find_spec("mypy") is not None:
        return [sys.executable, "-m", "mypy"]
    system = "/usr/bin/python3"
    if os.path.exists(system) and subprocess.run(
            [system, "-c", "import mypy"], capture_output=True).returncode == 0:
        return [system, "-m", "mypy"]
    executable = shutil.which("mypy")
    return [executable] if executable else None


def clean_environment():
    """This process's environment without the paths that point at the module of the build."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "MYPY", "PIP_"))}
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    env["PIP_CONFIG_FILE"] = os.devnull
    return env


class InstalledWheelTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(MODULE):
            raise unittest.SkipTest(f"no built module at TAMBER_WHEEL_MODULE={MODULE!r}")
        cls.workdir = tempfile.TemporaryDirectory(prefix="tamber_wheel_")
        cls.dir = cls.workdir.name
        cls.env = clean_environment()
        venv = os.path.join(cls.dir, "venv")
        # Without pip of its own: the interpreter's pip is seen through its site-packages.
        cls.run_checked([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip",
                         venv])
        cls.python = os.path.join(venv, "bin", "python")
        cls.run_checked([cls.python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                         "--disable-pip-version-check", "--no-cache-dir", "--quiet",
                         "--config-settings", f"module={MODULE}", ROOT])

    @classmethod
    def tearDownClass(cls):
        cls.workdir.cleanup()

    @classmethod
    def run_checked(cls, command):
        result = subprocess.run(command, cwd=cls.dir, env=cls.env, capture_output=True,
                                text=True)
        if result.returncode != 0:
            raise AssertionError(f"{command} failed ({result.returncode}):\n"
                                 f"{result.stdout}{result.stderr}")
        return result.stdout

    def site_packages(self):
        return self.run_checked(
            [self.python, "-c", "import sysconfig; print(sysconfig.get_paths()['platlib'])"]
        ).strip()

    def test_the_stub_is_installed_beside_the_module_and_as_a_stub_package(self):
        site = self.site_packages()
        with open(os.path.join(ROOT, "python", "tamber_client.pyi"), "rb") as f:
            stub = f.read()
        for installed in ("tamber_client.pyi", os.path.join("tamber_client-stubs", "__init__.pyi")):
            with self.subTest(installed=installed), \
                    open(os.path.join(site, installed), "rb") as f:
                self.assertEqual(f.read(), stub)
        self.assertTrue(os.path.isfile(os.path.join(site, "tamber_client.abi3.so")))

    def test_mypy_finds_the_stub_and_reports_a_wrong_argument_type(self):
        command = mypy_command()
        if command is None:
            self.skipTest("mypy is not installed (Debian package python3-mypy)")
        with open(os.path.join(self.dir, "checked.py"), "w", encoding="utf-8") as f:
            f.write(CHECKED)
        result = subprocess.run(
            command + ["--python-executable", self.python, "--no-error-summary",
                       "--show-error-codes", "--cache-dir", os.path.join(self.dir, "mypy_cache"),
                       "checked.py"],
            cwd=self.dir, env=self.env, capture_output=True, text=True)
        self.assertEqual(result.stdout.splitlines(), [WRONG_ARGUMENT], result.stderr)
        self.assertEqual(result.returncode, 1)

    def test_help_and_signatures_work_in_the_environment(self):
        where, constructor, tick, *page = self.run_checked(
            [self.python, "-c", INTROSPECT]).splitlines()
        self.assertTrue(where.startswith(self.site_packages()), where)
        self.assertEqual(constructor, "(nick, *, username=None, realname=None, password=None, "
                                      "sasl=None, retention=None, alt_nicks=None)")
        self.assertEqual(tick, "(monotonic_ms, unix_ms)")
        page = [line.lstrip(" |") for line in page]
        self.assertIn("One connection, wrapped for Python.", page)
        self.assertIn("tick(monotonic_ms, unix_ms)", page)

if __name__ == "__main__":
    unittest.main()
