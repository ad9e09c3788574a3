# The boot script exists only in the archives: root.pfs (version 9) and its
# patch 002 (version 3), whose main.iet replaces the root's.
"$VELMORA_PACK" create -v 9 root.pfs data >/dev/null
"$VELMORA_PACK" create -v 3 root.pfs.002 patch >/dev/null
rm -rf data patch
