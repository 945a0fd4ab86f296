#!/usr/bin/env bash
# Installs every Debian package that building, running, testing and benchmarking need.
# Idempotent: packages already present are left alone, and the package lists are refreshed only
# when something is missing.
set -euo pipefail
. "$(dirname "$0")/apt-archive.sh"

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl-dev
    postgresql
    libvterm-dev libxcb1-dev libxkbcommon-dev x11-xkb-utils
    freerdp3-dev freerdp3-shadow-x11 freerdp3-x11 winpr3-utils libfreerdp-server3-3 zlib1g-dev
    openssh-client openssh-server openssl
    xvfb xauth x11-utils xdotool xclip imagemagick gdb
    fonts-dejavu-core fonts-noto-cjk
    desktop-file-utils appstream xdg-utils
    alacritty stterm xterm
    clang libclang-rt-dev
    xfce4-terminal konsole dbus
    x11-xserver-utils iproute2
    pulseaudio pulseaudio-utils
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

# The output is captured first: grep -q leaving a pipe early would fail the pipeline.
freerdp3_available() {
    local policy
    policy=$(apt-cache policy freerdp3-dev 2>/dev/null)
    [[ $policy =~ Candidate:\ [0-9] ]]
}

add_backports() {
    local codename archive uri signed
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    if [ -z "$codename" ] || ! archive=$(release_archive "$codename"); then
        echo "install-deps: FreeRDP 3 is not in the configured archives, and no archive for" \
            "'${codename:-this release}' was found to take ${codename:-its}-backports from." >&2
        return 1
    fi
    IFS=$'\t' read -r uri signed <<<"$archive"
    echo "install-deps: FreeRDP 3 comes from ${codename}-backports of $uri"
    {
        echo "Types: deb"
        echo "URIs: $uri"
        echo "Suites: ${codename}-backports"
        echo "Components: main"
        [ -z "$signed" ] || echo "Signed-By: $signed"
    } | run_root tee /etc/apt/sources.list.d/kestrune-backports.sources >/dev/null
}

mapfile -t missing < <(missing_packages)
if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
run_root apt-get update -qq

# Debian 12 carries FreeRDP 3 only in backports; newer releases have it in main.
if ! freerdp3_available; then
    add_backports
    run_root apt-get update -qq
    if ! freerdp3_available; then
        echo "install-deps: FreeRDP 3 (freerdp3-dev) is still not available." >&2
        exit 1
    fi
fi

export DEBIAN_FRONTEND=noninteractive
run_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
