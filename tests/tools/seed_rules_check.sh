#!/usr/bin/env bash
# The seed servers' Prometheus alert rules: promtool finds them valid, and
# they fire on the made-up series of quillfen-seed.rules.test.yml exactly as
# that file expects (and on nothing else there).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v promtool >/dev/null || { echo "FAIL: promtool is missing (scripts/install-deps.sh installs prometheus)" >&2; exit 1; }
promtool check rules "$here/../../res/prometheus/quillfen-seed.rules.yml"
promtool test rules "$here/quillfen-seed.rules.test.yml"
