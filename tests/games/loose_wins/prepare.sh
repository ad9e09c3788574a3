# A loose main.iet beside root.pfs wins over the packed one.
"$VELMORA_PACK" create root.pfs data >/dev/null
rm -rf data
