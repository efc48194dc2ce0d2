#!/usr/bin/env bash
# The setup program under Wine, in a prefix of its own: installed with /S it puts the programs into
# Program Files, the Start-menu shortcuts and the entry in the list of installed programs; the
# installed tarnwell-cli.exe runs; the uninstaller, run as that entry says, with /S, takes away
# exactly that, and the user's files stay, in the install folder and in the documents.
# Usage: wine_setup_test.sh SETUP_EXE RELEASE_DIR VERSION RUN_AND_WAIT_EXE WORK_DIR
#   RELEASE_DIR holds the files that the setup program carries; RUN_AND_WAIT_EXE runs a program and
#   waits for every process it starts (tests/windows/run_and_wait.cpp); WORK_DIR is made afresh (the
#   Wine prefix and a home folder of the test) and removed when the test passes.
set -uo pipefail
setup=$1
release_dir=$2
version=$3
run_and_wait=$4
work=$5

for file in "$setup" "$run_and_wait"; do
    if [ ! -f "$file" ]; then
        echo "FAIL: $file is missing (cmake --build --preset windows)"
        exit 1
    fi
done
rm -rf "$work"
mkdir -p "$work/home"
# Wine links the prefix's documents and desktop to those of $HOME: here the test's own folder.
export HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No prompts for components nobody uses, no debugger, and no copies of the Start-menu shortcuts in
# the Linux desktop's menus.
export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe,winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY

failed=0
fail() {
    echo "FAIL: setup: $*"
    failed=1
}
expect_eq() { [ "$1" == "$2" ] || fail "expected [$2], got [$1]"; }
expect_contains() { grep -qF -- "$2" <<<"$1" || fail "expected to find [$2] in [$1]"; }

finish() {
    timeout 30 wineserver -k >/dev/null 2>&1
    timeout 30 wineserver -w >/dev/null 2>&1
    if [ "$failed" -eq 0 ]; then
        rm -rf "$work"
        echo "PASS: setup"
    else
        echo "(the prefix is kept in $work)"
    fi
}
trap finish EXIT

# A Windows program, waited for with every process it starts, as a deployment tool waits for it
# (an NSIS uninstaller goes on in a copy of itself after the one started has returned); sets $rc
# and $out.
run() {
    timeout 120 wine "$run_and_wait" "$@" </dev/null >"$work/out" 2>&1
    rc=$?
    out=$(tr -d '\r' <"$work/out")
}

# The prefix, with no display (nothing here shows a window), and a server that stays for the whole
# test, so that each program starts at once.
wineserver -p </dev/null >/dev/null 2>&1
timeout 180 wine wineboot -i </dev/null >"$work/boot.log" 2>&1 || {
    fail "the prefix was not made: $(cat "$work/boot.log")"
    exit 1
}

drive="$WINEPREFIX/drive_c"
folder="$drive/Program Files/Tarnwell Manager"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarnwell Manager"
documents=$(ls -d "$drive"/users/*/Documents | grep -v '/Public/' | head -n 1)
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnwell Manager'
installed=(LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt qtx-printer-sim.exe tarnwell-cli.exe tarnwell.exe
    uninstall.exe)

# What the install may touch, as a list of files: Program Files, the Start menu, the documents; and
# the list of installed programs.
snapshot() {
    (cd "$drive" && find -H "Program Files" "ProgramData/Microsoft/Windows/Start Menu" "${documents#"$drive"/}" \
        -printf '%y %p\n' | sort)
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' </dev/null 2>/dev/null | tr -d '\r'
}

# The entry in the list of installed programs, as `reg query` shows it.
read_entry() { entry=$(wine reg query "$key" </dev/null 2>/dev/null | tr -d '\r'); }
# One value of it: "TYPE DATA".
entry_value() { sed -n "s/^ *$1 \{4\}\(REG_[A-Z_]*\) \{4\}\(.*\)$/\1 \2/p" <<<"$entry"; }

install_and_check() {
    run "$(winepath -w "$setup")" /S
    expect_eq "$rc" 0
    expect_eq "$(cd "$folder" 2>/dev/null && ls | sort | tr '\n' ' ')" "${installed[*]} "
    local file
    for file in "${installed[@]}"; do
        [ "$file" == uninstall.exe ] && continue
        cmp -s "$release_dir/$file" "$folder/$file" || fail "$file is not the release's"
    done

    expect_eq "$(cd "$menu" 2>/dev/null && ls | sort | tr '\n' '|')" "Simulated printer.lnk|Tarnwell Manager.lnk|"
    # A shortcut names its target by its whole path.
    grep -qaF 'C:\Program Files\Tarnwell Manager\tarnwell.exe' "$menu/Tarnwell Manager.lnk" ||
        fail "the shortcut Tarnwell Manager does not start tarnwell.exe"
    grep -qaF 'C:\Program Files\Tarnwell Manager\qtx-printer-sim.exe' "$menu/Simulated printer.lnk" ||
        fail "the shortcut Simulated printer does not start qtx-printer-sim.exe"

    local location='C:\Program Files\Tarnwell Manager'
    read_entry
    expect_eq "$(grep -c 'REG_' <<<"$entry")" 10
    expect_eq "$(entry_value DisplayName)" "REG_SZ Tarnwell Manager"
    expect_eq "$(entry_value DisplayIcon)" "REG_SZ $location\\tarnwell.exe"
    expect_eq "$(entry_value DisplayVersion)" "REG_SZ $version"
    expect_eq "$(entry_value Publisher)" "REG_SZ Tarnwell Manager developers"
    expect_eq "$(entry_value InstallLocation)" "REG_SZ $location"
    expect_eq "$(entry_value UninstallString)" "REG_SZ \"$location\\uninstall.exe\""
    expect_eq "$(entry_value QuietUninstallString)" "REG_SZ \"$location\\uninstall.exe\" /S"
    expect_eq "$(entry_value NoModify)" "REG_DWORD 0x1"
    expect_eq "$(entry_value NoRepair)" "REG_DWORD 0x1"
    # The size in KiB of what the setup program put there, the uninstaller aside.
    local size kib=0
    size=$(entry_value EstimatedSize)
    for file in "${installed[@]}"; do
        [ "$file" == uninstall.exe ] || kib=$((kib + ($(stat -c %s "$folder/$file") + 1023) / 1024))
    done
    expect_eq "$size" "REG_DWORD $(printf '0x%x' "$kib")"

    # The installed program runs where it was put.
    run "C:\\Program Files\\Tarnwell Manager\\tarnwell-cli.exe" --version
    expect_eq "$rc" 0
    expect_eq "$out" "tarnwell-cli $version"
}

# Uninstalls as the list of installed programs says to, without questions.
uninstall() {
    local quiet
    quiet=$(entry_value QuietUninstallString)
    local program=${quiet#REG_SZ \"}
    program=${program%%\"*}
    [ -n "$program" ] || {
        fail "no QuietUninstallString"
        return
    }
    expect_eq "${quiet##*\" }" /S
    run "$program" /S
    expect_eq "$rc" 0
}

[ -d "$documents" ] || fail "the prefix has no documents folder"
printf 'a status file of the user\n' >"$documents/counter.sts"
printf '\x1b\x40' >"$documents/commands.bin"
before=$(snapshot)

# Installed and uninstalled again: everything as it was before.
install_and_check
uninstall
[ -e "$folder" ] && fail "the install folder is left: $(ls -A "$folder")"
expect_eq "$(snapshot)" "$before"

# Once more, with files of the user in the install folder: they stay, with the folder, and
# nothing else does.
install_and_check
printf 'saved into the program folder\n' >"$folder/till-01.sts"
mkdir "$folder/receipts" && printf 'a receipt\n' >"$folder/receipts/job-0001.txt"
uninstall
expect_eq "$(cd "$folder" 2>/dev/null && find . -mindepth 1 | sort | tr '\n' ' ')" \
    "./receipts ./receipts/job-0001.txt ./till-01.sts "
expect_eq "$(cat "$folder/till-01.sts" 2>/dev/null)" "saved into the program folder"
rm -rf "$folder"
expect_eq "$(snapshot)" "$before"
expect_eq "$(cat "$documents/counter.sts")" "a status file of the user"
expect_eq "$(od -An -tx1 "$documents/commands.bin" | tr -d ' ')" 1b40

exit "$failed"
