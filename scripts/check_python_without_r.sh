#!/usr/bin/env bash
# The Python package as a packager meets it, on a machine without R: an
# sdist made from python/, unpacked in a scratch folder outside the checkout,
# a wheel built from it and installed into a fresh virtual environment (no
# package index, Debian's build tools), then imported for a fit. Run it under
# a tool that hides R (the Makefile's py-test-without-r does):
#   without-r scripts/check_python_without_r.sh /usr/bin/python3 4
set -euo pipefail
PYTHON=${1:-/usr/bin/python3}
JOBS=${2:-4}
ROOT=$(cd "$(dirname "$0")/.." && pwd)

# R must really be out of reach, or the check proves nothing.
if R --version > /dev/null 2>&1 || [ -s /usr/lib/R/lib/libR.so ]; then
  echo "R is visible: run this under a tool that hides it" >&2
  exit 1
fi

scratch=$(mktemp -d /tmp/lumaris-python.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

"$PYTHON" -m build --sdist --no-isolation --outdir "$scratch/dist" "$ROOT/python" \
  > "$scratch/sdist.log" 2>&1 || { cat "$scratch/sdist.log"; exit 1; }
sdist=$(ls "$scratch"/dist/lumaris-*.tar.gz)
mkdir "$scratch/unpacked"
tar -xzf "$sdist" -C "$scratch/unpacked"
# Real files only: a link back into the checkout would hide a missing source.
if find "$scratch/unpacked" -type l | grep -q .; then
  echo "the sdist holds symbolic links:" >&2; find "$scratch/unpacked" -type l >&2; exit 1
fi

"$PYTHON" -m venv --system-site-packages "$scratch/venv"
(cd "$scratch/unpacked"/lumaris-* &&
  LUMARIS_BUILD_JOBS=$JOBS "$scratch/venv/bin/pip" wheel --no-build-isolation --no-index \
    --no-deps --no-cache-dir -w "$scratch/wheel" . > "$scratch/wheel.log" 2>&1) ||
  { cat "$scratch/wheel.log"; exit 1; }
"$scratch/venv/bin/pip" install --no-index --no-deps --no-cache-dir "$scratch"/wheel/*.whl \
  > "$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; exit 1; }
echo "built from $(basename "$sdist") outside the checkout: $(basename "$scratch"/wheel/*.whl)"

native=$(ls "$scratch"/venv/lib/python3*/site-packages/lumaris/_native*.so)
echo "ldd $(basename "$native"):"
ldd "$native" | sed 's/^/  /'
if ldd "$native" | grep -q 'libR'; then echo "the extension needs libR" >&2; exit 1; fi
if readelf -d "$native" | grep -E 'NEEDED.*\[libR'; then echo "the extension links libR" >&2; exit 1; fi

# From the scratch folder, so the checkout's python/src cannot be imported.
cd "$scratch"
"$scratch/venv/bin/python" - "$ROOT/DESCRIPTION" <<'EOF'
import math
import re
import sys
import zipfile
from pathlib import Path

import lumaris

description = Path(sys.argv[1]).read_text(encoding="utf-8")
version = re.search(r"^Version:\s*(\S+)\s*$", description, re.MULTILINE).group(1)
if lumaris.__version__ != version:
    sys.exit(f"version {lumaris.__version__} differs from DESCRIPTION's {version}")

wheel = next(Path("wheel").glob("lumaris-*.whl"))
names = zipfile.ZipFile(wheel).namelist()
if "lumaris/py.typed" not in names:
    sys.exit("the wheel has no lumaris/py.typed")
sources = [n for n in names if n.endswith((".cpp", ".h"))]
if sources:
    sys.exit(f"the wheel holds C++ sources: {sources}")

fit = lumaris.fit({"oak": 12, "ash": 3, "elm": 1, "yew": 1, "fir": 2, "box": 1})
table = fit.predict(multiples=[2, 10])
if not all(math.isfinite(v) for v in table["estimate"]):
    sys.exit(f"the fit gave no estimate:\n{table}")
print(f"lumaris {lumaris.__version__} (DESCRIPTION's version) imported from {Path(lumaris.__file__).parent}")
print(table.to_string(index=False))
EOF
echo "python package: built from its sdist, installed, imported and fitted without R"
