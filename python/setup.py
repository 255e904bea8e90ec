"""Builds lumaris._native, the pybind11 module, from the C++ library's sources.

The build backend is setuptools with pybind11's setup helpers (Debian's
python3-setuptools and python3-pybind11), chosen over meson-python because
the library's one list of sources is LUMARIS_OBJECTS in src/Makevars, which
the R build and CMake read too, and setuptools reads it here as well (a
meson build would need a second list); because setuptools' sdist copies the
files behind the committed symlinks core -> ../src, LICENSE and DESCRIPTION,
so the sdist holds real files and builds outside the checkout (Debian's
meson-python makes its sdist with `meson dist`, which archives the git tree
of the project directory alone and keeps symlinks as links); and because it
needs no Debian package beyond those the package already built with.

Every translation unit is compiled as C++17 without floating-point
contraction (-ffp-contract=off; the sources also forbid it by pragma) and
without -march flags (pybind11's helper adds none): the kernel tables choose
their instruction sets at run time, as in the R build, so the module gives
R's numbers bit for bit. Nothing of R is needed to build or to run it.
"""
import os
import re

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))
# The library's sources: ../src through the symlink core in the checkout, a
# copy of them in the sdist. setuptools takes paths relative to this file.
CORE = "core"


def read_version():
    """The one version number of the project: DESCRIPTION's Version field
    (the R package's; CMake reads it from there too)."""
    with open(os.path.join(HERE, "DESCRIPTION"), encoding="utf-8") as f:
        match = re.search(r"^Version:[ \t]*([0-9]+(?:\.[0-9]+)*)[ \t]*$", f.read(), re.MULTILINE)
    if not match:
        raise RuntimeError("DESCRIPTION has no plain Version field")
    return match.group(1)


def library_sources():
    """The .cpp of every object in LUMARIS_OBJECTS (src/Makevars)."""
    with open(os.path.join(HERE, CORE, "Makevars"), encoding="utf-8") as f:
        text = f.read().replace("\\\n", " ")
    match = re.search(r"^LUMARIS_OBJECTS\s*=(.*)$", text, re.MULTILINE)
    if not match:
        raise RuntimeError("src/Makevars has no LUMARIS_OBJECTS list")
    objects = match.group(1).split()
    if not objects or not all(o.endswith(".o") for o in objects):
        raise RuntimeError("src/Makevars: LUMARIS_OBJECTS is not a list of objects")
    return [CORE + "/" + o[:-2] + ".cpp" for o in objects]


# Compile jobs: LUMARIS_BUILD_JOBS, default 4 (the machines are shared).
ParallelCompile("LUMARIS_BUILD_JOBS", default=4).install()

extension = Pybind11Extension(
    "lumaris._native",
    sources=["src/lumaris/_native.cpp"] + library_sources(),
    include_dirs=[CORE],
    cxx_std=17,
    extra_compile_args=["-ffp-contract=off", "-fvisibility=hidden", "-Wall", "-Wextra"],
)

setup(version=read_version(), ext_modules=[extension])
