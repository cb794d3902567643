# Every C and C++ source follows the repository's .clang-format, the include graph of src/ has
# no circle (the door's modules call down into the failure path and the platform only), the
# launcher's portable part and platform halves include across its split in no way, and the
# build dependencies README.md gives sysops are the ones the scripts build with.
. "$(dirname "$0")/../lib.sh"
need_packages "${packages_format[@]}"
git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "format: clean"
python3 scripts/include-graph

# The first `sudo apt install` line of README.md, its "Installing", against lib.sh's list.
readme=$(sed -n 's/^sudo apt install //p' README.md | head -n 1)
[ "$(tr ' ' '\n' <<<"$readme" | sed '/^$/d' | sort)" = "$(printf '%s\n' "${packages_build[@]}" | sort)" ] || {
  echo "README.md's build dependencies (${readme:-no \`sudo apt install\` line}) are not the ones scripts/lib.sh builds with (${packages_build[*]})" >&2
  exit 1
}
echo "README: build dependencies as scripts/lib.sh has them"
