#!/usr/bin/env bash
# Tells whether this machine can start 32-bit x86 Linux programs (the 32-bit Wine loader is one),
# by starting one: a 96-byte static i386 program that only exits with status 0. Some kernels run
# 64-bit user code only ("Exec format error"); the kernel version does not tell.
#
#   tools/can-run-32bit.sh            exit 0 if it can; otherwise exit 1 and say why on stdout
set -uo pipefail

probe=$(mktemp "${TMPDIR:-/tmp}/nolvy-i386-probe.XXXXXX") || exit 1
trap 'rm -f "$probe"' EXIT
{
  # ELF header: 32-bit, little-endian, executable, i386, entry 0x08048054, one program header
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
  printf '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00'
  printf '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'
  # one loadable segment: the whole file at 0x08048000, readable and executable
  printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'
  printf '\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'
  # mov eax, 1 (exit); mov ebx, 0; int 0x80
  printf '\xb8\x01\x00\x00\x00\xbb\x00\x00\x00\x00\xcd\x80'
} >"$probe"
chmod +x "$probe"
if err=$("$probe" 2>&1); then
  exit 0
fi
echo "this machine cannot start 32-bit programs (${err##*: })"
exit 1
