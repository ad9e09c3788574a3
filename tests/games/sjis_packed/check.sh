# The copy came out of the sub-archive 資料.pfs.
set -e
[ "$(iconv -f CP932 -t UTF-8 説明の写し.txt)" = "説明の中身" ]
