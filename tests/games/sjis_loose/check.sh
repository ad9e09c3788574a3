# The save folder is the Shift_JIS SAVEPATH "セーブ" as a UTF-8 folder name,
# and nothing else was made beside the game's own files.
set -e
[ "$(iconv -f CP932 -t UTF-8 セーブ/写し/ソフト.txt)" = "表の中身" ]
[ "$(ls -A | grep -v '^\.std' | grep -v '^compiled.test$' | LC_ALL=C sort | tr '\n' ' ')" = "check.sh expected.files expected.log macro.iet main.iet system.ini セーブ 第二章.iet 資料 " ]
