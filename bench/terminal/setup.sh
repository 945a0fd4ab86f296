#!/usr/bin/env bash
# Installs what bench_terminal runs besides Kestrune: the X server, XTest, ssh and sshd, and the
# peer terminals it compares with. Benchmarks are not part of CI; run this once by hand.
set -euo pipefail
packages=(xvfb libxtst6 openssh-client openssh-server alacritty stterm xterm xfce4-terminal)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
        || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "bench_terminal: everything is installed"
    exit 0
fi
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
