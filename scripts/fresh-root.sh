#!/usr/bin/env bash
# Tries the README's set-up as a new user would, in a fresh Debian root file system:
#   fresh-root.sh RELEASE build   installs with scripts/install-deps.sh and builds (bash scripts/build.sh)
#   fresh-root.sh RELEASE test [CTEST ARGS]
#                                 installs, then runs bash scripts/test.sh in a network namespace
#                                 of its own, so that the test servers' ports clash with nothing
# RELEASE is a Debian code name (bookworm, trixie). The root is debootstrapped from this machine's
# own configured archive into a temporary folder, the project is cloned into it from this
# checkout's HEAD, and everything is removed again on exit. FRESH_ROOT_BASE=DIR copies an existing
# pristine debootstrap instead (saves minutes while working on this script); KEEP_FRESH_ROOT=1
# leaves the root in place for a look.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/apt-archive.sh

release=${1:?usage: fresh-root.sh RELEASE build|test}
mode=${2:?usage: fresh-root.sh RELEASE build|test}
case "$mode" in build | test) ;; *)
    echo "fresh-root: unknown mode '$mode' (build or test)" >&2
    exit 2
    ;;
esac
shift 2
if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-root: needs root (debootstrap, chroot, mounts)" >&2
    exit 2
fi

checkout=$PWD
root=$(mktemp -d "${TMPDIR:-/var/tmp}/kestrune-$release-XXXXXX")
# It becomes /: every account in it (apt's, the database server's) must be able to enter it.
chmod 755 "$root"
mounted=()
started=$(date +%s)

section() {
    echo
    echo "==== fresh $release root ($mode): $* [$(($(date +%s) - started)) s]"
}

# Every process whose root is the fresh one was started by this script (the tests' servers and
# whatever they left behind); they go before the mounts they may hold.
stop_root_processes() {
    local link pid
    for link in /proc/[0-9]*/root; do
        pid=${link#/proc/}
        pid=${pid%/root}
        [ "$(readlink "$link" 2>/dev/null)" = "$root" ] && kill -KILL "$pid" 2>/dev/null
    done
    return 0
}

cleanup() {
    local status=$? i
    [ "$status" -eq 0 ] || section "FAILED with exit $status"
    stop_root_processes
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" || umount -l "${mounted[i]}" || true
    done
    if grep -q " $root/" /proc/mounts; then
        echo "fresh-root: $root still has mounts; left in place" >&2
    elif [ "${KEEP_FRESH_ROOT:-0}" = 1 ]; then
        echo "fresh-root: root kept at $root"
    else
        rm -rf --one-file-system "$root"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount_in_root() {
    local target=$root$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounted+=("$target")
}

in_root() {
    chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root TERM=dumb LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

if [ -n "${FRESH_ROOT_BASE:-}" ]; then
    section "copying the pristine root $FRESH_ROOT_BASE"
    cp -a "$FRESH_ROOT_BASE/." "$root/"
else
    host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    if ! archive=$(release_archive "$host_release"); then
        echo "fresh-root: no configured archive for '$host_release' to debootstrap from" >&2
        exit 1
    fi
    uri=${archive%%$'\t'*}
    section "debootstrap $release from $uri"
    debootstrap "$release" "$root" "$uri" >"$root.debootstrap.log" 2>&1 || {
        tail -n 30 "$root.debootstrap.log" >&2
        rm -f "$root.debootstrap.log"
        exit 1
    }
    rm -f "$root.debootstrap.log"
fi
grep -h '^PRETTY_NAME' "$root/etc/os-release"

# What a real installation has and a bare debootstrap lacks: name resolution for apt, and no
# services started by package scripts (a chroot has no init to own them).
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

mount_in_root /proc -t proc proc
mount_in_root /sys --bind /sys
mount_in_root /dev --bind /dev
mount_in_root /dev/pts --bind /dev/pts
mount_in_root /dev/shm -t tmpfs tmpfs
mount_in_root /run -t tmpfs tmpfs

section "cloning the project from $checkout"
git clone --quiet --no-hardlinks "$checkout" "$root/root/kestrune"
git -C "$root/root/kestrune" log -1 --format='at %h %s'

section "bash scripts/install-deps.sh"
# apt's and dpkg's thousands of lines go to a log in the root, shown when the step fails.
if ! in_root bash -c 'cd /root/kestrune && bash scripts/install-deps.sh' \
    >"$root/root/install-deps.log" 2>&1; then
    tail -n 80 "$root/root/install-deps.log"
    echo "fresh-root: bash scripts/install-deps.sh failed in the fresh $release root" >&2
    exit 1
fi
grep -E '^(install-deps|[WE]):' "$root/root/install-deps.log" | cut -c1-300 || true
in_root bash -c "dpkg-query -W -f='\${Package} \${Version}\n' freerdp3-dev qt6-base-dev libvterm-dev clang openssh-server postgresql"

if [ "$mode" = build ]; then
    section "bash scripts/build.sh"
    in_root bash -c 'cd /root/kestrune && bash scripts/build.sh build'
    in_root /root/kestrune/build/src/app/kestrune --version
else
    section "bash scripts/test.sh (in a network namespace of its own)"
    unshare --net bash -c 'ip link set lo up && exec "$@"' fresh-root \
        chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root TERM=dumb LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c 'cd /root/kestrune && bash scripts/test.sh "$@"' test.sh "$@"
fi
section "done"
