"""Builds lumaris._native from the library's sources in ../src.

The list of sources is the library's one list, LUMARIS_OBJECTS in
src/Makevars (the R build and CMake read it from there too). Every
translation unit is compiled as C++17 without floating-point contraction
(-ffp-contract=off; the sources also forbid it by pragma) and without
-march flags (pybind11's helper adds none): the kernel tables choose their instruction sets at run time,
as in the R build, so the module gives R's numbers bit for bit.
"""
import os
import re
import subprocess

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.normpath(os.path.join(HERE, "..", "src"))


def library_sources():
    """The .cpp of every object in LUMARIS_OBJECTS (src/Makevars)."""
    with open(os.path.join(SRC, "Makevars"), encoding="utf-8") as f:
        text = f.read().replace("\\\n", " ")
    match = re.search(r"^LUMARIS_OBJECTS\s*=(.*)$", text, re.MULTILINE)
    if not match:
        raise RuntimeError("src/Makevars has no LUMARIS_OBJECTS list")
    objects = match.group(1).split()
    if not objects or not all(o.endswith(".o") for o in objects):
        raise RuntimeError("src/Makevars: LUMARIS_OBJECTS is not a list of objects")
    # setuptools takes paths relative to this directory, never absolute ones.
    return [os.path.relpath(os.path.join(SRC, o[:-2] + ".cpp"), HERE) for o in objects]


# Compile jobs: LUMARIS_BUILD_JOBS, default 4 (the machines are shared).
ParallelCompile("LUMARIS_BUILD_JOBS", default=4).install()

def r_config():
    """R's header directory and library directory: the library's finiteness
    test is R's R_finite, so the module links libR (as the CMake build does),
    found through `R RHOME` and `R CMD config` of the R on PATH."""
    def run(*args):
        return subprocess.run(["R", *args], check=True, capture_output=True,
                              text=True).stdout.strip()
    try:
        home = run("RHOME")
        includes = [f[2:] for f in run("CMD", "config", "--cppflags").split()
                    if f.startswith("-I")]
    except (OSError, subprocess.CalledProcessError) as e:
        raise RuntimeError("building lumaris needs R's headers and libR (Debian: "
                           "r-base-dev)") from e
    return includes, os.path.join(home, "lib")


R_INCLUDES, R_LIB = r_config()

extension = Pybind11Extension(
    "lumaris._native",
    sources=["src/lumaris/_native.cpp"] + library_sources(),
    include_dirs=[os.path.relpath(SRC, HERE)] + R_INCLUDES,
    library_dirs=[R_LIB],
    runtime_library_dirs=[R_LIB],
    libraries=["R"],
    cxx_std=17,
    extra_compile_args=["-ffp-contract=off", "-fvisibility=hidden", "-Wall", "-Wextra"],
)

setup(ext_modules=[extension])
