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
  cmake make g++ clang libclang-rt-14-dev googletest python3 file
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  wine wine64 fonts-wine xvfb xdotool imagemagick x11-apps
  qemu-user wine32:i386
)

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
  for f in "$dir"/*; do
    if [ -f "$f" ] && grep -qx 'interpreter /usr/bin/qemu-i386' "$f" 2>/dev/null && grep -qx enabled "$f"; then
      say "binfmt: qemu-i386 already registered ($(basename "$f"))"
      return 0
    fi
  done
  # i386 ELF executables and shared objects (e_machine 3), matched on the ELF header.
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  [ -e "$dir/qemu-i386" ] && echo -1 > "$dir/qemu-i386"
  echo ":qemu-i386:M::${magic}:${mask}:/usr/bin/qemu-i386:F" > "$dir/register"
  say "binfmt: registered /usr/bin/qemu-i386 for i386 ELF"
}

need_root
install_packages
register_binfmt
