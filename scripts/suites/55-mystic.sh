#!/usr/bin/env bash
# The door on a real Mystic 1.10: a scratch instance whose telnet server MIS listens on
# loopback only, two users, a menu item set up as the sysop guide's Mystic row says (DC with the
# full path to the installed rumorax-node and %P), the door and its launcher installed from this
# checkout, and scripted callers (tests/mystic/): rounds of two callers on two nodes at once,
# one without ANSI in every other round, must each get the whole page in order (in colour, none
# without ANSI), no 03h, the real name, and the page whole on the caller's emulated screen when
# Mystic next waits for a key. One more call on an item without a pause must fail that screen
# check, since Mystic repaints its menu over the page: the check is worth having.
# Mystic is built once per source commit into a cache outside the checkout (RUMORAX_CACHE, by
# default ~/.cache/rumorax). Without the Mystic source the suite is skipped, except in CI,
# where it must run.
. "$(dirname "$0")/../lib.sh"
. tests/mystic/setup.sh

started=$SECONDS
source=$(mystic_source)
[ -n "$source" ] ||
  without_source 55-mystic "no Mystic source (RUMORAX_MYSTIC_SOURCE or ../shared/boards/mysticbbs-*.tar.xz)"
need_packages "${packages_build[@]}" "${packages_mystic[@]}"

build=build-mystic
logs=$build/sessions
scratch=$(mktemp -d)
prefix=$scratch/prefix
bbs=$scratch/bbs
# Mystic's own logs stay beside the callers' bytes, for a failure's story.
trap 'cp -r "$bbs/logs" "$logs/mystic-logs" 2>/dev/null; rm -rf "$scratch"' EXIT

entry=$(mystic_build "$source")
echo "Mystic: $entry"

install_door 55-mystic "$build" "$prefix"

# The sysop guide's Mystic row: menu command DC, and this data. The launcher's --pause keeps
# the page on screen; without it in the data, the item would pause with Mystic's own means, a
# second command showing a display file that holds |PA.
door_data="$prefix/bin/rumorax-node --board mystic --pause %P"
pause_after=()
[[ $door_data == *--pause* ]] || pause_after=(GD rumorax-pause)
unpaused_data=${door_data/ --pause/}
# Mystic takes /DOS anywhere in the data, as a substring, for its own option.
for data in "$door_data" "$unpaused_data"; do
  [[ ${data,,} != */dos* ]] || { echo "55-mystic: /dos in the menu data: $data" >&2; exit 1; }
done

mystic_instance_maker "$entry" "$scratch/make_instance"
printf '%s\t%s\t%s\n' ALICE "Alice Caller" ALICEPW BOB "Bob O'Reilly" BOBPW >"$scratch/users"
# A free port on ::1, where MIS binds when told 127.0.0.1; calls.py checks that MIS got it.
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET6); s.bind(("::1", 0))
print(s.getsockname()[1])')
mystic_instance "$entry" "$bbs" "$scratch/make_instance" "$port" 4 <"$scratch/users"
{
  mystic_menu_head "Rumorax test menu" "|CR|15Rumorax test menu" "|CR|09Command: "
  mystic_menu_item R "(R) Rumorax Trash" DC "$door_data" "${pause_after[@]}"
  mystic_menu_item U "(U) Rumorax Trash, no pause" DC "$unpaused_data"
  mystic_menu_item G "(G) Goodbye" GI ""
} >"$bbs/menus/main.mnu"
rm -rf "$logs" && mkdir -p "$logs"

# A board on Linux starts its doors with no COMSPEC, and MIS's PATH does not have the prefix:
# the menu data names the launcher by its full path.
unset COMSPEC
status=0
# Debian's own python3, which has python3-pyte for the screen check.
timeout -k 5 600 /usr/bin/python3 tests/mystic/calls.py --bbs "$bbs" --port "$port" \
  --users "$scratch/users" --rounds "${RUMORAX_MYSTIC_ROUNDS:-5}" --logs "$logs" --timeout 60 ||
  status=$?
echo "55-mystic: $([ "$status" -eq 0 ] && echo passed || echo FAILED; true)" \
     "($((SECONDS - started)) s; what each caller received: $logs)"
[ "$status" -eq 0 ]
