# Shared by scripts/run and scripts/test: package checks, build configuration
# and stage timing. Sourced, not run.
set -euo pipefail

TEMBRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TEMBRA_BUILD_DIR="${TEMBRA_BUILD_DIR:-$TEMBRA_ROOT/build}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Paths relative to the checkout, so clones in other folders share the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$TEMBRA_ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

# Everything the project builds with comes from Debian's packages.
TEMBRA_PACKAGES=(
    juce-modules-source cmake ninja-build g++ pkg-config ccache libgtest-dev
    libflac-dev libvorbis-dev libogg-dev libssl-dev python3 binutils patch
    fonts-noto-core fonts-noto-cjk
    xvfb xauth libx11-dev lld
)
# Commands the build and tests run; each must resolve, not only its package be listed.
TEMBRA_TOOLS=(cmake ninja g++ gcc c++ pkg-config ccache python3 ar ranlib ld ld.lld as patch Xvfb xauth)

die() { echo "error: $*" >&2; exit 1; }

stage_start() { TEMBRA_STAGE="$1"; TEMBRA_STAGE_T0=$(date +%s); echo "==> $1"; }
stage_end() { echo "==> $TEMBRA_STAGE took $(( $(date +%s) - TEMBRA_STAGE_T0 )) s"; }

ensure_packages() {
    local missing=()
    for p in "${TEMBRA_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    # A package dpkg lists as installed may still have lost files (a deleted
    # tool or header): such packages are installed again.
    local damaged=()
    for p in "${TEMBRA_PACKAGES[@]}"; do
        [[ " ${missing[*]} " == *" $p "* ]] && continue
        dpkg -V "$p" 2>/dev/null | grep -q '^missing' && damaged+=("$p")
    done
    # The tools the build runs, and the packages that own them and their link targets.
    local path owner owned
    for t in "${TEMBRA_TOOLS[@]}"; do
        command -v "$t" >/dev/null 2>&1 && continue
        owned=0
        for path in "/usr/bin/$t" "$(readlink -m "/usr/bin/$t")"; do
            owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1) || true
            [ -n "$owner" ] || continue
            owned=1
            [[ " ${missing[*]} ${damaged[*]} " == *" $owner "* ]] || damaged+=("$owner")
        done
        # Unowned: a missing package may bring it; checked again after installing.
        [ $owned -eq 1 ] || [ ${#missing[@]} -gt 0 ] || die "tool $t is missing and no package owns /usr/bin/$t"
    done
    [ ${#missing[@]} -eq 0 ] && [ ${#damaged[@]} -eq 0 ] && { echo "all packages present"; return 0; }
    [ ${#missing[@]} -eq 0 ] || echo "installing missing packages: ${missing[*]}"
    [ ${#damaged[@]} -eq 0 ] || echo "installing again packages with missing files: ${damaged[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || die "missing packages (${missing[*]} ${damaged[*]}) and no sudo to install them"
        sudo="sudo"
    fi
    $sudo apt-get update -qq || die "apt-get update failed"
    if [ ${#missing[@]} -gt 0 ]; then
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}" \
            || die "apt-get install failed for: ${missing[*]}"
    fi
    if [ ${#damaged[@]} -gt 0 ]; then
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends --reinstall "${damaged[@]}" \
            || die "apt-get install --reinstall failed for: ${damaged[*]}"
    fi
    for p in "${missing[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || die "package $p is still missing after installation"
    done
    for t in "${TEMBRA_TOOLS[@]}"; do
        command -v "$t" >/dev/null 2>&1 || die "tool $t is still missing after installation"
    done
}

jobs_count() { nproc 2>/dev/null || echo 2; }

# One configuration for scripts/run and scripts/test, so the second command
# reuses the first one's objects; the arguments name the targets to build
# (none: everything).
configure_and_build() {
    mkdir -p "$CCACHE_DIR"
    cmake -S "$TEMBRA_ROOT" -B "$TEMBRA_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTEMBRA_BUILD_TESTS=ON -DTEMBRA_BUILD_PLUGIN=ON -DTEMBRA_WERROR=ON \
        || die "CMake configuration failed"
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$TEMBRA_BUILD_DIR" -j "$(jobs_count)" "${targets[@]}" || die "build failed"
}
