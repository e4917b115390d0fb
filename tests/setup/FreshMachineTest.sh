#!/usr/bin/env bash
# The README's set-up commands (scripts/build, scripts/run, scripts/test) on a machine where the
# Debian packages are not installed yet. They run in a copy of scripts/ with every outside tool
# they call replaced: the package queries answer "not installed" (exit 1), the package tool, the
# build tools and the application only record what they are asked, and no X server starts.
# Nothing outside a temporary folder is read from or written to the system.
# Usage: FreshMachineTest.sh <project root>
set -u
root="${1:?usage: FreshMachineTest.sh <project root>}"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/zenspan-setup-test.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
fake="$tmp/bin"
calls="$tmp/calls"
mkdir -p "$fake"

# tool <name> <body>: a stand-in that records its arguments, then runs the body.
tool() {
  printf '#!/bin/sh\necho "%s $*" >>"$ZENSPAN_TEST_CALLS"\n%s\n' "$1" "$2" >"$fake/$1"
  chmod +x "$fake/$1"
}
# The query knows only the packages in $INSTALLED: those it lists as installed, for the others it
# complains and the whole query exits 1, as dpkg-query does.
tool dpkg-query 'st=0
for a in "$@"; do
  case "$a" in -*) continue ;; esac
  case " $INSTALLED " in
    *" $a "*) echo "$a install ok installed" ;;
    *) echo "dpkg-query: no packages found matching $a" >&2; st=1 ;;
  esac
done
exit $st'
tool dpkg 'exit 1'
# apt-get fails as asked in $APT_FAILS ("update" or "install"), as without a network.
tool apt-get 'case " $* " in *" $APT_FAILS "*) echo "E: could not reach the archive" >&2; exit 100 ;; esac'
# sudo in a folder of its own, so that a run can do without it.
mkdir -p "$tmp/sudo"
printf '#!/bin/sh\necho "sudo $*" >>"$ZENSPAN_TEST_CALLS"\nexec "$@"\n' >"$tmp/sudo/sudo"
chmod +x "$tmp/sudo/sudo"
# The user's id is $FAKE_UID.
tool id '[ "$1" = -u ] && { echo "$FAKE_UID"; exit 0; }; exec /usr/bin/id "$@"'
# A build leaves the application in the build folder; started, it only records its start.
tool cmake 'if [ "$1" = --build ]; then
  printf "#!/bin/sh\necho \"zenspan \$*\" >>\"\$ZENSPAN_TEST_CALLS\"\n" >"$2/zenspan"; chmod +x "$2/zenspan"
elif [ "$1" = -S ]; then mkdir -p "$4"; fi'
tool ctest ''
tool ninja ''
for x in Xorg Xvfb; do tool "$x" 'echo "Fatal server error: no screens found" >&2; exit 1'; done

# Every set-up script of the tree, in a tree of its own.
mkdir -p "$tmp/tree"
cp -R "$root/scripts" "$tmp/tree/"
packages="$(bash -c 'source "$1/scripts/common.sh" && echo "${ZENSPAN_PACKAGES[*]}"' _ "$tmp/tree")"

failures=0
fail() {
  echo "FAILED: $*"
  echo "  its calls:"; sed 's/^/    /' "$calls" | cut -c1-160
  echo "  its output:"; sed 's/^/    /' "$tmp/out"
  failures=$((failures + 1))
}
# The system's tools without sudo: links to everything else on the path.
withoutSudo() {
  if [ ! -d "$tmp/nosudo" ]; then
    mkdir -p "$tmp/nosudo"
    local d
    IFS=: read -r -a dirs <<<"$PATH"
    for d in "${dirs[@]}"; do
      [ -d "$d" ] && find "$d" -mindepth 1 -maxdepth 1 ! -name sudo -exec ln -s -t "$tmp/nosudo" {} + 2>/dev/null
    done
  fi
  echo "$fake:$tmp/nosudo"
}
# Runs scripts/<command> with the stand-ins first on the path; sets $rc.
run() {
  : >"$calls"
  local path="$fake:$tmp/sudo:$PATH"
  [ "${PATH_WITHOUT:-}" != sudo ] || path="$(withoutSudo)"
  (cd "$tmp/tree" && env -u DISPLAY -u ZENSPAN_WM -u ZENSPAN_PACKAGES_READY PATH="$path" ZENSPAN_TEST_CALLS="$calls" \
    INSTALLED="${INSTALLED:-}" APT_FAILS="${APT_FAILS:-none}" FAKE_UID="${FAKE_UID:-1000}" \
    timeout 120 "scripts/$1" </dev/null >"$tmp/out" 2>&1)
  rc=$?
}
# The line number of the first call matching the pattern, or 0.
first() { grep -n -m1 -E "$1" "$calls" | cut -d: -f1 || true; }

# On a machine without any of the packages, each command asks for every package to be installed
# (through sudo, not being root) before it builds, and goes on to the build.
for command in build run test; do
  run "$command"
  install="$(first '^sudo apt-get .*install')"
  update="$(first '^sudo apt-get .*update')"
  build="$(first '^cmake --build')"
  if [ -z "$install" ]; then
    fail "scripts/$command never asked to install the packages (exit $rc)"
    continue
  fi
  installLine="$(sed -n "${install}p" "$calls")"
  for p in $packages; do
    [[ " $installLine " == *" $p "* ]] || { fail "scripts/$command did not ask for $p"; break; }
  done
  [ -n "$update" ] && [ "$update" -lt "$install" ] || fail "scripts/$command installed without updating the package lists first"
  [ -n "$build" ] && [ "$build" -gt "$install" ] || fail "scripts/$command did not build after installing (exit $rc)"
  case "$command" in
    build) [ "$rc" -eq 0 ] || fail "scripts/build ended with status $rc" ;;
    run) [ -n "$(first '^zenspan')" ] || fail "scripts/run did not start the application after the build (exit $rc)" ;;
    test)
      # No X server starts here: the run must fail, and say so.
      [ "$rc" -ne 0 ] || fail "scripts/test ended well without an X server"
      grep -q 'X server did not start' "$tmp/out" || fail "scripts/test did not say that the X server did not start"
      # Each pass fails the same way; none stops the others, and the summary names them all.
      passes="$(sed -n 's/^The X11 tests under \(.*\):$/\1/p' "$tmp/out")"
      [ -n "$passes" ] || fail "scripts/test ran no X11 tests under another window manager"
      for wm in $passes; do
        grep -q "^- the X11 tests under $wm:" "$tmp/out" || fail "scripts/test's summary does not name the failed pass under $wm"
      done
      grep -q '^- the tests under openbox:' "$tmp/out" || fail "scripts/test's summary does not name the failed full run" ;;
  esac
done

# As root, on a machine with some of the packages: only the others are asked for, without sudo.
FAKE_UID=0 INSTALLED="cmake ninja-build g++" run build
line="$(grep -m1 -E '^apt-get .*install' "$calls" || true)"
[ "$rc" -eq 0 ] && ! grep -q '^sudo' "$calls" &&
  [[ -n "$line" && " $line " != *" cmake "* && " $line " != *" g++ "* && " $line " == *" qt6-base-dev "* ]] ||
  fail "scripts/build as root with some packages installed did not ask for just the missing ones without sudo"
# With every package, nothing is asked of the package tool.
INSTALLED="$packages" run build
[ "$rc" -eq 0 ] && ! grep -q '^apt-get\|^sudo' "$calls" && [ -n "$(first '^cmake --build')" ] ||
  fail "scripts/build with every package installed did not build without the package tool"

# A failing step ends the command with the step it was and the way out, never without a word.
while IFS='|' read -r setting step hint; do
  eval "$setting run build"
  if [ "$rc" -eq 0 ] || ! grep -qF "$step" "$tmp/out" || ! grep -qF "$hint" "$tmp/out"; then
    fail "scripts/build with $setting: did not end naming the step '$step' and the way out '$hint' (exit $rc)"
  elif [ -n "$(first '^cmake')" ]; then
    fail "scripts/build with $setting: built after a failed step"
  fi
done <<'CASES'
APT_FAILS=update|updating the package lists|Check the network
APT_FAILS=install|installing the Debian packages|run this again
PATH_WITHOUT=sudo|needs root|run this again as root
CASES

if [ $failures -ne 0 ]; then
  echo "$failures check(s) of the set-up failed"
  exit 1
fi
echo "The set-up commands install the packages first, then build."
