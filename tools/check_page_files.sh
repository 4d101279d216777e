#!/usr/bin/env bash
# Checks that a built page's folder is whole: its service worker, sw.js,
# names every file that the page loads with the SHA-256 that the build gave
# it (web/service_worker.cmake), and each is there with those bytes. A page
# whose build failed or was cut short lacks sw.js, which the build writes
# from all the others, or one of them.
#
#   tools/check_page_files.sh PAGE_DIR
set -euo pipefail
check=check_page_files
source "$(dirname "$0")/check_lib.sh"
page=${1:?page folder}
[ -f "$page/index.html" ] || fail "$page holds no index.html"
[ -f "$page/sw.js" ] || fail "$page holds no sw.js: its build did not end"
files=$(sed -n "s/^  '\([^']*\)': '\([0-9a-f]\{64\}\)',\{0,1\}\$/\2  \1/p" "$page/sw.js")
[ -n "$files" ] || fail "$page/sw.js names no file"
grep -q '  index\.html$' <<<"$files" || fail "$page/sw.js does not name index.html"
(cd "$page" && sha256sum --quiet -c - <<<"$files") ||
  fail "$page lacks a file that sw.js names, or holds other bytes (above)"
echo "$check: $page holds the $(wc -l <<<"$files") files of its sw.js, each as built"
