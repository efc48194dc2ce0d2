"""Unit tests of the tarnwell.printers collection's shared code (plugins/module_utils/tarnwell_cli.py):
the command lines, reading what tarnwell-cli prints, and the profiles handed to it.

Usage: /usr/bin/python3 test_tarnwell_cli.py MODULE_UTILS_DIR
"""

import copy
import json
import os
import shutil
import signal
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "ansible", "tarnwell", "printers", "plugins", "module_utils")))

import tarnwell_cli as tc  # noqa: E402


def strip_documentation(code):
    """A module's code without its DOCUMENTATION, EXAMPLES and RETURN texts (which show the
    program's words to the reader), and without comments and doc strings."""
    import ast
    import io
    import tokenize
    tree = ast.parse(code)
    lines = code.splitlines(True)
    drop = set()
    for node in ast.walk(tree):
        texts = []
        if isinstance(node, ast.Assign) and any(isinstance(t, ast.Name) and t.id in ("DOCUMENTATION", "EXAMPLES", "RETURN")
                                                for t in node.targets):
            texts.append(node)
        if isinstance(node, (ast.Module, ast.FunctionDef, ast.ClassDef)) and ast.get_docstring(node) is not None:
            texts.append(node.body[0])
        for t in texts:
            drop.update(range(t.lineno - 1, t.end_lineno))
    kept = "".join(line for i, line in enumerate(lines) if i not in drop)
    out = []
    for tok in tokenize.generate_tokens(io.StringIO(kept).readline):
        if tok.type != tokenize.COMMENT:
            out.append(tok.string)
    return " ".join(out)

# What get --json prints for the simulated printer as it starts.
PRINTER = {
    "identity": {"firmware": "V1.02 Rev.A", "model": "QTX-K512", "language": "ENGLISH"},
    "switches": {"1": [2] * 8, "2": [2] * 8, "3": [2] * 8, "4": [2] * 8, "5": [1] + [2] * 7, "6": [2] * 8,
                 "11": [2] * 8, "12": [2] * 8},
    "settings": {"codePage": {"index": 1, "text": "PC437 (USA: Standard Europe)"},
                 "printSpeed": {"index": 1, "text": "300 mm/s [Default]"},
                 "printDensity": {"index": 3, "text": "Density Level 2"},
                 "emulation": {"index": 1, "text": "Emulation 1 [Default]"},
                 "doubleByteFont": {"index": 6, "text": "[Single Byte Font]"},
                 "singleByteFont": {"index": 1, "text": "Font A (12x24)"}},
}


class FakeRunner:
    """Stands for the module's run_command: records the command lines, gives canned answers."""

    def __init__(self, *answers):
        self.answers = list(answers)
        self.calls = []

    def __call__(self, args):
        self.calls.append(list(args))
        return self.answers.pop(0)


class CommandLines(unittest.TestCase):
    def test_command_lines(self):
        cases = [
            (tc.get_command("tarnwell-cli", "socket://10.0.0.5:9100"),
             ["tarnwell-cli", "--device", "socket://10.0.0.5:9100", "get", "--json"]),
            (tc.set_command("/opt/t/tarnwell-cli", "usb:K512:/dev/usb/lp0", "/tmp/x/p.json"),
             ["/opt/t/tarnwell-cli", "set", "--profile", "/tmp/x/p.json", "--device", "usb:K512:/dev/usb/lp0",
              "--json"]),
            (tc.set_command("tarnwell-cli", "socket://h", "p file.json", dry_run=True),
             ["tarnwell-cli", "set", "--profile", "p file.json", "--device", "socket://h", "--dry-run", "--json"]),
            (tc.status_command("tarnwell-cli", "socket://10.0.0.5:9100"),
             ["tarnwell-cli", "--device", "socket://10.0.0.5:9100", "status", "--json"]),
            (tc.discover_command("tarnwell-cli", "192.168.1.0/24:9100"),
             ["tarnwell-cli", "discover", "--network", "192.168.1.0/24:9100", "--probe", "status", "--json"]),
            (tc.discover_command("tarnwell-cli", "10.0.0.0/20", "identity", force=True),
             ["tarnwell-cli", "discover", "--network", "10.0.0.0/20", "--probe", "identity", "--force", "--json"]),
        ]
        for got, wanted in cases:
            with self.subTest(wanted=wanted):
                self.assertEqual(got, wanted)

    def test_unknown_probe_is_refused(self):
        with self.assertRaises(ValueError):
            tc.discover_command("tarnwell-cli", "10.0.0.0/24", "everything")


class ReadingTheProgram(unittest.TestCase):
    def test_read_printer_runs_get_and_gives_its_object(self):
        run = FakeRunner((0, json.dumps(PRINTER), "Information: Printer is connected.\n"))
        self.assertEqual(tc.read_printer(run, "cli", "socket://a:1"), PRINTER)
        self.assertEqual(run.calls, [["cli", "--device", "socket://a:1", "get", "--json"]])

    def test_failures_carry_the_programs_message_and_exit_status(self):
        refused = ("Error: Error : Failed to connected \nPlease, check IP port configuration\n"
                   "  127.0.0.1:1: Connection refused\nWarning: Can't open port and Printer is disconnected\n")
        cases = [
            # exit status, standard output, standard error, words of the message
            (1, "", refused, "127.0.0.1:1: Connection refused\nWarning: Can't open port"),
            (1, "", "Information: Printer is connected.\nWarning: The connected printer has different Model name.\n",
             "Warning: The connected printer has different Model name."),
            (2, "", "tarnwell-cli: 'x:y' is not a printer device URI\n(try tarnwell-cli --help)\n",
             "'x:y' is not a printer device URI"),
            (1, "", "", "exit status 1 and no message"),
            (0, "", "", "no message"),
            (0, "{\"identity\": ", "", "not JSON"),
            (0, "[1, 2]", "", "not an object"),
            (0, "{\"identity\": {}, \"settings\": {}}", "", "no 'switches' object"),
            (0, json.dumps(dict(PRINTER, switches={"1": [1, 2, 3, 1, 1, 1, 1, 1]})), "", "eight pins of 0, 1 or 2"),
            (0, json.dumps(dict(PRINTER, switches={"1": [1, 2]})), "", "eight pins"),
            (0, json.dumps(dict(PRINTER, settings={"printSpeed": {"index": 1}})), "", "without its entry text"),
        ]
        for rc, out, err, words in cases:
            with self.subTest(rc=rc, out=out[:30], err=err[:30]):
                with self.assertRaises(tc.CliError) as caught:
                    tc.read_printer(FakeRunner((rc, out, err)), "cli", "socket://a:1")
                self.assertIn(words, caught.exception.message)
                self.assertNotIn("Information:", caught.exception.message)
                if rc:
                    self.assertEqual(caught.exception.rc, rc)

    def test_read_status_takes_a_printer_that_is_not_ready_as_an_answer(self):
        ready = {"device": "socket://a:1", "ready": True, "state": "ok", "text": "ready", "reasons": []}
        cover = dict(ready, ready=False, state="not ready", text="not ready: off line, cover open",
                     reasons=["off line", "cover open"])
        for rc, status in ((0, ready), (1, cover)):
            with self.subTest(rc=rc):
                run = FakeRunner((rc, json.dumps(status), ""))
                self.assertEqual(tc.read_status(run, "cli", "socket://a:1"), status)
                self.assertEqual(run.calls, [["cli", "--device", "socket://a:1", "status", "--json"]])
        self.assertEqual(tc.status_summary("socket://a:1", cover), "socket://a:1: not ready: off line, cover open")

    def test_read_status_failures(self):
        ready = {"device": "socket://a:1", "ready": True, "state": "ok", "text": "ready", "reasons": []}
        cases = [
            (2, "", "tarnwell-cli: 'x:y' is not a printer device URI\n(try tarnwell-cli --help)\n",
             "'x:y' is not a printer device URI"),
            (1, "", "Warning: something went wrong\n", "something went wrong"),
            (0, json.dumps({"device": "socket://a:1"}), "", "no ready, text and reasons"),
            (1, json.dumps(ready), "", "ended with 1 for a printer it reports as ready"),
            (0, "{", "", "not JSON"),
        ]
        for rc, out, err, words in cases:
            with self.subTest(rc=rc, out=out[:30], err=err[:30]):
                with self.assertRaises(tc.CliError) as caught:
                    tc.read_status(FakeRunner((rc, out, err)), "cli", "socket://a:1")
                self.assertIn(words, caught.exception.message)

    def set_report(self, result, changes=(), error=None):
        entry = {"device": "socket://a:1", "model": "QTX-K512", "firmware": "V1.02 Rev.A", "result": result,
                 "seconds": 3.2, "changes": list(changes)}
        if error:
            entry["error"] = error
        return json.dumps({"dryRun": result == "would change", "printers": [entry],
                           "succeeded": int(result != "failed"), "failed": int(result == "failed")})

    def test_apply_profile_gives_the_printers_entry(self):
        change = {"name": "Print Speed (printSpeed)", "setting": "printSpeed", "before": "300 mm/s [Default]",
                  "after": "220 mm/s"}
        for result, dry_run in (("changed", False), ("unchanged", False), ("would change", True)):
            with self.subTest(result=result):
                run = FakeRunner((0, self.set_report(result, [change]), ""))
                entry = tc.apply_profile(run, "cli", "socket://a:1", "/t/p.json", dry_run)
                self.assertEqual(entry["result"], result)
                self.assertEqual(entry["changes"], [change])
                self.assertEqual(run.calls[0][-2:] == ["--dry-run", "--json"], dry_run)

    def test_apply_profile_failures(self):
        cases = [
            (1, self.set_report("failed", error="Can't open port and Printer is disconnected (a:1: refused)"), "",
             "Can't open port and Printer is disconnected (a:1: refused)"),
            (2, "", "tarnwell-cli: p.json is not a profile: line 1, column 95: switches.1.3: this pin is set by "
                    "the setting printSpeed as well\n", "line 1, column 95"),
            (0, json.dumps({"printers": []}), "", "did not report one printer"),
            (0, self.set_report("half done"), "", "'half done'"),
            (2, "usage text that is not JSON", "tarnwell-cli: unknown option --dry\n", "unknown option --dry"),
            (0, self.set_report("would change", [{"before": "on", "after": "off"}]), "", "without their names"),
        ]
        for rc, out, err, words in cases:
            with self.subTest(words=words):
                with self.assertRaises(tc.CliError) as caught:
                    tc.apply_profile(FakeRunner((rc, out, err)), "cli", "socket://a:1", "p.json", False)
                self.assertIn(words, caught.exception.message)

    def test_discover_takes_no_printer_as_an_empty_list(self):
        found = {"network": "127.0.0.1/32:9100", "tried": 1, "others": [],
                 "printers": [{"device": "socket://127.0.0.1:9100", "model": "QTX-K512"}]}
        none = {"network": "127.0.0.1/32:1", "tried": 1, "printers": [], "others": []}
        self.assertEqual(tc.discover(FakeRunner((0, json.dumps(found), "")), "cli", "x")["printers"],
                         found["printers"])
        self.assertEqual(tc.discover(FakeRunner((1, json.dumps(none), "Information: no supported printer\n")),
                                     "cli", "x")["printers"], [])

    def test_discover_failures(self):
        cases = [
            (2, "", "tarnwell-cli: a range wider than a /22 needs --force\n", "needs --force"),
            (1, "", "Error: something broke\n", "something broke"),
            (1, json.dumps({"printers": [{"device": "d"}]}), "Error: half a report\n", "half a report"),
            (0, "{\"printers\": 5}", "", "no printer list"),
        ]
        for rc, out, err, words in cases:
            with self.subTest(words=words):
                with self.assertRaises(tc.CliError) as caught:
                    tc.discover(FakeRunner((rc, out, err)), "cli", "10.0.0.0/8")
                self.assertIn(words, caught.exception.message)


class Profiles(unittest.TestCase):
    def test_inline_profile_is_written_as_the_format_has_it(self):
        # YAML gives bare on/off as booleans and switch numbers as integers.
        got = tc.build_profile({"printSpeed": "220 mm/s"}, {5: {1: False, "2": True}, "6": {3: "ON"}})
        self.assertEqual(got, {"settings": {"printSpeed": "220 mm/s"},
                               "switches": {"5": {"1": "off", "2": "on"}, "6": {"3": "on"}}})
        self.assertEqual(tc.build_profile(None, {"11": {"8": "off"}}), {"switches": {"11": {"8": "off"}}})

    def test_inline_profiles_that_cannot_be_written(self):
        cases = [
            ({"printSpeed": 220}, None, "text of a list entry"),
            (None, {"5": {"1": "maybe"}}, "on or off"),
            (None, {"5": {"1": 1}}, "on or off"),
            (None, {"five": {"1": "on"}}, "not a number"),
            (None, {"5": {"-1": "on"}}, "not a number"),
            (None, {"5": ["on"]}, "mapping of pin number"),
            (["printSpeed"], None, "mapping of setting name"),
        ]
        for settings, switches, words in cases:
            with self.subTest(settings=settings, switches=switches):
                with self.assertRaises(tc.ProfileError) as caught:
                    tc.build_profile(settings, switches)
                self.assertIn(words, str(caught.exception))


class ProfileFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_only_a_regular_file_is_read_and_nothing_waits(self):
        path = os.path.join(self.dir, "p.json")
        with open(path, "w") as f:
            f.write('{"switches": {}}')
        self.assertEqual(tc.read_profile_file(path), b'{"switches": {}}')
        pipe = os.path.join(self.dir, "pipe")
        os.mkfifo(pipe)
        os.symlink(pipe, os.path.join(self.dir, "link.json"))
        cases = [(pipe, "a pipe"), (os.path.join(self.dir, "link.json"), "a pipe"), (self.dir, "a folder")]
        # A read that waited for a writer would end the test here instead of hanging it.
        signal.signal(signal.SIGALRM, lambda *_: self.fail("a read waited"))
        signal.alarm(10)
        try:
            for named, kind in cases:
                with self.subTest(named=named):
                    with self.assertRaises(tc.ProfileError) as refused:
                        tc.read_profile_file(named)
                    self.assertEqual(str(refused.exception), "%s is %s, not a file; nothing was read." % (named, kind))
        finally:
            signal.alarm(0)

    def test_a_file_that_is_not_there_or_cannot_be_read_is_refused_by_name_and_place(self):
        missing = os.path.join(self.dir, "missing.json")
        with self.assertRaises(tc.ProfileError) as refused:
            tc.read_profile_file(missing)
        self.assertEqual(str(refused.exception), "%s: No such file or directory on the managed host; nothing was run."
                         % missing)
        with self.assertRaises(tc.ProfileError) as refused:
            tc.read_profile_file(missing, "the control node")
        self.assertIn("on the control node", str(refused.exception))
        big = os.path.join(self.dir, "big.json")
        with open(big, "wb") as f:
            f.truncate(tc.PROFILE_FILE_LIMIT + 1)
        with self.assertRaises(tc.ProfileError) as refused:
            tc.read_profile_file(big)
        self.assertIn("far more than a profile holds", str(refused.exception))
        if os.geteuid() != 0:  # root reads every file
            closed = os.path.join(self.dir, "closed.json")
            with open(closed, "w") as f:
                f.write("{}")
            os.chmod(closed, 0)
            with self.assertRaises(tc.ProfileError) as refused:
                tc.read_profile_file(closed)
            self.assertIn("cannot be read on the managed host: Permission denied", str(refused.exception))

    def test_the_inline_profiles_file_is_named_as_the_user_gave_it(self):
        temp = "/tmp/ansible-tmp-1/tarnwell-profile-x1y2.json"
        self.assertEqual(tc.naming_inline_profile("tarnwell-cli: %s is not a profile: bad pin" % temp, temp),
                         "tarnwell-cli: the inline profile (settings and switches) is not a profile: bad pin")
        self.assertEqual(tc.naming_inline_profile("no file named", temp), "no file named")
        self.assertEqual(tc.naming_inline_profile("the program's words", None), "the program's words")
        self.assertEqual(tc.naming_inline_profile("tarnwell-cli: %s is not a profile" % temp, temp,
                                                  "chain.json (from the control node)"),
                         "tarnwell-cli: chain.json (from the control node) is not a profile")


class Reporting(unittest.TestCase):
    def test_diff_lines_by_the_names_the_program_gave(self):
        # Changes as set --json reports them.
        changes = [{"name": "Print Speed (printSpeed)", "setting": "printSpeed", "before": "300 mm/s [Default]",
                    "after": "220 mm/s"},
                   {"name": "Memory switch 5, [PIN 1] Auto Cutter Function", "switch": 5, "pin": 1,
                    "before": "on (Full Cutting)", "after": "off (Partial Cutting)"}]
        self.assertEqual(tc.diff_text(changes), {
            "before": "Print Speed (printSpeed): 300 mm/s [Default]\n"
                      "Memory switch 5, [PIN 1] Auto Cutter Function: on (Full Cutting)\n",
            "after": "Print Speed (printSpeed): 220 mm/s\n"
                     "Memory switch 5, [PIN 1] Auto Cutter Function: off (Partial Cutting)\n"})
        self.assertEqual(tc.diff_text([{"name": "x", "before": None, "after": "on"}])["before"], "x: (not read)\n")

    def test_the_collection_spells_no_setting_or_entry_of_its_own(self):
        # Captions and list entries are the program's: the collection takes them from its report.
        collection = os.path.dirname(os.path.dirname(os.path.abspath(tc.__file__)))
        words = ("Default Code Page", "Print Speed", "Print Density", "Double byte Font", "Single Byte Font",
                 "No Change", "No Chnage", "Auto Cutter", "PC437", "mm/s")
        for folder, _, files in os.walk(collection):
            for name in files:
                if not name.endswith(".py"):
                    continue
                path = os.path.join(folder, name)
                with open(path) as f:
                    code = strip_documentation(f.read())
                for word in words:
                    self.assertFalse(word in code, "%s spells %r" % (path, word))

    def test_readable_state(self):
        state = tc.readable_state(PRINTER)
        self.assertEqual(state["settings"]["printDensity"], "Density Level 2")
        self.assertEqual(state["switches"]["5"], {"1": "on", "2": "off", "3": "off", "4": "off", "5": "off",
                                                  "6": "off", "7": "off", "8": "off"})
        self.assertEqual(sorted(state["switches"], key=int), ["1", "2", "3", "4", "5", "6", "11", "12"])


class FindingTheProgram(unittest.TestCase):
    class Module:
        def __init__(self):
            self.failed = None

        def fail_json(self, **kw):
            self.failed = kw
            raise SystemExit(1)

        def get_bin_path(self, name, required=False):
            return None if name == "missing-cli" else "/found/" + name

    def test_a_name_is_looked_up_and_a_path_is_checked(self):
        module = self.Module()
        self.assertEqual(tc.find_cli(module, "tarnwell-cli"), "/found/tarnwell-cli")
        self.assertEqual(tc.find_cli(module, sys.executable), sys.executable)
        with self.assertRaises(SystemExit):
            tc.find_cli(module, os.path.join(os.path.dirname(os.path.abspath(__file__)), "no-such-program"))
        self.assertIn("not a program that can be run", module.failed["msg"])
        self.assertIn("the option cli", module.failed["msg"])

    def test_a_program_not_on_the_path_fails_naming_the_option(self):
        module = self.Module()
        with self.assertRaises(SystemExit):
            tc.find_cli(module, "missing-cli", commands=[])
        self.assertIn("missing-cli is not on the managed host's PATH (%s); give its path as the option cli"
                      % os.environ.get("PATH", ""), module.failed["msg"])
        self.assertEqual(module.failed["commands"], [])


if __name__ == "__main__":
    unittest.main(verbosity=1)
