#!/usr/bin/env bash
# What a build script pays for a wrap through each door: 10,000 wraps of a
# 1 KB payload through the Python package (wrap8x.wrap) and through the npm
# package under node (w.wrap), each in one process, beside 10,000 runs of
# the wrap8x program, each a process of its own that writes a new file,
# timed by hyperfine (no shell between). Builds the release preset, the wheel and the npm package
# first, and installs the packages into a scratch venv and npm folder from
# their files alone. Prints the total and the time per wrap. Not part of
# the test suite; it has no targets.
#   bench/doors.sh [COUNT]      (default 10000)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-10000}

command -v hyperfine >/dev/null || tools/apt_install.sh hyperfine
cmake --workflow --preset release >/dev/null
cmake --preset python -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset python >/dev/null
cmake --preset npm -DWRAP8X_NPM_TESTS=OFF >/dev/null
cmake --build --preset npm >/dev/null
read -r version _ < <(cmake -DSOURCE_DIR=. -P cmake/release.cmake)
wrap8x=$PWD/build/wrap8x
wheel=$(echo "$PWD"/build-python/dist/wrap8x-"$version"-py3-none-*.whl)
npm_tgz=$PWD/build-npm/dist/wrap8x-$version.tgz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 1024 /dev/urandom >payload.bin
/usr/bin/python3 -m venv venv
venv/bin/python -m pip install --no-index --quiet --disable-pip-version-check "$wheel"
mkdir npm
(cd npm && echo '{"private": true, "type": "module"}' >package.json &&
  npm install --offline --no-audit --no-fund --silent "$npm_tgz")

# Each prints the seconds that COUNT wraps took, after one to warm up, and
# checks that a wrap gives the program's bytes.
"$wrap8x" BENCH -if payload.bin -of program.8xp >/dev/null
python_seconds=$(venv/bin/python - "$count" <<'EOF'
import sys, time
import wrap8x
count = int(sys.argv[1])
payload = open("payload.bin", "rb").read()
assert wrap8x.wrap(payload, "BENCH") == open("program.8xp", "rb").read()
start = time.perf_counter()
for _ in range(count):
    wrap8x.wrap(payload, "BENCH")
print(f"{time.perf_counter() - start:.3f}")
EOF
)
node_seconds=$(cd npm && node --input-type=module - "$count" <<'EOF'
import fs from 'node:fs';
import { load } from 'wrap8x';
const count = Number(process.argv[2]);
const payload = fs.readFileSync('../payload.bin');
const w = await load();
if (!Buffer.from(w.wrap(payload, { name: 'BENCH' })).equals(fs.readFileSync('../program.8xp'))) {
  throw new Error('the npm package wraps other bytes than the program');
}
const start = process.hrtime.bigint();
for (let i = 0; i < count; ++i) w.wrap(payload, { name: 'BENCH' });
console.log((Number(process.hrtime.bigint() - start) / 1e9).toFixed(3));
EOF
)
# Each run makes a new file, as a wrap in memory replaces none.
hyperfine -N --style none --warmup 20 --runs "$count" --export-json program.json \
  --prepare "rm -f out.8xp" \
  "$wrap8x BENCH -if payload.bin -of out.8xp" >/dev/null 2>&1
program_seconds=$(/usr/bin/python3 -c \
  'import json; r = json.load(open("program.json"))["results"][0]; print("%.3f" % sum(r["times"]))')

printf '%-40s %10s %12s\n' "$count wraps of 1,024 bytes" seconds "us per wrap"
row() { awk -v l="$1" -v s="$2" -v n="$count" 'BEGIN { printf "%-40s %10.3f %12.1f\n", l, s, s / n * 1e6 }'; }
row "Python package (wrap8x.wrap)" "$python_seconds"
row "npm package under node (w.wrap)" "$node_seconds"
row "wrap8x program (a process each)" "$program_seconds"
printf '%s, %s, %s cores, %s; Python %s, node %s\n' "$(date -u +%F)" "$(uname -m)" "$(nproc)" \
  "$(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)" \
  "$(venv/bin/python -c 'import platform; print(platform.python_version())')" "$(node --version)"
