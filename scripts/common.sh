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
  xvfb xserver-xorg-core xserver-xorg-video-dummy openbox icewm xfwm4 mutter kwin-x11 fluxbox i3-wm
  xterm x11-utils x11-xserver-utils xdotool wmctrl trayer dbus dbus-x11
  mousepad gnome-terminal xfce4-terminal stress-ng desktop-file-utils appstream
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
)

# A failing step says which step it was and how to go on, so no script of the README ends
# without a word. Each script names its steps with zenspan_step.
ZENSPAN_STEP="setting up"
ZENSPAN_HINT=""
zenspan_step() {
  ZENSPAN_STEP="$1"
  ZENSPAN_HINT="${2:-}"
}
zenspan_on_error() {
  local rc=$?
  echo "scripts/$(basename "$0"): failed while ${ZENSPAN_STEP} (exit status ${rc})." >&2
  [ -z "$ZENSPAN_HINT" ] || echo "$ZENSPAN_HINT" >&2
  exit "$rc"
}
set -E
trap zenspan_on_error ERR

# The packages of the list that are not installed, one a line. dpkg-query exits 1 as soon as one
# of them is unknown to it (on a new machine, always), so its status says nothing here: only the
# lines it prints for the installed ones count.
zenspan_missing_packages() {
  local installed p
  installed=" $( { dpkg-query -W -f='${Package} ${Status}\n' "${ZENSPAN_PACKAGES[@]}" 2>/dev/null || true; } |
    awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' | tr '\n' ' ') "
  for p in "${ZENSPAN_PACKAGES[@]}"; do
    [[ "$installed" == *" $p "* ]] || echo "$p"
  done
}

# Installs the packages of the list that are missing. Once they are there, the scripts this one
# starts (each X session of a test run) need not ask again.
zenspan_install_packages() {
  [ -z "${ZENSPAN_PACKAGES_READY:-}" ] || return 0
  local missing=()
  mapfile -t missing < <(zenspan_missing_packages)
  export ZENSPAN_PACKAGES_READY=1
  [ ${#missing[@]} -gt 0 ] || return 0
  command -v apt-get >/dev/null || {
    echo "scripts/$(basename "$0"): these Debian packages are missing: ${missing[*]}" >&2
    echo "Installing them needs apt-get, which this system lacks: install them by hand, then run this again." >&2
    exit 1
  }
  echo "Installing ${#missing[@]} Debian packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || {
      echo "scripts/$(basename "$0"): ${#missing[@]} Debian packages are missing and installing them needs root:" \
        "run this again as root, or install sudo." >&2
      exit 1
    }
    sudo=(sudo)
  fi
  zenspan_step "updating the package lists (apt-get update)" \
    "Check the network and the sources in /etc/apt, then run this again."
  "${sudo[@]}" apt-get update -q
  zenspan_step "installing the Debian packages (apt-get install)" \
    "apt-get said why above; once it can install them, run this again."
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  zenspan_step "setting up"
}

# zenspan_build <build dir> [extra cmake args...]
zenspan_build() {
  local dir="$1"; shift
  zenspan_step "configuring the build (cmake)" "CMake said why above."
  cmake -S "$ZENSPAN_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  zenspan_step "building (cmake --build)" "The compiler said why above."
  cmake --build "$dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
  zenspan_step "setting up"
}
