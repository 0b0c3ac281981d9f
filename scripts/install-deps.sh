#!/usr/bin/env bash
# Installs what building, testing and the demo need on Debian 12.
#   scripts/install-deps.sh            compilers, libraries, test peers
#   scripts/install-deps.sh --windows  also the MinGW cross compilers, wine, and for the
#                                      32-bit Linux build g++-multilib and qemu-user-static
#   scripts/install-deps.sh --fuzz     also clang for the fuzz target
#   scripts/install-deps.sh --package  also lintian, which checks the Debian package
#   scripts/install-deps.sh --survey   also the third-party plug-ins scripts/survey-plugins.sh
#                                      runs validate on (the packages its list names; ardour,
#                                      which brings the ACE plug-ins, is a large one)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(
  build-essential cmake pkg-config
  libgtest-dev libbenchmark-dev
  # The oracle that the accuracy of the engine's own pow and sin is measured against.
  libmpfr-dev
  libsndfile1-dev libcairo2-dev libfftw3-dev libcli11-dev
  # The LV2 plug-in: headers and vocabularies, the host library for its tests,
  # and the tools that check and run the bundle.
  lv2-dev liblilv-dev lilv-utils serdi sordi
  # Third-party VST 2.4 and LV2 plug-ins our host is tested against.
  dpf-plugins-vst lsp-plugins-vst
  mda-lv2 x42-plugins lsp-plugins-lv2 dpf-plugins-lv2
)
need_i386=false
for option in "$@"; do
  case "$option" in
    --windows) packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64 wine wine64 wine32:i386
                          g++-multilib libc6:i386 qemu-user-static); need_i386=true ;;
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    --package) packages+=(lintian) ;;
    # The survey's list is the one place that says which plug-ins, and so which packages.
    --survey) mapfile -t survey < <(awk '$1 == "lv2" || $1 == "vst" { print $3 }' "$here/survey-plugins.list" | sort -u)
              packages+=("${survey[@]}") ;;
    *) echo "unknown option: $option" >&2; exit 2 ;;
  esac
done

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
if $need_i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
fi
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${packages[@]}"
