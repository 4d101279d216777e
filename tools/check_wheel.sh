#!/usr/bin/env bash
# Checks that a wheel is what its tag says, as PyPI and pip take it: its
# metadata (WHEEL) names the tags of its file name, for any Python 3, and
# says that it is not pure; and every ELF file in it (the library, the
# program) is for the tag's processor and needs nothing that the tag's
# systems may lack. For a manylinux tag (PEP 600, and its older names), that
# is a shared library of the manylinux set alone and no symbol of a version
# newer than the tag's glibc, nor than the GCC runtime of that system; the
# C++ runtime (libstdc++), which the library carries inside, not at all.
# Prints what each ELF file needs.
#
#   tools/check_wheel.sh WHEEL
set -euo pipefail
check=check_wheel
source "$(dirname "$0")/check_lib.sh"
wheel=${1:?wheel}
[ -f "$wheel" ] || fail "no wheel at $wheel"
name=${wheel##*/}
name=${name%.whl}
IFS=- read -r _ _ python abi platforms extra <<<"$name"
[ -z "${extra:-}" ] && [ -n "${platforms:-}" ] || fail "$name: not NAME-VERSION-PYTHON-ABI-PLATFORM"
[ "$python-$abi" = py3-none ] || fail "$name: made for $python-$abi, not any Python 3 (py3-none)"

# The glibc and processor of each platform tag, which must all agree.
glibc="" arch=""
for platform in ${platforms//./ }; do
  case $platform in
  manylinux_*_*_*)
    rest=${platform#manylinux_}
    tag_glibc=${rest%%_*}.${rest#*_}
    tag_glibc=${tag_glibc%%_*}
    tag_arch=${rest#*_*_}
    ;;
  manylinux2014_*) tag_glibc=2.17 tag_arch=${platform#manylinux2014_} ;;
  manylinux2010_*) tag_glibc=2.12 tag_arch=${platform#manylinux2010_} ;;
  manylinux1_*) tag_glibc=2.5 tag_arch=${platform#manylinux1_} ;;
  *) fail "$name: $platform is no manylinux tag, which PyPI takes for Linux" ;;
  esac
  [ -z "$glibc" ] || [ "$glibc $arch" = "$tag_glibc $tag_arch" ] ||
    fail "$name: its tags disagree ($glibc $arch, $tag_glibc $tag_arch)"
  glibc=$tag_glibc arch=$tag_arch
done
# The newest libgcc_s symbol version of the oldest system each glibc covers
# (what auditwheel's policies allow); a tag not listed here is not checked.
case $glibc in
2.17) gcc=4.8.0 ;;
2.28) gcc=7.0.0 ;;
*) fail "$name: glibc $glibc has no GCC runtime listed here" ;;
esac
case $arch in
x86_64) machine='Advanced Micro Devices X86-64' loader=ld-linux-x86-64.so.2 ;;
aarch64) machine='AArch64' loader=ld-linux-aarch64.so.1 ;;
*) fail "$name: no processor $arch known here" ;;
esac
# The manylinux set's C and GCC runtime libraries, and the dynamic loader
# that its libm.so.6 itself needs.
allowed=" libc.so.6 libm.so.6 libdl.so.2 librt.so.1 libpthread.so.0 libgcc_s.so.1 $loader "

unzip -q "$wheel" -d "$scratch/wheel"
metadata=$(echo "$scratch"/wheel/*.dist-info/WHEEL)
[ -f "$metadata" ] || fail "$name has no .dist-info/WHEEL"
grep -qx 'Root-Is-Purelib: false' "$metadata" ||
  fail "$name: WHEEL does not say Root-Is-Purelib: false, though it holds machine code"
diff <(sed -n 's/^Tag: //p' "$metadata") <(for p in ${platforms//./ }; do echo "py3-none-$p"; done) ||
  fail "$name: the tags in WHEEL (<) are not those of its file name (>)"

newer() { # newer VERSION THAN: VERSION is later than THAN
  [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1)" = "$1" ]
}
elf_files=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -A n -t x1 | tr -d ' ')" = 7f454c46 ] || continue
  elf_files=$((elf_files + 1))
  member=${file#"$scratch/wheel/"}
  readelf -h "$file" | grep -q "Machine: *$machine\$" ||
    fail "$member is not for $arch: $(readelf -h "$file" | grep Machine:)"
  interpreter=$(readelf -l "$file" | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p')
  [ -z "$interpreter" ] || [ "${interpreter##*/}" = "$loader" ] ||
    fail "$member asks for the loader $interpreter"
  needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | tr '\n' ' ')
  for library in $needed; do
    [[ $allowed == *" $library "* ]] || fail "$member needs $library, which is not of the manylinux set"
  done
  # The symbol versions it needs (objdump -T: the undefined ones), each
  # checked against the tag's.
  newest_glibc="" newest_gcc=""
  while read -r version symbol; do
    case $version in
    GLIBC_PRIVATE) fail "$member needs $symbol@GLIBC_PRIVATE, glibc's own" ;;
    GLIBC_*)
      v=${version#GLIBC_}
      ! newer "$v" "$glibc" || fail "$member needs $symbol@$version, newer than glibc $glibc of $arch"
      [ -n "$newest_glibc" ] && ! newer "$v" "$newest_glibc" || newest_glibc=$v
      ;;
    GCC_*)
      v=${version#GCC_}
      ! newer "$v" "$gcc" || fail "$member needs $symbol@$version, newer than the GCC $gcc runtime of glibc $glibc"
      [ -n "$newest_gcc" ] && ! newer "$v" "$newest_gcc" || newest_gcc=$v
      ;;
    *) fail "$member needs $symbol@$version, of no library that the tag allows" ;;
    esac
  done < <(! readelf -S "$file" | grep -q ' \.dynsym ' || objdump -T "$file" | awk '$0 ~ /\*UND\*/ && $(NF-1) ~ /^\(?[A-Z]/ && $(NF-1) !~ /^Base$/ {
             v = $(NF-1); gsub(/[()]/, "", v); print v, $NF }')
  if [ -z "$needed" ] && [ -z "$interpreter" ]; then
    echo "$check: $member: static, needs no shared library"
  else
    echo "$check: $member: needs ${needed% }; newest symbols GLIBC_${newest_glibc:-none}, GCC_${newest_gcc:-none}"
  fi
done < <(find "$scratch/wheel" -type f -print0 | LC_ALL=C sort -z)
[ "$elf_files" -gt 0 ] || fail "$name holds no ELF file, and a platform's tag"
echo "$check: $name: every ELF file in it runs where $platforms says (glibc $glibc, $arch)"
