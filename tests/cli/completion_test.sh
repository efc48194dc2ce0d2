#!/usr/bin/env bash
# tarnwell-cli's completion in bash, driven as bash drives it when Tab is pressed: each command
# line of the table is split into COMP_WORDS as bash splits it, the completion function is called
# with the text readline completes, and what it offers (COMPREPLY) is compared, or put into the
# line as readline puts a single match and the word read back as the shell reads it. No terminal.
# A QTX-K512 on USB (emulated by umockdev) is attached meanwhile, for the printers discover lists.
# Usage: completion_test.sh PROGRAM [COMPLETION_FILE]
#   PROGRAM          the tarnwell-cli to complete for, as typed (a path, or a name on the PATH)
#   COMPLETION_FILE  the completion script to source; without it, it is loaded as bash-completion
#                    loads it on the first Tab, from where bash-completion looks
set -uo pipefail

if [ "${1-}" != --in-testbed ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cat >"$work/k512.umockdev" <<'EOF'
P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/usbmisc/lp0
N: usb/lp0
E: DEVNAME=/dev/usb/lp0
E: MAJOR=180
E: MINOR=0
E: SUBSYSTEM=usbmisc
A: dev=180:0

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0
E: DEVTYPE=usb_interface
E: DRIVER=usblp
E: SUBSYSTEM=usb
A: bInterfaceClass=07

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1
E: DEVTYPE=usb_device
E: SUBSYSTEM=usb
A: idVendor=2d37
A: idProduct=0512
EOF
    timeout 120 umockdev-run -d "$work/k512.umockdev" -- bash "$0" --in-testbed "$work" "$@"
    exit $?
fi
work=$2 program=$3 completion_file=${4-}

source /usr/share/bash-completion/bash_completion || { echo "FAILED: no bash-completion" >&2; exit 1; }
if [ -n "$completion_file" ]; then
    source "$completion_file"
else
    __load_completion tarnwell-cli
fi
if ! complete -p tarnwell-cli 2>/dev/null | grep -q -- '-F _tarnwell_cli tarnwell-cli$'; then
    echo "FAILED: no completion for tarnwell-cli: $(complete -p tarnwell-cli 2>&1)" >&2
    exit 1
fi
complete -F _tarnwell_cli "$program"

# What the completion asks of readline (nospace, filenames); compopt works only inside a real Tab.
compopt() {
    [ "$1" = -o ] && options+=" $2"
    return 0
}

source "$(dirname "$0")/../support/shell_test.sh"

# Splits LINE (the cursor at its end) as bash does for completion: outside quotes a run of the
# word breaks = and : is a word of its own; readline completes the text after the last break,
# space or open quote. Sets words, cword, text and open (the quote open at the end).
split_line() {
    local line=$1 word="" c i inbreak=0 start=0
    words=() open=""
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ $open == "'" ]]; then
            word+=$c
            [[ $c == "'" ]] && open=""
        elif [[ $open == '"' ]]; then
            word+=$c
            if [[ $c == '\' ]]; then
                ((i++))
                word+=${line:i:1}
            elif [[ $c == '"' ]]; then
                open=""
            fi
        elif [[ $c == ' ' ]]; then
            [[ -n $word ]] && words+=("$word")
            word="" inbreak=0 start=$((i + 1))
        elif [[ $c == [=:] ]]; then
            ((inbreak)) || { [[ -n $word ]] && words+=("$word"); word=""; }
            word+=$c inbreak=1 start=$((i + 1))
        else
            ((inbreak)) && { words+=("$word"); word=""; inbreak=0; }
            if [[ $c == '\' ]]; then
                ((i++))
                word+=$c${line:i:1}
            else
                [[ $c == [\"\'] ]] && open=$c start=$((i + 1))
                word+=$c
            fi
        fi
    done
    words+=("$word")
    cword=$((${#words[@]} - 1))
    text=${line:start}
}

# Completes LINE as Tab does; sets replies (what is offered, sorted) and options.
complete_line() {
    local line=$1 words cword
    split_line "$line"
    COMP_WORDS=("${words[@]}") COMP_CWORD=$cword COMP_LINE=$line COMP_POINT=${#line}
    COMPREPLY=() options=""
    _tarnwell_cli "${words[0]}" "$text" "${words[cword - 1]}" 2>>"$work/completion.err"
    mapfile -t replies < <(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
    [[ ${#COMPREPLY[@]} -eq 0 ]] && replies=()
}

# LINE offers exactly the WORDs given (none for none).
expect_offers() {
    local line=$1
    shift
    complete_line "$line"
    local want got
    want=$(printf '%s\n' "$@" | LC_ALL=C sort)
    got=$(printf '%s\n' "${replies[@]}")
    [[ $# -eq 0 ]] && want=""
    [[ ${#replies[@]} -eq 0 ]] && got=""
    if [[ $got == "$want" ]]; then
        passed=$((passed + 1))
    else
        fail "'$line' offered [${got//$'\n'/|}], not [${want//$'\n'/|}]"
    fi
}

# LINE has one match; put into the line as readline puts it (the open quote closed, a space after
# it unless the completion asked for none), its last word is ARGUMENT as the shell reads it, and a
# space follows or not as END (space or nospace) says.
expect_word() {
    local line=$1 argument=$2 end=$3
    complete_line "$line"
    if [[ ${#replies[@]} -ne 1 ]]; then
        fail "'$line' offered ${#replies[@]} matches: ${replies[*]}"
        return
    fi
    local done=${line:0:${#line}-${#text}}${replies[0]}$open got_end=space
    [[ $options == *nospace* ]] && got_end=nospace
    local -a args=()
    if ! eval "args=($done)" 2>/dev/null || [[ ${#args[@]} -eq 0 ]]; then
        fail "'$line' became '$done', which the shell cannot read"
    elif [[ ${args[-1]} != "$argument" || $got_end != "$end" ]]; then
        fail "'$line' became '$done' ($got_end): last argument '${args[-1]}', not '$argument' ($end)"
    else
        passed=$((passed + 1))
    fi
}

cd "$work" || exit 1
p=$program
d="$p --device socket://127.0.0.1:9100"

# Commands, after --device and its URI as before them, and each command's options.
expect_offers "$p " check get set selftest print-status print-codepage send download-font show discover diff status
expect_offers "$p s" selftest send set show status
expect_word "$d g" get space
expect_word "$p --device socket://127.0.0.1:9100 print-c" print-codepage space
expect_offers "$d get --" --device --help --version --json --sts --profile
expect_offers "$d set --d" --device --devices --dry-run
expect_offers "$p show --" --device --help --version --accept-partial
expect_offers "$p discover --" --device --help --version --network --probe --force --json --uris
expect_offers "$p -" --device --help --version
expect_offers "$d status --" --device --help --version --json --watch --check --near-end --devices

# The setting names, and after NAME= that setting's entries, with their spaces quoted as the word
# is: unquoted, in double quotes or in single quotes.
expect_offers "$d set --setting " codePage= printSpeed= printDensity= emulation= doubleByteFont= singleByteFont=
expect_word "$d set --setting printS" printSpeed= nospace
expect_offers "$d set --setting printSpeed=" 'No\ Change' '300\ mm/s\ \[Default\]' '260\ mm/s' '220\ mm/s' '180\ mm/s'
expect_word "$d set --setting printSpeed=26" "printSpeed=260 mm/s" space
expect_word "$d set --setting \"printSpeed=22" "printSpeed=220 mm/s" space
expect_word "$d set --setting printSpeed=\"18" "printSpeed=180 mm/s" space
expect_word "$d set --setting 'codePage=PC866 (D" "codePage=PC866 (DTK)" space
expect_word "$d set --setting codePage=PC866\\ \\(C" "codePage=PC866 (Cyrillic #2)" space
expect_offers "$d set --setting codePage=PC866\\ \\(" 'PC866\ \(Cyrillic\ #2\)' 'PC866\ \(DTK\)'
expect_word "$d set --setting singleByteFont=No" "singleByteFont=No Chnage" space
expect_word "$d set --setting emulation=Emulation\\ 1" "emulation=Emulation 1 [Default]" space
expect_offers "$d set --setting printSpeed=9"
expect_offers "$d set --setting paperWidth="
expect_offers "$d set --pin "

# Device URIs: their beginnings, and the printer discover lists, also after the colon bash splits at.
expect_offers "$p --device " serial: parallel: usb: socket:// usb:K512:/dev/usb/lp0
expect_word "$p --device soc" socket:// nospace
expect_offers "$p --device usb" usb: usb:K512:/dev/usb/lp0
expect_word "$p --device usb:" usb:K512:/dev/usb/lp0 space
expect_word "$p --device usb:K5" usb:K512:/dev/usb/lp0 space
expect_word "$p check --device par" parallel: nospace

# File names: status files for --sts and show, any file for --profile, --file and --devices.
mkdir -p files/folder
touch "files/saved.sts" "files/my printer.sts" "files/store.json" "files/hello.bin" "files/printers.txt"
expect_offers "$d get --sts files/" "files/folder" "files/my printer.sts" "files/saved.sts"
expect_offers "$p show files/" "files/folder" "files/my printer.sts" "files/saved.sts"
expect_offers "$d set --profile files/st" files/store.json
expect_offers "$d send --file files/h" files/hello.bin
expect_offers "$d set --profile files/store.json --devices files/p" files/printers.txt
expect_offers "$p status --devices files/p" files/printers.txt
complete_line "$d get --sts files/s"
[[ $options == *filenames* ]] && passed=$((passed + 1)) || fail "file names were not offered as file names: $options"
expect_offers "$p diff files/sa" files/saved.sts
expect_offers "$p diff socket" socket://

# Words that are neither: hexadecimal text, a network range.
expect_offers "$d send "
expect_offers "$p discover --network "

# What is typed is never run.
expect_offers "$d set --setting \"\$(touch ran)=" 
expect_offers "$d get --sts \"\$(touch ran)"
expect_offers "$p \$(touch ran)"
[ -e ran ] && fail "completing ran what was typed" || passed=$((passed + 1))

# Nothing is written over the line being typed.
expect_offers "$p \"\" "
[ -s "$work/completion.err" ] && fail "the completion wrote: $(cat "$work/completion.err")" || passed=$((passed + 1))

finish
