#!/usr/bin/env bash
# Installs the Debian packages of one use of the repository:
#   tools/install-deps.sh run    what building and running the agent needs (tools/run.sh)
#   tools/install-deps.sh test   that, and the test bench (tools/test.sh; also without argument)
# Idempotent: installs only what is missing (nothing, and no sudo, when all is there).
set -euo pipefail

# Building the agent (the morvantellix target alone, tests and benchmarks configured out) and
# running it in an X11 session.
run_packages=(
  cmake ninja-build pkg-config
  clang  # the compiler tools/run.sh configures; it brings libstdc++'s headers and the linker
  qt6-base-dev  # Qt Core, Gui, Widgets (and, with them, Qt's X11 platform plugin and D-Bus tray)
  qt6-svg-dev  # the status icon and the editor's symbols
  libsqlite3-dev  # the snippet store
  libcurl4-openssl-dev nlohmann-json3-dev  # the backend client
  ca-certificates  # the backend is reached over https only (libcurl merely recommends them)
  libpng-dev  # the clipboard history's application icons
  libx11-dev libxtst-dev libxfixes-dev libxkbcommon-dev  # the key tap, key sender and clipboard
  libsecret-1-dev  # the session's tokens in the desktop keyring (Secret Service)
  fonts-dejavu-core  # the overlay's documentation names DejaVu Sans Mono for code
  fonts-noto-color-emoji  # the emoji of the agent's banners and alerts ("Welcome back! 👋")
)

# The rest: the tests (unit, end to end under Xvfb, fuzzing), the benchmarks and the
# sanitizer builds.
test_packages=(
  g++ libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool xclip x11-utils dbus dbus-x11 gnome-keyring libsecret-tools python3 sqlite3 trayer
  xterm  # a terminal that pastes PRIMARY (Shift+Insert)
  libgtk-3-dev  # a GTK 3 entry as a target of the insertion benchmark
  postgresql  # the README's SQL checked on a throw-away cluster
  at-spi2-core python3-pyatspi  # the editor's accessible names, read over the AT-SPI bus
  tzdata  # the clipboard tab's time labels are tested in a fixed time zone
  xcompmgr  # translucency for the screenshot script
)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac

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
