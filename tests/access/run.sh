#!/usr/bin/env bash
# Runs an accessibility test (a Python file beside this one) against the real
# program: on a virtual display of its own, in a private D-Bus session with
# the accessibility bus, so that nothing of the desktop's own is read.
#   tests/access/run.sh BUILD_DIR TEST.py [unittest arguments...]
set -euo pipefail
build=$(cd "$1" && pwd)
test=$(cd "$(dirname "$0")" && pwd)/$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/session.sh" <<'SESSION'
set -euo pipefail
# The bus's launcher puts its address on the display, where the program looks.
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true; wait "$launcher" 2>/dev/null || true' EXIT
status=0
/usr/bin/python3 "$@" || status=$?
exit "$status"
SESSION
# A short runtime folder: the bridge's socket path must fit in a socket address.
mkdir "$work/run"
export XDG_RUNTIME_DIR="$work/run"
export LUMARIK_EXE="$build/lumarik" FIXTURE_SITE_EXE="$build/tests/fixture_site" TEST_TMP="$work"
unset NO_AT_BRIDGE AT_SPI_BUS_ADDRESS
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  dbus-run-session -- bash "$work/session.sh" "$test" "$@"
