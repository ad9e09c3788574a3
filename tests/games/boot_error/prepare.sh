# Patches 000 and 005 of the root archive, but no boot script anywhere.
mkdir -p p && echo x > p/a.txt
"$VELMORA_PACK" create root.pfs p >/dev/null
cp root.pfs root.pfs.000 && cp root.pfs root.pfs.005
rm -rf p
