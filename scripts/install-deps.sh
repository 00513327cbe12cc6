#!/usr/bin/env bash
# Installs the Debian packages that Lirabo needs to build, run and test, and
# makes the Chinese locales the suite also runs under. This list is the one
# place where the packages are named; `make run`, `make test`, `make bench` and
# `make fuzz` call this script, which installs only what is missing.
set -euo pipefail

packages=(
  # Build: the compiler and build tools, Qt 6 (moc and rcc from its tools),
  # uchardet, OpenCC and ICU (found by pkg-config).
  cmake ninja-build g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libuchardet-dev libopencc-dev libicu-dev
  # Build: rsvg-convert renders the PNG icons (cmake/Install.cmake).
  librsvg2-bin
  # Run: Qt's platform plugins (X11, and Wayland's), its SVG icon engine (the
  # window's and the dialog's icons), its Chinese texts (buttons, dialogs), a
  # CJK font.
  qt6-qpa-plugins qt6-wayland libqt6svg6 qt6-translations-l10n fonts-wqy-microhei
  # `make deb`: CPack's DEB generator finds the binaries with `file` and their
  # library dependencies with dpkg-shlibdeps; lintian checks the package.
  file dpkg-dev lintian
  # Tests: GoogleTest; the end-to-end test drives the reader under Xvfb with
  # xdotool, reads the screen with xwd (x11-apps) and the window's WM_CLASS
  # with xprop (x11-utils), from python3; the install layout test validates
  # the desktop entry and the AppStream record.
  libgtest-dev
  xvfb xdotool x11-apps x11-utils python3
  desktop-file-utils appstream
  # Tests: the Wayland smoke run, under a headless weston.
  weston
  # Tests: the locale sources and character maps localedef builds the Chinese
  # locales from (below).
  locales
  # Tests: a screen reader's view of the window, the AT-SPI bus and its Python client.
  at-spi2-core dbus-daemon python3-pyatspi
  # tests/e2e/take_screenshots.py: the README's picture under the GTK theme
  # Adwaita-dark, through Qt's gtk3 platform theme.
  qt6-gtk-platformtheme
  # `make fuzz`: clang and its libFuzzer and sanitizer runtimes.
  clang libclang-rt-14-dev
  # `make test` checks the format and `make tidy` runs clang-tidy, both over
  # the files git tracks.
  clang-format clang-tidy git
)

# The suite also runs under these locales (the Makefile's check-locales).
locales=(zh_CN.UTF-8 zh_CN.GB18030)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing missing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq || true
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# `locale -a` writes a locale's code set in lower case without dashes.
normalised() { tr '[:upper:]' '[:lower:]' | tr -d '-'; }
have=$(locale -a 2>/dev/null | normalised)
for name in "${locales[@]}"; do
  if ! grep -qxF "$(normalised <<<"$name")" <<<"$have"; then
    echo "Generating the locale $name"
    $sudo localedef -i "${name%%.*}" -f "${name#*.}" "$name"
  fi
done
