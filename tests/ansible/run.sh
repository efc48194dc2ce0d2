#!/usr/bin/env bash
# The tarnwell.printers collection as a chain's IT staff use it: built with ansible-galaxy,
# installed from its archive into a folder of this test, and played over several stores on the
# local connection, each with its own simulated printer on 127.0.0.1: one conversation with each
# printer per run, counted in the printers' logs, and a profile kept only beside a playbook on the
# control node reaching every store. Also: ansible-doc shows every module, and the unit tests of
# the modules' shared code.
# Usage: run.sh BIN_DIR SOURCE_DIR VERSION
# Everything it writes is under one temporary folder; every simulated printer it starts is stopped
# when it ends, also when it fails.
set -euo pipefail
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) version=$3
collection=$src/ansible/tarnwell/printers
here=$(cd "$(dirname "$0")" && pwd)
# The interpreter of Debian's ansible-core, so that ansible.module_utils imports.
python=/usr/bin/python3

work=$(mktemp -d)
sims=()
cleanup() {
    for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${sims[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [ -n "${KEEP_WORK:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
# Interrupted, it ends through cleanup too.
trap 'exit 130' INT
trap 'exit 143' TERM

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() { failed=$((failed + 1)); echo "FAILED: $1" >&2; }
expect() { # what, command...: passes when the command succeeds
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

# Ansible keeps nothing outside the work folder: no ~/.ansible, no /etc/ansible/ansible.cfg.
export ANSIBLE_HOME=$work/home ANSIBLE_LOCAL_TEMP=$work/tmp-local ANSIBLE_REMOTE_TEMP=$work/tmp-remote
export ANSIBLE_COLLECTIONS_PATH=$work/collections ANSIBLE_CONFIG=$work/ansible.cfg
# No compiled Python files next to the collection's sources.
export PYTHONDONTWRITEBYTECODE=1
export ANSIBLE_CALLBACK_PLUGINS=$here/callback_plugins ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_FORKS=8 ANSIBLE_PYTHON_INTERPRETER=$python
: >"$work/ansible.cfg"

# --- The shared code's unit tests -----------------------------------------------------------------
if "$python" "$here/test_tarnwell_cli.py" "$collection/plugins/module_utils" 2>"$work/unit.log"; then
    pass "unit tests of module_utils ($(grep -o 'Ran [0-9]* tests' "$work/unit.log"))"
else
    cat "$work/unit.log" >&2
    fail "unit tests of module_utils"
fi

# --- Build and install ------------------------------------------------------------------------------
ansible-galaxy collection build "$collection" --output-path "$work/dist" >"$work/build.log" 2>&1 || true
archive=$work/dist/tarnwell-printers-$version.tar.gz
if [ -f "$archive" ]; then pass "ansible-galaxy collection build gives $(basename "$archive")"; else
    cat "$work/build.log" >&2
    ls "$work/dist" >&2 || true
    fail "no $(basename "$archive")"
    exit 1
fi
ansible-galaxy collection install --offline -p "$work/collections" "$archive" >"$work/install.log" 2>&1 || true
installed=$work/collections/ansible_collections/tarnwell/printers
if [ -f "$installed/meta/runtime.yml" ]; then pass "installed from the archive into $installed"; else
    cat "$work/install.log" >&2
    fail "not installed from the archive"
    exit 1
fi

# The modules themselves, in-process, against a stand-in for tarnwell-cli.
mkdir "$work/modules"
if "$python" "$here/test_modules.py" "$work/collections" "$work/modules" 2>"$work/modules.log"; then
    pass "unit tests of the modules ($(grep -o 'Ran [0-9]* tests' "$work/modules.log"))"
else
    cat "$work/modules.log" >&2
    fail "unit tests of the modules"
fi

# --- ansible-doc --------------------------------------------------------------------------------------
for module in printer_info printer_profile printer_discover; do
    if ansible-doc "tarnwell.printers.$module" >"$work/$module.doc" 2>&1 &&
        grep -q '^EXAMPLES:' "$work/$module.doc" && grep -q '^RETURN VALUES:' "$work/$module.doc" &&
        grep -q '^= device\|^= network' "$work/$module.doc" && ! grep -qi 'warning\|error' "$work/$module.doc"; then
        pass "ansible-doc tarnwell.printers.$module"
    else
        cat "$work/$module.doc" >&2
        fail "ansible-doc tarnwell.printers.$module"
    fi
done
listed=$(ansible-doc -l tarnwell.printers 2>&1 | awk '{print $1}' | sort | tr '\n' ' ')
expect "ansible-doc -l lists the three modules (it lists: $listed)" \
    test "$listed" = "tarnwell.printers.printer_discover tarnwell.printers.printer_info tarnwell.printers.printer_profile "

# --- Simulated printers -------------------------------------------------------------------------------
# Each picks its own free port (--tcp 0) and names it on its first line; its log ($work/NAME.log)
# has every byte it received.
start_sim() { # name, extra options...; sets sim_port
    local name=$1
    shift
    "$bin/qtx-printer-sim" --tcp 0 --state "$work/$name.state" --log "$work/$name.log" "$@" >"$work/$name.out" \
        2>"$work/$name.err" &
    sims+=($!)
    sim_port=""
    for _ in $(seq 100); do
        sim_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/$name.out")
        [ -n "$sim_port" ] && break
        sleep 0.05
    done
    [ -n "$sim_port" ] || { echo "the simulated printer $name did not start" >&2; cat "$work/$name.err" >&2; exit 1; }
}
stores=(store-north store-south store-east)
declare -A device
for store in "${stores[@]}"; do
    start_sim "$store"
    device[$store]=socket://127.0.0.1:$sim_port
done
# A printer that answers as another model: no supported printer.
start_sim store-foreign --model OTHER-9
device[store-foreign]=socket://127.0.0.1:$sim_port
# A printer whose link breaks as it enters its setting mode, every time: it is left there.
start_sim store-cut --fault usermode:drop
device[store-cut]=socket://127.0.0.1:$sim_port
# A printer that is gone: a port the system gave a simulated printer that has since stopped.
start_sim gone
gone_port=$sim_port
gone_pid=${sims[-1]}
kill "$gone_pid"
wait "$gone_pid" 2>/dev/null || true
device[store-gone]=socket://127.0.0.1:$gone_port

# --- Inventory, the chain's profile and the play -----------------------------------------------------
# store-east keeps the chain's profile as a file on the till; the others take it inline.
cat >"$work/chain-profile.json" <<'EOF'
{"settings": {"printSpeed": "220 mm/s", "codePage": "PC858 (Euro)"},
 "switches": {"5": {"1": "off", "2": "on"}, "6": {"3": "on"}}}
EOF
mkdir -p "$work/inventory/group_vars"
{
    echo "stores:"
    echo "  hosts:"
    for store in "${stores[@]}" store-cut store-foreign store-gone; do
        echo "    $store:"
        echo "      printer_device: \"${device[$store]}\""
        if [ "$store" = store-east ]; then echo "      printer_profile_file: \"$work/chain-profile.json\""; fi
    done
    echo "  vars:"
    echo "    ansible_connection: local"
    echo "    tarnwell_cli: \"$bin/tarnwell-cli\""
} >"$work/inventory/stores.yml"
cp "$here/group_vars_stores.yml" "$work/inventory/group_vars/stores.yml"
cp "$here/chain.yml" "$here/info.yml" "$work/"
# The opening profile lives on the control node only, in the files/ folder beside its playbook; the
# plays run from a folder of their own, where no profile is.
mkdir -p "$work/plays/files" "$work/elsewhere"
cp "$here/opening.yml" "$work/plays/"
cat >"$work/plays/files/opening-profile.json" <<'EOF'
{
  "settings": {"printSpeed": "260 mm/s"},
  "switches": {"5": {"2": "off"},
               "6": {"3": "off"}}
}
EOF

# How often each printer that answers was asked for its maker (1d 49 42): only Check Communication
# asks it, once at the start of every conversation of tarnwell-cli, so this counts the conversations.
answering=(store-north store-south store-east store-cut store-foreign)
count_conversations() { # file
    local store
    for store in "${answering[@]}"; do
        echo "$store $(grep '^<< ' "$work/$store.log" | grep -o ' 1d 49 42' | wc -l)"
    done >"$work/$1"
}

# One playbook run, reported by the test's own callback (callback_plugins/record.py) in
# $work/NAME.json: every task result by task and host, and the recap, of which "HOST changed
# failures" per host goes to $work/NAME.hosts.
# The printers' conversations are counted before and after, in $work/NAME.asked-before and
# $work/NAME.asked-after.
play() { # name, playbook, extra options...
    local name=$1 playbook=$2
    shift 2
    count_conversations "$name.asked-before"
    (cd "$work/elsewhere" && ANSIBLE_STDOUT_CALLBACK=record ansible-playbook -i "$work/inventory" "$work/$playbook" "$@") \
        >"$work/$name.json" 2>"$work/$name.err" || true
    count_conversations "$name.asked-after"
    "$python" - "$work/$name.json" >"$work/$name.hosts" 2>>"$work/$name.err" <<'EOF' || true
import json, sys
report = json.load(open(sys.argv[1]))
for host, s in sorted(report["stats"].items()):
    print(host, s["changed"], s["failures"])
EOF
    [ -s "$work/$name.hosts" ] || echo "no report from ansible-playbook" >"$work/$name.hosts"
}
expect_hosts() { # name, what, expected lines
    local name=$1 what=$2 expected=$3
    if [ "$(cat "$work/$name.hosts")" = "$expected" ]; then pass "$what"; else
        echo "wanted (host changed failures):" >&2
        echo "$expected" >&2
        echo "got:" >&2
        cat "$work/$name.hosts" "$work/$name.err" >&2
        fail "$what"
    fi
}
printer_state() { # store: the printer's identity, switches and settings as get --json reads them
    "$bin/tarnwell-cli" --device "${device[$1]}" get --json 2>/dev/null
}
holds_profile() { # store: whether the printer holds the chain's profile, as tarnwell-cli diff finds
    "$bin/tarnwell-cli" diff "${device[$1]}" "$work/chain-profile.json" >/dev/null 2>&1 && echo holds || echo differs
}
# Runs FUNCTION for every store at once (each printer takes a few seconds), its output in
# $work/PREFIX.STORE.
each_store() { # prefix, function
    local prefix=$1 fn=$2 pids=() store
    for store in "${stores[@]}"; do
        "$fn" "$store" >"$work/$prefix.$store" &
        pids+=($!)
    done
    wait "${pids[@]}" || true
}
# Whether every store's output of two each_store runs is the same, and not empty.
same_for_each() { # prefix, prefix
    local store same=0
    for store in "${stores[@]}"; do
        if [ ! -s "$work/$1.$store" ] || ! cmp -s "$work/$1.$store" "$work/$2.$store"; then
            echo "$store: $(cat "$work/$1.$store") | $(cat "$work/$2.$store")" >&2
            same=1
        fi
    done
    return $same
}
# A report of the test's Python checks: "fine", or what is wrong, one a line.
verdict() { # file
    [ "$(cat "$work/$1")" = fine ] || { cat "$work/$1" >&2; return 1; }
}
all_stores_say() { # prefix, word
    local store
    for store in "${stores[@]}"; do [ "$(cat "$work/$1.$store")" = "$2" ] || { echo "$store: not $2" >&2; return 1; }; done
}

# Which tarnwell-cli commands printer_profile ran on each store in a run (its "commands"), as
# "set --dry-run" for instance.
chain_task="The chain's profile"
ran() { # name, store, task (the chain's profile unless given)
    "$python" - "$work/$1.json" "$2" "${3:-$chain_task}" <<'EOF' 2>&1 || true
import json, sys
result = json.load(open(sys.argv[1]))["tasks"][sys.argv[3]][sys.argv[2]]
print(",".join(("get" if "get" in c else "set" + (" --dry-run" if "--dry-run" in c else ""))
               for c in result["commands"]))
EOF
}
expect_ran() { # name, commands, what, task
    local store bad=0
    for store in "${stores[@]}"; do
        [ "$(ran "$1" "$store" "${4:-}")" = "$2" ] || { echo "$store ran: $(ran "$1" "$store" "${4:-}")" >&2; bad=1; }
    done
    expect "$3" test "$bad" = 0
}
# Whether a run had exactly one conversation with every printer that answers.
expect_one_conversation() { # name
    local lines
    lines=$(paste -d ' ' "$work/$1.asked-before" "$work/$1.asked-after" | awk '$4 - $2 != 1 { print $1 ": " $4 - $2 }')
    [ -z "$lines" ] || echo "conversations in the $1 run: $lines" >&2
    expect "the $1 run had one conversation with each printer" test -z "$lines"
}

# The failing stores fail in every run, each with the program's message; the others carry on.
failing="store-foreign 0 1
store-gone 0 1"

# Check mode first, with --diff: every store reports the change, no printer is written.
each_store state-before-check printer_state
play check chain.yml --check --diff
expect_hosts check "--check --diff: every store would change, the missing printers fail alone" \
    "store-cut 1 0
store-east 1 0
$failing
store-north 1 0
store-south 1 0"
each_store state-after-check printer_state
expect "check mode wrote no printer" same_for_each state-before-check state-after-check
each_store held-after-check holds_profile
expect "after check mode no printer holds the profile" all_stores_say held-after-check differs
expect_ran check "set --dry-run" "check mode asked the program alone, with --dry-run"
expect_one_conversation check

# What the check run reported: result "would change" and a diff by setting and pin name, per store.
"$python" - "$work/check.json" "${stores[@]}" >"$work/check.verdict" <<'EOF' || true
import json, sys
report = json.load(open(sys.argv[1]))
task = report["tasks"]["The chain's profile"]
bad = []
for host in sys.argv[2:]:
    r = task[host]
    diff = r.get("diff") or {}
    if isinstance(diff, list):
        diff = diff[0] if diff else {}
    wanted_after = ["Print Speed (printSpeed): 220 mm/s", "Default Code Page (codePage): PC858 (Euro)",
                    "Memory switch 5, [PIN 1] Auto Cutter Function: off (Partial Cutting)",
                    "Memory switch 6, [PIN 3] Internal buzzer with cash drawer pulse: on (Enable)"]
    wanted_before = ["Print Speed (printSpeed): 300 mm/s [Default]",
                     "Memory switch 5, [PIN 1] Auto Cutter Function: on (Full Cutting)"]
    if r.get("result") != "would change":
        bad.append("%s: result %r" % (host, r.get("result")))
    for line in wanted_after:
        if line not in diff.get("after", "").splitlines():
            bad.append("%s: no %r after" % (host, line))
    for line in wanted_before:
        if line not in diff.get("before", "").splitlines():
            bad.append("%s: no %r before" % (host, line))
    if len(r.get("changes", [])) != 5:
        bad.append("%s: %d changes, not 5" % (host, len(r.get("changes", []))))
for host, text in (("store-gone", "Connection refused"), ("store-foreign", "different Model name")):
    r = task[host]
    if not r.get("failed") or text not in r.get("msg", ""):
        bad.append("%s: failed %r with %r" % (host, r.get("failed"), r.get("msg")))
print("\n".join(bad) if bad else "fine")
EOF
expect "check mode reports each change by name, before and after" verdict check.verdict

# The first run writes every printer that is there.
play first chain.yml --diff
expect_hosts first "first run: every store changed, the missing printers and the cut one fail alone" \
    "store-cut 0 1
store-east 1 0
$failing
store-north 1 0
store-south 1 0"
each_store held-after-first holds_profile
expect "after the first run every printer holds the chain's profile" all_stores_say held-after-first holds
expect_ran first "set" "the first run handed each printer's profile to the program alone"
expect_one_conversation first

# The printer cut in its setting mode fails its host with the program's message, never changed.
"$python" - "$work/first.json" >"$work/cut.verdict" <<'EOF' || true
import json, sys
r = json.load(open(sys.argv[1]))["tasks"]["The chain's profile"]["store-cut"]
ok = r.get("failed") and not r.get("changed") and "may still be in its setting mode" in r.get("msg", "")
print("fine" if ok else "store-cut: %r" % (r,))
EOF
expect "a printer cut in its setting mode fails its host, not changed, and says so" verdict cut.verdict
expect "the cut printer is in its setting mode, as its host was told" grep -qx 'setting-mode=on' "$work/store-cut.state"

# The second run finds nothing to do, and writes nothing.
each_store state-before-second printer_state
play second chain.yml
expect_hosts second "second run: no store changed" \
    "store-cut 0 1
store-east 0 0
$failing
store-north 0 0
store-south 0 0"
each_store state-after-second printer_state
expect "the second run wrote no printer" same_for_each state-before-second state-after-second
expect_ran second "set" "the second run asked the program alone, which wrote nothing"
expect_one_conversation second

# printer_info and printer_discover against the same printers.
mkfifo "$work/profile.pipe"
play info info.yml -e "gone_network=127.0.0.1/32:$gone_port" -e "pipe_profile=$work/profile.pipe" \
    -e "missing_profile=$work/no-such-profile.json"
expect_hosts info "printer_info and printer_discover change nothing" "store-north 0 0"
"$python" - "$work/info.json" "${device[store-north]}" "${device[store-south]}" >"$work/info.verdict" <<'EOF' || true
import json, sys
report = json.load(open(sys.argv[1]))
tasks = report["tasks"]
bad = []
info = tasks["Read the printer"]["store-north"]
if info.get("ready") is not True or info.get("status", {}).get("state") != "ok":
    bad.append("printer_info's status: %r" % (info.get("status"),))
if info.get("model") != "QTX-K512" or info.get("settings", {}).get("printSpeed") != "220 mm/s" \
        or info.get("switches", {}).get("5", {}).get("1") != "off" or info.get("printer", {}).get("switches", {}).get("6", [0] * 8)[2] != 1:
    bad.append("printer_info: %r" % (info,))
found = tasks["Search the store's network"]["store-north"]
devices = [p.get("device") for p in found.get("printers", [])]
if devices != [sys.argv[2]] or found.get("tried") != 1:
    bad.append("printer_discover: %r" % (found,))
empty = tasks["Search where no printer is"]["store-north"]
if empty.get("failed") or empty.get("printers") != []:
    bad.append("printer_discover with no printer: %r" % (empty,))
option = tasks["Search a network given as an option"]["store-north"]
if not option.get("failed") or "'--help' is not a network" not in option.get("msg", "") or "Usage:" in option.get("msg", ""):
    bad.append("printer_discover with network --help: %r" % (option,))
pipe = tasks["A profile that is a named pipe"]["store-north"]
if not pipe.get("failed") or "is a pipe, not a file; nothing was read." not in pipe.get("msg", "") or pipe.get("commands"):
    bad.append("printer_profile with a named pipe: %r" % (pipe,))
# Inputs that cannot be used fail the host before tarnwell-cli runs at all.
refused = [("A profile on the control node that is not there",
            "no-such-profile.json: there is no such file on the control node, beside the playbook or in its files/ folder"),
           ("A profile on the till that is not there", "no-such-profile.json: No such file or directory on the managed host"),
           ("A program that is not on the till's PATH",
            "tarnwell-cli-not-installed is not on the managed host's PATH (")]
for task, words in refused:
    r = tasks[task]["store-north"]
    if not r.get("failed") or words not in r.get("msg", "") or r.get("commands") != []:
        bad.append("%s: %r" % (task, r))
if "give its path as the option cli" not in tasks["A program that is not on the till's PATH"]["store-north"].get("msg", ""):
    bad.append("the missing program's message does not name the option cli")
print("\n".join(bad) if bad else "fine")
EOF
expect "printer_info and printer_discover report the printers; printer_profile refuses what it cannot use, running nothing" \
    verdict info.verdict

# A profile kept on the control node only, beside the playbook, reaches every store: each module gets
# its content, never its path, and each printer holds it after one conversation.
play opening plays/opening.yml
expect_hosts opening "the opening profile from the control node: every store changed, the missing printers fail alone" \
    "store-cut 0 1
store-east 1 0
$failing
store-north 1 0
store-south 1 0"
expect_ran opening "set" "the opening profile went to the program alone" "The opening profile from the control node"
expect_one_conversation opening
holds_opening() { # store
    "$bin/tarnwell-cli" diff "${device[$1]}" "$work/plays/files/opening-profile.json" >/dev/null 2>&1 && echo holds ||
        echo differs
}
each_store held-opening holds_opening
expect "every store's printer holds the opening profile" all_stores_say held-opening holds
"$python" - "$work/opening.json" "$work/plays" "${stores[@]}" >"$work/opening.verdict" <<'EOF' || true
import json, sys
report = json.load(open(sys.argv[1]))
plays = sys.argv[2]
text = open(plays + "/files/opening-profile.json").read()
task = report["tasks"]["The opening profile from the control node"]
bad = []
for host in sys.argv[3:]:
    r = task[host]
    args = r.get("invocation", {}).get("module_args", {})
    if args.get("content") != text:
        bad.append("%s: the module got %r, not the file's text" % (host, args.get("content")))
    if plays in json.dumps(args) or args.get("profile") is not None:
        bad.append("%s: the module was given a path on the control node: %r" % (host, args))
    profile = r["commands"][0][r["commands"][0].index("--profile") + 1]
    if profile.startswith(plays):
        bad.append("%s: tarnwell-cli read %s" % (host, profile))
    names = [c.get("name") for c in r.get("changes", [])]
    if names != ["Print Speed (printSpeed)", "Memory switch 5, [PIN 2] Reserved",
                 "Memory switch 6, [PIN 3] Internal buzzer with cash drawer pulse"]:
        bad.append("%s: changes %r" % (host, names))
print("\n".join(bad) if bad else "fine")
EOF
expect "each module got the opening profile's content, no path of the control node" verdict opening.verdict

# The README's play of the stores whose printer is not ready, as it stands there, over stores of its
# own: one with two printers that can print (one's paper near its end), one whose cover is open, and
# one whose printer is gone.
start_sim status-ready
ready_device=socket://127.0.0.1:$sim_port
start_sim status-low --paper-near-end
low_device=socket://127.0.0.1:$sim_port
start_sim status-cover --cover-open
cover_device=socket://127.0.0.1:$sim_port
mkdir -p "$work/status-inventory"
cat >"$work/status-inventory/stores.yml" <<EOF
stores:
  hosts:
    till-leeds-1:
      printers: ["$ready_device", "$low_device"]
    till-york-1:
      printers: ["$cover_device"]
    till-bath-1:
      printers: ["${device[store-gone]}"]
  vars:
    ansible_connection: local
    tarnwell_cli: "$bin/tarnwell-cli"
EOF
awk '/^`not-ready.yml`:$/ { found = 1; next } found && /^```yaml$/ { inside = 1; next } inside && /^```$/ { exit }
     inside { print }' "$collection/README.md" >"$work/not-ready.yml"
expect "the README has the play of the stores whose printer is not ready" test -s "$work/not-ready.yml"
ANSIBLE_STDOUT_CALLBACK=record ansible-playbook -i "$work/status-inventory" "$work/not-ready.yml" \
    >"$work/not-ready.json" 2>"$work/not-ready.err" || true
"$python" - "$work/not-ready.json" "$cover_device" "${device[store-gone]}" "$low_device" >"$work/not-ready.verdict" <<'EOF' || true
import json, sys
report = json.load(open(sys.argv[1]))
cover, gone, low = sys.argv[2:5]
tasks = report["tasks"]
bad = []
listed = [r.get("msg") for r in tasks.get("Every store whose printer is not ready", {}).values()]
port = gone.rsplit(":", 1)[1]
wanted = {"till-york-1": [cover + ": not ready: off line, cover open"],
          "till-bath-1": [gone + ": unknown: not reached: 127.0.0.1:" + port + ": Connection refused"]}
if listed != [wanted]:
    bad.append("listed %r, not %r" % (listed, wanted))
leeds = tasks["The status of each printer of the store"]["till-leeds-1"]["results"]
if [(r["ready"], r["status"]["state"]) for r in leeds] != [(True, "ok"), (True, "warning")]:
    bad.append("till-leeds-1: %r" % ([r.get("summary") for r in leeds],))
if leeds[1]["status"]["reasons"] != ["paper near its end"]:
    bad.append("the paper of %s: %r" % (low, leeds[1]["status"]))
for host, s in report["stats"].items():
    if s["failures"] or s["changed"]:
        bad.append("%s: %r" % (host, s))
print("\n".join(bad) if bad else "fine")
EOF
[ "$(cat "$work/not-ready.verdict")" = fine ] || cat "$work/not-ready.err" >&2
expect "the play lists every store whose printer is not ready, and fails and changes none" verdict not-ready.verdict

# Nothing of the modules' temporary profiles is left behind.
left=$(find "$work/tmp-remote" "$work/tmp-local" -name 'tarnwell-profile-*' 2>/dev/null | wc -l)
expect "no temporary profile left behind ($left found)" test "$left" = 0

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
