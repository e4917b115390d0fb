# Shared by scripts/run and scripts/test: Debian packages and the build.
# shellcheck shell=bash

ZENSPAN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Every Debian package the build, the app and the tests use.
ZENSPAN_PACKAGES=(
  cmake ninja-build g++ pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite libqt6svg6 qcoro-qt6-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libsqlite3-dev
  libxcb1-dev libxcb-ewmh-dev libxcb-randr0-dev libxcb-icccm4-dev libxcb-keysyms1-dev
  libxcb-image0-dev libxcb-res0-dev libxcb-composite0-dev libpulse-dev libxcb-screensaver0-dev libsecret-1-dev
  xvfb xserver-xorg-core xserver-xorg-video-dummy openbox icewm xfwm4 mutter kwin-x11
  xterm x11-utils x11-xserver-utils xdotool wmctrl trayer dbus dbus-x11
  mousepad gnome-terminal xfce4-terminal stress-ng desktop-file-utils appstream
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
)

zenspan_install_packages() {
  local missing=()
  local p installed
  # One query for the whole list (the test session asks at every start).
  installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${ZENSPAN_PACKAGES[@]}" 2>/dev/null |
    awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' | tr '\n' ' ') "
  for p in "${ZENSPAN_PACKAGES[@]}"; do
    [[ "$installed" == *" $p "* ]] || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing Debian packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# zenspan_build <build dir> [extra cmake args...]
zenspan_build() {
  local dir="$1"; shift
  cmake -S "$ZENSPAN_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
}
