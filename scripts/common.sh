# Sourced by the scripts beside it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

jobs=${JOBS:-$(nproc)}

# need_packages NAME...: installs those of the Debian packages that are missing.
need_packages() {
    local package missing=() as_root=()
    for package; do
        [ "$(dpkg-query -Wf '${db:Status-Status}\n' "$package" 2>/dev/null | sort -u)" = installed ] || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "Installing ${missing[*]}" >&2
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null || { echo "As root, run: apt-get install ${missing[*]}" >&2; exit 1; }
        as_root=(sudo)
    fi
    "${as_root[@]}" apt-get update -qq >&2
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -qq --no-install-recommends "${missing[@]}" >&2
}

# configure PRESET
configure() {
    need_packages g++ cmake ninja-build pkgconf locales libgtest-dev libgmock-dev \
        libbenchmark-dev libssl-dev libgmp-dev libmuparser-dev e2fsprogs
    [ "$1" != fuzz ] || need_packages clang libclang-rt-dev
    cmake --preset "$1" --log-level=WARNING >/dev/null
}

# build PRESET [TARGET...]
build() {
    configure "$1"
    cmake --build --preset "$1" --parallel "$jobs" ${2:+--target "${@:2}"} >&2
}

project_sources() {
    find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print
}
