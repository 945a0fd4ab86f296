#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for SECONDS (default
# 60) on a copy of its seed corpus. Any crash, hang, leak or sanitizer report fails the run;
# the reproducer is left in build-fuzz/findings/ and, when small, printed into the log in base64,
# so that a failure seen only in a CI log can be replayed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build_dir=build-fuzz

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
launcher=()
command -v ccache >/dev/null 2>&1 \
    && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$build_dir" "${generator[@]}" "${launcher[@]}" \
    -DKESTRUNE_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target kestrune_fuzzers --parallel "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen

findings="$PWD/$build_dir/findings"
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Small enough to paste from a log; a larger one is only named.
max_printed=16384

print_reproducers() {
    local name=$1 file size
    for file in "$findings/$name"-*; do
        [ -f "$file" ] || continue
        size=$(stat -c %s "$file")
        echo "fuzz: reproducer $(basename "$file") ($size bytes)" >&2
        if [ "$size" -le "$max_printed" ]; then
            echo "fuzz: replay with: base64 -d >repro <<'EOF' && $build_dir/fuzzers/$name repro" >&2
            base64 "$file" >&2
            echo "EOF" >&2
        else
            echo "fuzz: too large to print; replay with $build_dir/fuzzers/$name $file" >&2
        fi
    done
}

status=0
while IFS='=' read -r name corpus; do
    [ -n "$name" ] || continue
    cp -r "$corpus" "$work/$name"
    rm -f "$findings/$name"-*
    echo "fuzz: $name for ${seconds}s"
    if ! "$build_dir/fuzzers/$name" "$work/$name" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -detect_leaks=1 -print_final_stats=1 \
        -artifact_prefix="$findings/$name-" >"$work/$name.log" 2>&1; then
        tail -n 60 "$work/$name.log" >&2
        echo "fuzz: $name failed; reproducer in $findings" >&2
        print_reproducers "$name"
        status=1
    else
        grep -E '^stat::number_of_executed_units|^Done' "$work/$name.log" || true
    fi
done <"$build_dir/fuzzers.txt"
exit "$status"
