#!/bin/sh
# The wheel's tests, as a user gets them: a fresh venv, the wheel installed
# into it from its file alone (pip --no-index: no registry), and
# test_wrap8x.py run by that venv's Python. The venv sees the system's
# packages for pytest (Debian's python3-pytest), and its own wrap8x first.
#   run.sh PYTHON WHEEL VENV
set -eu
python=$1
wheel=$2
venv=$3
tests=$(cd "$(dirname "$0")" && pwd)/test_wrap8x.py
rm -rf "$venv"
"$python" -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install --no-index --no-cache-dir --disable-pip-version-check \
  --quiet "$wheel"
# Nothing written beside the tests: no bytecode, no pytest cache.
cd "$venv"
exec env PYTHONDONTWRITEBYTECODE=1 "$venv/bin/python" -m pytest -p no:cacheprovider \
  --rootdir "$venv" -q -rs "$tests"
