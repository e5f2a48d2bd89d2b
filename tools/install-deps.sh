#!/usr/bin/env bash
# Installs every Debian package the build, the agent and the tests need.
# Idempotent: installs only what is missing (nothing, and no sudo, when all is there).
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config clang libclang-rt-14-dev clang-format
  libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libpng-dev
  qt6-base-dev qt6-svg-dev libx11-dev libxtst-dev libxfixes-dev libxkbcommon-dev libsecret-1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # tests
  xvfb xauth openbox xdotool xclip x11-utils dbus dbus-x11 gnome-keyring libsecret-tools python3 sqlite3 trayer
  xterm  # a terminal that pastes PRIMARY (Shift+Insert)
  libgtk-3-dev  # a GTK 3 entry as a target of the insertion benchmark
  postgresql  # the README's SQL checked on a throw-away cluster
  at-spi2-core python3-pyatspi  # the editor's accessible names, read over the AT-SPI bus
  tzdata  # the clipboard tab's time labels are tested in a fixed time zone
  # the overlay: its code font; translucency for the screenshot script
  fonts-dejavu-core xcompmgr
  # the emoji of the account banners ("Welcome back! 👋")
  fonts-noto-color-emoji
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# As root directly; as an ordinary user through sudo (which asks for the user's password).
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ${missing[*]}), or install sudo, then run this again." >&2
    exit 1
  fi
  as_root=(sudo)
  echo "Installing the missing Debian packages through sudo: ${missing[*]}"
else
  echo "Installing the missing Debian packages: ${missing[*]}"
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
