#!/usr/bin/env bash
# Brings a Debian 12 machine to a working Quorvel build, then optionally runs
# the calculator or the tests.
#
#   scripts/setup.sh            install what is missing, configure, build
#   scripts/setup.sh --run      ... then start the calculator window
#   scripts/setup.sh --test     ... then run the whole test suite (CTest)
#   scripts/setup.sh --sanitize ... build in build-sanitize with AddressSanitizer
#                               and UndefinedBehaviorSanitizer and run the suite
#   scripts/setup.sh --arm64    ... cross-build for aarch64 in build-arm64 and
#                               run its tests under qemu-aarch64
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
MODE="${1:-build}"

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  libmuparser-dev
  fonts-wqy-microhei
  librsvg2-bin help2man groff-base
  desktop-file-utils appstream
  xvfb qt6-gtk-platformtheme
  dpkg-dev file
  g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user googletest
)

missing_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}

install_packages() {
  local missing
  mapfile -t missing < <(missing_packages)
  if [ "${#missing[@]}" -eq 0 ]; then
    return
  fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "Quorvel needs these Debian packages: ${missing[*]}" >&2
      echo "Run as root:  apt-get update && apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build <build dir> [extra cmake arguments...]
configure_and_build() {
  local dir="$1"
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  fi
  cmake --build "$dir"
}

run_tests() {
  local dir="$1"
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)")
}

install_packages
case "$MODE" in
  build)
    configure_and_build "$ROOT/build"
    ;;
  --run)
    configure_and_build "$ROOT/build"
    exec "$ROOT/build/app/window/quorvel"
    ;;
  --test)
    configure_and_build "$ROOT/build"
    run_tests "$ROOT/build"
    ;;
  --sanitize)
    configure_and_build "$ROOT/build-sanitize" -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp" \
      UBSAN_OPTIONS=print_stacktrace=1 run_tests "$ROOT/build-sanitize"
    ;;
  --arm64)
    configure_and_build "$ROOT/build-arm64" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake"
    # CTest runs each test program under qemu-aarch64 (the toolchain file's
    # emulator). Left out: the checks of what unconfined native code may
    # touch (the interpreter, the only engine there, refuses such accesses),
    # and a stop 100 ms into a plot, which under emulation comes before the
    # first column is done.
    (cd "$ROOT/build-arm64" && ctest --output-on-failure -j "$(nproc)" \
      -E '^(MemoryAccess\.UnrestrictedTemplatesAreTheClassicBytes|MemoryAccess\.RangeIsCheckedAndCanBeLifted|PlotSampler\.AStopFromOutsideKeepsTheColumnsDoneFromTheLeft)$')
    ;;
  *)
    echo "usage: scripts/setup.sh [--run | --test | --sanitize | --arm64]" >&2
    exit 2
    ;;
esac
