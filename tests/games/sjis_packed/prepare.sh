# Everything lies in archives whose entry names are Shift_JIS: root.pfs, its
# patch 001 (a new 第二章.iet) and the sub-archive 資料.pfs, found by the
# engine name 資料\説明.txt.
"$VELMORA_PACK" -sjis create -v 8 root.pfs data >/dev/null
"$VELMORA_PACK" -sjis create -v 4 root.pfs.001 patch >/dev/null
"$VELMORA_PACK" -sjis create -v 9 資料.pfs 資料 >/dev/null
rm -rf data patch 資料
