#!/usr/bin/env bash
# Installs what the builds and the Wine test tiers need on a Debian 12 machine, as root.
# Safe to run again: every step checks first and does nothing when its work is already done.
set -euo pipefail

say() { printf '[setup] %s\n' "$*"; }

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "[setup] run as root (packages and the binfmt registration need it)" >&2
    exit 1
  fi
}

packages=(
  cmake make g++ clang libclang-rt-14-dev llvm-14 googletest python3 file
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  wine wine64 fonts-wine xvfb xdotool imagemagick
  wine32:i386 debootstrap bubblewrap locales
)

# qemu-user from bookworm-backports: from version 8.1 on it finds free guest memory quickly,
# which turns a start of 32-bit Wine from minutes into about a second (7.2 scans its page table
# on every mmap, and Wine makes many while it reserves its address space).
backports_list=/etc/apt/sources.list.d/bookworm-backports.list
qemu_min_version=1:9.1

# The URI this machine's own apt sources use for a Debian suite (one-line or deb822 format alike,
# as apt itself reads them), so that added suites come from the same, reachable mirror.
debian_mirror() {  # suite
  apt-get indextargets --no-release-info --format '$(RELEASE) $(REPO_URI)' 2>/dev/null \
    | awk -v suite="$1" '$1 == suite { print $2; found = 1; exit } END { exit !found }'
}

install_backports_qemu() {
  local have
  have=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
  if [ -n "$have" ] && dpkg --compare-versions "$have" ge "$qemu_min_version"; then
    say "qemu-user $have present"
    return
  fi
  if [ ! -f "$backports_list" ]; then
    local mirror
    mirror=$(debian_mirror bookworm) || { say "no apt source names the bookworm suite"; return 1; }
    echo "deb $mirror bookworm-backports main" >"$backports_list"
  fi
  say "installing qemu-user from bookworm-backports (runs the 32-bit Wine)"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q -o=Dpkg::Use-Pty=0 >/dev/null
  apt-get install -y -q -o=Dpkg::Use-Pty=0 --no-install-recommends -t bookworm-backports qemu-user >/dev/null
  say "qemu-user $(dpkg-query -W -f='${Version}' qemu-user) installed"
}

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && { say "packages: all present"; return; }
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    say "adding the i386 architecture (32-bit Wine)"
    dpkg --add-architecture i386
  fi
  say "installing ${#missing[@]} packages: ${missing[*]} (several minutes on a fresh machine)"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q -o=Dpkg::Use-Pty=0 >/dev/null
  apt-get install -y -q -o=Dpkg::Use-Pty=0 --no-install-recommends "${missing[@]}" \
    | grep -E '^(Setting up|Unpacking)' | awk '{ n++; if (n % 25 == 0) printf "[setup]   %d package steps done\n", n }'
  say "packages installed"
}

# The kernel cannot run 32-bit x86 code here, so 32-bit Wine runs on qemu-i386 through binfmt_misc.
register_binfmt() {
  local dir=/proc/sys/fs/binfmt_misc
  if [ ! -e "$dir/register" ]; then
    mount -t binfmt_misc binfmt_misc "$dir" 2>/dev/null || true
  fi
  if [ ! -e "$dir/register" ]; then
    say "binfmt_misc is not available: 32-bit programs cannot run here"
    return 1
  fi
  # Registered afresh every time: the F flag keeps the interpreter file that was opened at
  # registration, which would outlive an upgrade of qemu-user.
  # i386 ELF executables and shared objects (e_machine 3), matched on the ELF header.
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  local f
  for f in "$dir"/*; do
    if [ -f "$f" ] && grep -q '^magic 7f454c4601010100000000000000000002000300' "$f" 2>/dev/null; then
      echo -1 >"$f"
    fi
  done
  echo ":qemu-i386:M::${magic}:${mask}:/usr/bin/qemu-i386:F" > "$dir/register"
  say "binfmt: registered /usr/bin/qemu-i386 for i386 ELF"
}

# The second Wine: Debian 13's Wine 10 in a root folder of its own, entered with bubblewrap
# (tools/run-in-wine). It lives outside the work tree, so that every clone on this machine
# shares it, and is made again only when it lacks a package of the list. It is made in a
# folder beside it and renamed when complete, so an interrupted run leaves no half root. The
# lock beside it is held shared by every Wine 10 run and taken whole to replace the root: the
# replacing waits until those runs have ended, and a second set-up until the first is done.
wine10_root=${SAVER_WINE10_ROOT:-/var/cache/reefholm-saver/debian13-wine10}
wine10_packages="wine wine64 wine32:i386 fonts-wine xdotool xvfb imagemagick locales"

# A Japanese locale, in which Wine takes code page 932 as the system code page: one test runs
# the module there, where 0x5C is also the second byte of some characters.
make_japanese_locale="localedef -i ja_JP -f UTF-8 ja_JP.UTF-8"
make_host_locale() {
  if ! locale -a 2>/dev/null | grep -qx 'ja_JP.utf8'; then
    $make_japanese_locale
    say "made the ja_JP.UTF-8 locale"
  fi
}

# True when the root's stamp names every package of the list (a root made with more serves too).
wine10_root_complete() {
  local stamp="$wine10_root/.saver-root" package
  [ -f "$stamp" ] || return 1
  for package in $wine10_packages; do
    [[ " $(cat "$stamp") " == *" $package "* ]] || return 1
  done
}

make_wine10_root() {
  local lock
  # Only a root that needs making waits for the lock; a complete one may be in use.
  if ! wine10_root_complete; then
    mkdir -p "$(dirname "$wine10_root")"
    exec {lock}>>"$wine10_root.lock"
    if ! flock -n "$lock"; then
      say "waiting for the Wine 10 runs or the set-up that use $wine10_root to end"
      flock "$lock"
    fi
  fi
  if wine10_root_complete; then
    say "Wine 10 root present: $wine10_root"
    return
  fi
  local mirror partial="$wine10_root.partial" started=$SECONDS
  mirror=$(debian_mirror bookworm) || { say "no apt source names the bookworm suite"; return 1; }
  say "making the Debian 13 root with Wine 10 in $wine10_root (a few minutes, about 1.5 GB)"
  rm -rf "$partial"
  debootstrap --variant=minbase trixie "$partial" "$mirror" >"$partial.log" 2>&1 \
    || { tail -20 "$partial.log"; return 1; }
  # apt inside the root: its own mount and process namespaces, so nothing stays mounted.
  bwrap --bind "$partial" / --dev /dev --proc /proc --perms 1777 --tmpfs /tmp \
        --ro-bind /etc/resolv.conf /etc/resolv.conf --unshare-pid --die-with-parent \
        --setenv DEBIAN_FRONTEND noninteractive --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin \
        /bin/sh -c "dpkg --add-architecture i386 && apt-get update -q &&
                    apt-get install -y -q --no-install-recommends $wine10_packages && apt-get clean &&
                    $make_japanese_locale" \
        >>"$partial.log" 2>&1 || { tail -20 "$partial.log"; return 1; }
  echo "trixie: $wine10_packages" >"$partial/.saver-root"
  rm -rf "$wine10_root"
  mv "$partial" "$wine10_root"
  mv "$partial.log" "$wine10_root.log"
  say "Wine 10 root ready after $((SECONDS - started)) s"
}

need_root
install_packages
install_backports_qemu
register_binfmt
make_host_locale
make_wine10_root
