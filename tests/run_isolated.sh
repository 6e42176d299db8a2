#!/usr/bin/env bash
# Runs one test program in a fresh private home: HOME and the XDG folders point
# into a new temporary folder, removed afterwards, so no test ever touches the
# real user's data. ALSA's default device there is the null device, so audio
# output opens and runs silently. Text is drawn with one fixed set of fonts
# (the six faces of fonts-dejavu-core, nothing else) under fixed rendering
# settings, so pictures and text widths are the same on every machine, whatever
# other fonts it has installed.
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

fonts="$root/fonts"
mkdir -p "$fonts" "$root/.cache/fontconfig"
for face in DejaVuSans DejaVuSans-Bold DejaVuSansMono DejaVuSansMono-Bold DejaVuSerif DejaVuSerif-Bold; do
  file="/usr/share/fonts/truetype/dejavu/$face.ttf"
  if [ ! -r "$file" ]; then
    echo "run_isolated.sh: $file is missing (install fonts-dejavu-core)" >&2
    exit 1
  fi
  ln -s "$file" "$fonts/$face.ttf"
done
# Only this configuration is read: none of the machine's own font settings apply.
cat > "$root/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$fonts</dir>
  <cachedir>$root/.cache/fontconfig</cachedir>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
  </match>
</fontconfig>
EOF
export FONTCONFIG_FILE="$root/fonts.conf"
unset FONTCONFIG_PATH FONTCONFIG_SYSROOT

"$@"
