# Builds the Python package linefill: its extension compiles the library's C++ sources itself,
# so that `pip install --no-build-isolation .` needs only Debian's setuptools, pybind11 and
# NumPy, without CMake or the network. pyproject.toml holds the rest of the package's metadata.
import glob
import re
import shlex
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

CMAKE_LISTS = Path("CMakeLists.txt").read_text()


def from_cmake_lists(pattern):
    found = re.search(pattern, CMAKE_LISTS)
    if found is None:
        raise SystemExit(f"setup.py: CMakeLists.txt no longer matches {pattern}")
    return found.group(1)


def library_sources():
    """The library's sources by the patterns CMake's linefill_core is built from, so that both
    builds compile the same files, and files added to the library need no change here."""
    patterns = from_cmake_lists(r"file\(GLOB LINEFILL_CORE_SOURCES CONFIGURE_DEPENDS\s+([^)]*)\)")
    return sorted({path for pattern in patterns.split() for path in glob.glob(pattern)})


def library_headers(sources):
    """Every header beside the sources and the public one: setuptools rebuilds the extension when
    any of these is newer than it, not only when a source is."""
    folders = sorted({str(Path(source).parent) for source in sources}) + ["include/linefill", "python"]
    return sorted(path for folder in folders for path in glob.glob(f"{folder}/*.h"))


def compile_flags():
    """The warnings CMake gives every target, from the file both builds read, and the flags
    CMakeLists.txt gives the library itself; -O3 is the optimisation of CMake's release build,
    which the module is tested and measured against. Stopping at warnings (-Werror) is for the
    development presets, not for people installing the package with their own compiler."""
    lines = Path("cmake/warning-flags.txt").read_text().splitlines()
    warnings = [flag for line in lines if not line.startswith("#") for flag in shlex.split(line)]
    library = from_cmake_lists(r"target_compile_options\(linefill_core PRIVATE ([^)]*)\)").split()
    return ["-O3"] + warnings + library


def project_version():
    """The version of the CMake project, so that both builds name the same release."""
    return from_cmake_lists(r"project\(linefill VERSION ([0-9.]+)")


# One compiler process per processor; LINEFILL_BUILD_JOBS sets another number.
ParallelCompile("LINEFILL_BUILD_JOBS").install()

SOURCES = ["python/linefill_module.cpp"] + library_sources()

setup(
    version=project_version(),
    packages=["linefill"],
    # The marker that the package is typed, and the types of its extension, for type checkers.
    package_data={"linefill": ["py.typed", "_linefill.pyi"]},
    package_dir={"": "python"},
    ext_modules=[
        Pybind11Extension(
            "linefill._linefill",
            SOURCES,
            depends=library_headers(SOURCES),
            include_dirs=[".", "include"],
            libraries=["png", "jpeg", "tiff", "z"],
            cxx_std=20,
            extra_compile_args=compile_flags(),
        )
    ],
    cmdclass={"build_ext": build_ext},
)
