#!/usr/bin/env bash
# Runs the real program on one small game placed in folders whose names the
# engine encoding cannot hold ("é", a raw 0xFF byte), holds only with a change
# on the way back ("〜"), or that hold a space and both kinds of quote; for
# Shift_JIS (the default) and UTF-8, from loose files and from root.pfs. The
# game must boot, copy a file into its save folder, read its input file from
# an argument naming that folder, and make nothing beside its own folder.
#   game_folder_names.sh VELMORA VELMORA_PACK
set -u
velmora=$1
pack=$2
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=("g_café" "体験版〜wave" $'bad\xffname' "sp ace \"dq\" 'sq'")
failed=0
fail() {
  echo "FAILED [$(printf '%q' "$name") $charset $layout]: $*"
  failed=1
}

for name in "${names[@]}"; do
  for charset in sjis utf8; do
    for layout in loose packed; do
      parent="$work/parent"
      rm -rf "$parent" "$work/staged"
      game="$parent/$name"
      mkdir -p "$game" "$work/staged"
      {
        printf '[WINDOWS]\nDEBUG_MODE=1\nDEBUG_LEVEL=1\nSAVEPATH=save\n'
        [ "$charset" = utf8 ] && printf 'CHARSET=UTF-8\n'
      } >"$work/staged/system.ini"
      # "表" has 0x5C as its second Shift_JIS byte.
      printf '[&linetag allow=0]\n[file command=copy src=資料.txt dst=写し/表.txt]\n[debugprint level=1 data=起動]\n[exit]\n' \
        >"$work/staged/main.iet"
      if [ "$charset" = sjis ]; then
        iconv -f UTF-8 -t CP932 "$work/staged/main.iet" >"$work/main.sjis" && mv "$work/main.sjis" "$work/staged/main.iet"
      fi
      printf 'data' >"$work/staged/資料.txt"
      if [ "$layout" = packed ]; then
        option=()
        [ "$charset" = sjis ] && option=(-sjis)
        "$pack" "${option[@]}" create "$game/root.pfs" "$work/staged" >/dev/null || fail "packing"
      else
        cp -a "$work/staged/." "$game/"
      fi
      printf '# nothing to press\n' >"$game/input.txt"

      timeout -s KILL 60 "$velmora" "$game" -headless -frames 10 -input "$game/input.txt" \
        >"$work/stdout" 2>"$work/stderr"
      status=$?
      [ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/stderr")"
      [ "$(cat "$work/stdout")" = "main.iet(3): 起動" ] || fail "log: $(cat "$work/stdout")"
      [ "$(cat "$game/save/写し/表.txt" 2>/dev/null)" = data ] || fail "the copy is not in the save folder"
      listing=$(ls -A "$parent")
      [ "$listing" = "$name" ] || fail "beside the game folder: $(printf '%q ' $listing)"
    done
  done
done
exit "$failed"
