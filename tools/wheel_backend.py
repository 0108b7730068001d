"""Build backend for `pip install .`: builds the extension with CMake and packs a wheel.

The module is built against the stable ABI of CPython 3.10, so one wheel serves every CPython
3.10 or newer on this platform. The wheel holds the module and its type stub, the stub twice
from the one file in the tree: beside the module, and as the stub package tamber_client-stubs,
where type checkers look for the stubs of a distribution that is a single extension module.

The config setting "module" (`pip install --config-settings module=PATH .`) packs a module
already built by CMake at PATH instead of building one.
"""

import base64
import hashlib
import os
import subprocess
import sys
import sysconfig
import zipfile

NAME = "tamber_client"
VERSION = "0.1.0"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DIST_INFO = f"{NAME}-{VERSION}.dist-info"

METADATA = f"""Metadata-Version: 2.1
Name: {NAME}
Version: {VERSION}
Summary: An IRCv3 client engine in C++ for Python hosts: no I/O of its own.
Requires-Python: >=3.10
"""


def _wheel_tag():
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"cp310-abi3-{platform}"


def _build_module():
    build_dir = os.path.join(ROOT, "build", "wheel")
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DTAMBER_BENCH=OFF",
                    f"-DTAMBER_PYTHON={sys.executable}"], check=True)
    subprocess.run(["cmake", "--build", build_dir, "--target", NAME], check=True)
    return os.path.join(build_dir, "python", f"{NAME}.abi3.so")


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _write_wheel(wheel_directory, files):
    wheel_name = f"{NAME}-{VERSION}-{_wheel_tag()}.whl"
    wheel_text = (f"Wheel-Version: 1.0\nGenerator: {NAME} wheel_backend\n"
                  f"Root-Is-Purelib: false\nTag: {_wheel_tag()}\n")
    files = dict(files)
    files[f"{DIST_INFO}/METADATA"] = METADATA.encode()
    files[f"{DIST_INFO}/WHEEL"] = wheel_text.encode()
    record = [_record_line(name, data) for name, data in files.items()]
    record.append(f"{DIST_INFO}/RECORD,,")
    files[f"{DIST_INFO}/RECORD"] = ("\n".join(record) + "\n").encode()
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w",
                         zipfile.ZIP_DEFLATED) as wheel:
        for name, data in files.items():
            wheel.writestr(name, data)
    return wheel_name


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    target = os.path.join(metadata_directory, DIST_INFO)
    os.makedirs(target, exist_ok=True)
    with open(os.path.join(target, "METADATA"), "w") as f:
        f.write(METADATA)
    return DIST_INFO


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    module = (config_settings or {}).get("module") or _build_module()
    files = {}
    with open(module, "rb") as f:
        files[f"{NAME}.abi3.so"] = f.read()
    with open(os.path.join(ROOT, "python", f"{NAME}.pyi"), "rb") as f:
        stub = f.read()
    files[f"{NAME}.pyi"] = stub
    files[f"{NAME}-stubs/__init__.pyi"] = stub
    return _write_wheel(wheel_directory, files)
