# Builds the Python package linefill: its extension compiles the library's C++ sources itself,
# so that `pip install --no-build-isolation .` needs only Debian's setuptools, pybind11 and
# NumPy, without CMake or the network. pyproject.toml holds the rest of the package's metadata.
import glob
import re
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

LIBRARY_FOLDERS = ["common", "bitmap", "regions", "fill"]
# The console program's own files; every other file in app/ belongs to the library.
CONSOLE_ONLY = {"app/main.cpp", "app/command_line.cpp"}


def library_sources():
    sources = [path for folder in LIBRARY_FOLDERS for path in sorted(glob.glob(f"{folder}/*.cpp"))]
    return sources + [path for path in sorted(glob.glob("app/*.cpp")) if path not in CONSOLE_ONLY]


def project_version():
    """The version of the CMake project, so that both builds name the same release."""
    return re.search(r"project\(linefill VERSION ([0-9.]+)", Path("CMakeLists.txt").read_text()).group(1)


# One compiler process per processor; LINEFILL_BUILD_JOBS sets another number.
ParallelCompile("LINEFILL_BUILD_JOBS").install()

setup(
    version=project_version(),
    ext_modules=[
        Pybind11Extension(
            "linefill._linefill",
            ["python/linefill_module.cpp"] + library_sources(),
            include_dirs=[".", "include"],
            cxx_std=20,
            extra_compile_args=["-O2", "-Wall", "-Wextra", "-Werror"],
        )
    ],
    cmdclass={"build_ext": build_ext},
)
