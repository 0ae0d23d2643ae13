#!/usr/bin/env bash
# The seed server's systemd unit as `cmake --install` lays it out (its component): the template,
# the tool it starts, the alert rules and the operator notes are installed, nothing enables it, and
# `systemd-analyze verify` finds nothing to say about an instance of it. The
# unit names its command for systemd's search path; here it points at the
# tool installed in the private prefix instead.
set -euo pipefail
build=${QUILLFEN_BUILD_DIR:?}
work=$(mktemp -d "${TMPDIR:-/tmp}/quillfen-seed-unit.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is missing (scripts/install-deps.sh installs systemd)"; exit 77; }

cmake --install "$build" --prefix "$work/usr" --component seed-server > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
unit=$work/usr/lib/systemd/system/quillfen-seed@.service
tool=$work/usr/bin/quillfen-publish
[ -f "$unit" ] || fail "the unit is not installed"
[ -x "$tool" ] || fail "quillfen-publish is not installed"
[ -f "$work/usr/share/quillfen-seed-server/quillfen-seed.rules.yml" ] || fail "the alert rules are not installed"
[ -f "$work/usr/share/doc/quillfen-seed-server/seed-server.md" ] || fail "the operator notes are not installed"
enabled=$(find "$work" -name '*.wants' -o -name '*.requires' -o -type l -name 'quillfen-seed*')
[ -z "$enabled" ] || fail "the install enables the unit: $enabled"
grep -qx 'ExecStart=quillfen-publish seed .*' "$unit" || fail "the unit does not start quillfen-publish seed"

mkdir "$work/units"
sed "s|^ExecStart=quillfen-publish |ExecStart=$tool |" "$unit" > "$work/units/quillfen-seed@.service"
report=$(systemd-analyze verify "$work/units/quillfen-seed@launch.service" 2>&1) || fail "systemd-analyze verify: $report"
[ -z "$report" ] || fail "systemd-analyze verify has remarks: $report"
echo "installed, not enabled, verified: $unit"
