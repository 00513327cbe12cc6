#!/usr/bin/env bash
# Installs the Debian packages that Lirabo needs to build, run and test.
# This list is the one place where they are named; `make run` and `make test`
# call this script, which installs only what is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  libuchardet-dev
  # run: Qt's platform plugins, SVG icons, a CJK font
  qt6-qpa-plugins libqt6svg6 fonts-wqy-microhei
  # input methods: fcitx5's Qt 6 plugin (IBus's comes with libqt6gui6)
  fcitx5-frontend-qt6
  # icons, desktop entry and AppStream checks, the Debian package
  librsvg2-bin desktop-file-utils appstream dpkg-dev file
  # test and benchmark
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils x11-apps python3
  # screen readers' view of the window: the AT-SPI bus and its Python client
  at-spi2-core dbus-daemon python3-pyatspi
  # sanitizers and fuzzing
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing Debian packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
