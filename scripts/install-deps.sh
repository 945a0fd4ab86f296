#!/usr/bin/env bash
# Installs every Debian package that building, running, testing and benchmarking need.
# Idempotent: packages already present are left alone and apt-get update runs only when
# something is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl-dev
    postgresql
    libvterm-dev libxcb1-dev libxkbcommon-dev x11-xkb-utils
    freerdp3-dev freerdp3-shadow-x11 freerdp3-x11 winpr3-utils libfreerdp-server3-3
    openssh-client openssh-server openssl
    xvfb xauth x11-utils xdotool xclip imagemagick gdb
    fonts-dejavu-core fonts-noto-cjk
    desktop-file-utils appstream xdg-utils
    alacritty stterm xterm
    clang clang-14 libclang-rt-14-dev
    xfce4-terminal konsole dbus
    x11-xserver-utils iproute2
)

if [ "$(id -u)" -eq 0 ]; then
    run_root() { "$@"; }
elif command -v sudo >/dev/null 2>&1; then
    run_root() { sudo "$@"; }
else
    echo "install-deps: missing packages need root; run this as root or install sudo." >&2
    run_root() { return 1; }
fi

missing_packages() {
    local p
    for p in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            echo "$p"
        fi
    done
}

freerdp3_available() {
    apt-cache policy freerdp3-dev 2>/dev/null | grep -q 'Candidate: [0-9]'
}

mapfile -t missing < <(missing_packages)
if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
run_root apt-get update -qq || exit 1

# Debian 12 carries FreeRDP 3 only in backports; newer releases have it in main.
if ! freerdp3_available; then
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    echo "deb http://deb.debian.org/debian ${codename}-backports main" |
        run_root tee /etc/apt/sources.list.d/kestrune-backports.list >/dev/null
    run_root apt-get update -qq
fi

export DEBIAN_FRONTEND=noninteractive
run_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
