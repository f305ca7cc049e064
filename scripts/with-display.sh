#!/usr/bin/env bash
# Runs a command on a private virtual display (1920x1080, 24 bit, or VANTREL_SCREEN) with the openbox window manager,
# e.g. scripts/with-display.sh ctest --output-on-failure. Xvfb picks a free display number itself
# (-displayfd), so runs side by side never share a display.
set -euo pipefail

workdir=$(mktemp -d)
cleanup() {
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "${settings_pid:-}" ] && kill "$settings_pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 "${VANTREL_SCREEN:-1920x1080x24}" -nolisten tcp 3>"$workdir/display" 2>"$workdir/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$workdir/display" ] && break; sleep 0.05; done
[ -s "$workdir/display" ] || { cat "$workdir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$workdir/display")"
unset XAUTHORITY

# A settings manager, as on a person's desktop, telling the theme and a scale of 1 (what gsettings
# tells here). Without one, JUCE asks for each by forking gsettings in every process that makes its
# Desktop, and leaves a child that has not answered within 200 ms running. Under AddressSanitizer
# such a child can wait for good on the allocator's lock (this GCC's takes none around a fork),
# spinning on a core long after its test.
printf 'Net/ThemeName "Adwaita"\nGdk/WindowScalingFactor 1\n' >"$workdir/xsettingsd.conf"
xsettingsd -c "$workdir/xsettingsd.conf" >"$workdir/xsettingsd.log" 2>&1 &
settings_pid=$!
for _ in $(seq 1200); do
    grep -q "Took ownership" "$workdir/xsettingsd.log" && break
    kill -0 "$settings_pid" 2>/dev/null || break
    sleep 0.05
done

openbox >"$workdir/openbox.log" 2>&1 &
wm_pid=$!
# Until openbox has claimed the screen, a window shown would be framed later and move, and a test
# finding no manager would start a second one. A loaded machine can take many seconds to get there.
claimed=
for _ in $(seq 1200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && { claimed=1; break; }
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.05
done
if [ -z "$claimed" ]; then
    echo "with-display: openbox did not take the screen of $DISPLAY" >&2
    cat "$workdir/openbox.log" "$workdir/xvfb.log" >&2
    exit 1
fi

"$@"
