#!/usr/bin/env bash
# Runs one test program in a fresh private home: HOME and the XDG folders point
# into a new temporary folder, removed afterwards, so no test ever touches the
# real user's data. ALSA's default device there is the null device, so audio
# output opens and runs silently.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-test.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/.local/share" "$root/.config" "$root/.cache" "$root/runtime"
chmod 700 "$root/runtime"
printf 'pcm.!default { type null }\n' > "$root/.asoundrc"
export HOME="$root"
export XDG_DATA_HOME="$root/.local/share"
export XDG_CONFIG_HOME="$root/.config"
export XDG_CACHE_HOME="$root/.cache"
export XDG_RUNTIME_DIR="$root/runtime"
export TMPDIR="$root"
export QT_QPA_PLATFORM=offscreen
"$@"
