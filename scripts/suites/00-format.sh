# Every C and C++ source follows the repository's .clang-format, the include graph of src/ has
# no circle (the door's modules call down into the failure path and the platform only), and the
# launcher's portable part and platform halves include across its split in no way.
. "$(dirname "$0")/../lib.sh"
need_packages "${packages_format[@]}"
git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "format: clean"
python3 scripts/include-graph
