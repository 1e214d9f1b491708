#!/usr/bin/env bash
# Makes the installation disk set from an installed tree:
#   make_disks.sh <tree> <disks directory> <installer program> <installer's disk files>
# DISK1: install, INSTALL.VKN, README.TXT, FORM.TXT, the title images and the
# archives EXAMPLES.ZIP, DOC.ZIP, DAT.ZIP, EXE-0.ZIP (launcher, runner, menu
# shell); DISK2: EXE-1.ZIP (the fitter); DISK3: EXE-2.ZIP (boundary-scan
# models). Archives hold plain files.
set -euo pipefail
tree=$1 out=$2 installer=$3 files=$4

rm -rf "$out/DISK1" "$out/DISK2" "$out/DISK3"
mkdir -p "$out/DISK1" "$out/DISK2" "$out/DISK3"

# zip_files <archive> <file>...: a fresh archive of plain files.
zip_files() {
    local archive=$1
    shift
    rm -f "$archive"
    if [ "$#" -eq 0 ]; then
        echo "make_disks: nothing to put into $archive" >&2
        exit 1
    fi
    zip -q -j -X "$archive" "$@"
}

shopt -s nullglob
cp "$installer" "$out/DISK1/install"
cp "$files/INSTALL.VKN" "$files/README.TXT" "$files/FORM.TXT" "$out/DISK1/"
cp "$tree/DAT/VOSKAN.SCR" "$tree/DAT/VOSKAN.PCX" "$out/DISK1/"

zip_files "$out/DISK1/EXAMPLES.ZIP" "$tree"/EXAMPLES/*
zip_files "$out/DISK1/DOC.ZIP" "$tree"/DOC/*
dat=()
# The title images travel loose; the master settings file is the installer's own.
for f in "$tree"/DAT/*; do
    case "$(basename "$f" | tr '[:lower:]' '[:upper:]')" in VOSKAN.SCR | VOSKAN.PCX | SETUP.VKN) ;; *) dat+=("$f") ;; esac
done
zip_files "$out/DISK1/DAT.ZIP" "${dat[@]}"
exe0=()
for f in "$tree"/EXE/*; do
    case "$(basename "$f")" in VOSKFITR | *.BSM) ;; *) exe0+=("$f") ;; esac
done
zip_files "$out/DISK1/EXE-0.ZIP" "${exe0[@]}"
zip_files "$out/DISK2/EXE-1.ZIP" "$tree/EXE/VOSKFITR"
zip_files "$out/DISK3/EXE-2.ZIP" "$tree"/EXE/*.BSM
echo "disk set in $out: DISK1 DISK2 DISK3"
