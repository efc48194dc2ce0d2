"""The tarnwell.printers modules run in this process with a stand-in for tarnwell-cli: what they run,
what they write, and what they report, for the cases the simulated printers cannot show.

Usage: /usr/bin/python3 test_modules.py COLLECTIONS_PATH WORK_DIR
(COLLECTIONS_PATH holds ansible_collections/tarnwell/printers, as ansible-galaxy installed it.)
"""

import json
import os
import shutil
import sys
import tempfile
import unittest

COLLECTIONS = os.path.abspath(sys.argv.pop(1))
WORK = os.path.abspath(sys.argv.pop(1))
sys.path.insert(0, COLLECTIONS)

from ansible.module_utils import basic  # noqa: E402
from ansible.module_utils.common.text.converters import to_bytes  # noqa: E402
from ansible_collections.tarnwell.printers.plugins.modules import (  # noqa: E402
    printer_discover,
    printer_info,
    printer_profile,
)

PRINTER = {
    "identity": {"firmware": "V1.02 Rev.A", "model": "QTX-K512", "language": "ENGLISH"},
    "switches": dict((s, [2] * 8) for s in ("1", "2", "3", "4", "5", "6", "11", "12")),
    "settings": {"codePage": {"index": 1, "text": "PC437 (USA: Standard Europe)"},
                 "printSpeed": {"index": 1, "text": "300 mm/s [Default]"}},
}


# What status --json prints for a printer that is ready, and for one with its cover open.
READY = {"device": "socket://h", "model": "QTX-K512", "ready": True, "state": "ok", "text": "ready", "reasons": [],
         "online": True, "cover": "closed", "paper": "adequate"}
COVER_OPEN = dict(READY, model="", ready=False, state="not ready", text="not ready: off line, cover open",
                  reasons=["off line", "cover open"], online=False, cover="open")


class Ended(Exception):
    def __init__(self, failed, result):
        super(Ended, self).__init__(result.get("msg"))
        self.failed = failed
        self.result = result


class Cli:
    """Stands for tarnwell-cli: answers get and set from a table, and notes each command line
    with the profile file it named as it was when the program ran. set answers as the program
    does: unchanged with no changes, otherwise with the changes it found, by name."""

    def __init__(self, get=(0, json.dumps(PRINTER), ""), set_result="changed", set_answer=None,
                 status=(0, json.dumps(READY), "")):
        self.get = get
        self.status = status
        self.set_result = set_result
        self.set_answer = set_answer
        self.calls = []
        self.profiles = []

    def __call__(self, module, args, **kwargs):
        self.calls.append(list(args))
        if "get" in args:
            return self.get
        if "status" in args:
            return self.status
        if "set" in args:
            path = args[args.index("--profile") + 1]
            with open(path) as f:
                self.profiles.append((path, f.read()))
            if self.set_answer is not None:
                return self.set_answer
            report = {"printers": [{"device": args[args.index("--device") + 1], "model": "QTX-K512",
                                    "firmware": "V1.02 Rev.A", "result": self.set_result,
                                    "changes": [] if self.set_result == "unchanged" else [
                                        {"name": "Print Speed (printSpeed)", "setting": "printSpeed",
                                         "before": "300 mm/s [Default]", "after": "220 mm/s"}]}]}
            return 0, json.dumps(report), ""
        return 2, "", "tarnwell-cli: unexpected command\n"


class ModuleCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(dir=WORK)
        self.saved = (basic.AnsibleModule.exit_json, basic.AnsibleModule.fail_json, basic.AnsibleModule.run_command)

        def exit_json(module, **kw):
            raise Ended(False, kw)

        def fail_json(module, **kw):
            raise Ended(True, kw)

        basic.AnsibleModule.exit_json = exit_json
        basic.AnsibleModule.fail_json = fail_json

    def tearDown(self):
        basic.AnsibleModule.exit_json, basic.AnsibleModule.fail_json, basic.AnsibleModule.run_command = self.saved
        shutil.rmtree(self.tmp)

    def run_module(self, module, cli, args, check_mode=False, diff=False):
        basic.AnsibleModule.run_command = lambda m, a, **kw: cli(m, a, **kw)
        args = dict(dict(cli=sys.executable), **args)
        args.update(_ansible_check_mode=check_mode, _ansible_diff=diff,
                    _ansible_tmpdir=self.tmp, _ansible_remote_tmp=self.tmp, _ansible_keep_remote_files=False)
        basic._ANSIBLE_ARGS = to_bytes(json.dumps({"ANSIBLE_MODULE_ARGS": args}))
        with self.assertRaises(Ended) as ended:
            module.main()
        return ended.exception

    def assert_nothing_left(self):
        self.assertEqual(os.listdir(self.tmp), [])


class PrinterProfile(ModuleCase):
    INLINE = {"device": "socket://10.0.0.5:9100", "settings": {"printSpeed": "220 mm/s"}, "switches": {"5": {"1": True}}}

    def test_an_inline_profile_goes_to_a_temporary_file_that_is_removed(self):
        for check_mode, result in ((False, "changed"), (True, "would change")):
            with self.subTest(check_mode=check_mode):
                cli = Cli(set_result=result)
                end = self.run_module(printer_profile, cli, self.INLINE, check_mode=check_mode, diff=True)
                self.assertFalse(end.failed, end.result)
                self.assertTrue(end.result["changed"])
                self.assertEqual(end.result["result"], result)
                self.assertEqual(len(cli.profiles), 1)
                path, text = cli.profiles[0]
                self.assertEqual(os.path.dirname(path), self.tmp)
                self.assertEqual(json.loads(text), {"settings": {"printSpeed": "220 mm/s"},
                                                    "switches": {"5": {"1": "on"}}})
                self.assertEqual(cli.calls, [[sys.executable, "set", "--profile", path, "--device",
                                              "socket://10.0.0.5:9100"] + (["--dry-run"] if check_mode else [])
                                 + ["--json"]])
                self.assertEqual(end.result["commands"], cli.calls)
                self.assertEqual(end.result["diff"]["before"], "Print Speed (printSpeed): 300 mm/s [Default]\n")
                self.assertEqual(end.result["diff"]["after"], "Print Speed (printSpeed): 220 mm/s\n")
                self.assert_nothing_left()

    def test_a_printer_that_holds_the_profile_is_compared_by_the_program_alone(self):
        for check_mode in (False, True):
            with self.subTest(check_mode=check_mode):
                cli = Cli(set_result="unchanged")
                end = self.run_module(printer_profile, cli, {"device": "socket://h",
                                                             "settings": {"printSpeed": "300 mm/s [Default]"},
                                                             "switches": {"5": {"1": "off"}}},
                                      check_mode=check_mode, diff=True)
                self.assertFalse(end.failed)
                self.assertFalse(end.result["changed"])
                self.assertNotIn("diff", end.result)
                # No get: the program reads and compares in the one set conversation.
                self.assertEqual([c[1] for c in cli.calls], ["set"])
                self.assertEqual("--dry-run" in cli.calls[0], check_mode)
                self.assert_nothing_left()

    def test_the_program_saying_unchanged_is_no_change(self):
        end = self.run_module(printer_profile, Cli(set_result="unchanged"), self.INLINE, diff=True)
        self.assertFalse(end.result["changed"])
        self.assertEqual(end.result["changes"], [])
        self.assertNotIn("diff", end.result)

    def test_a_profile_file_is_handed_over_as_it_is(self):
        path = os.path.join(self.tmp, "chain.json")
        with open(path, "w") as f:
            f.write('{"switches": {"6": {"3": "on"}}}')
        cli = Cli()
        end = self.run_module(printer_profile, cli, {"device": "socket://h", "profile": path})
        self.assertTrue(end.result["changed"])
        self.assertEqual(cli.profiles, [(path, '{"switches": {"6": {"3": "on"}}}')])
        self.assertEqual(os.listdir(self.tmp), ["chain.json"])

    def test_a_profile_file_python_cannot_read_is_left_to_the_program(self):
        path = os.path.join(self.tmp, "broken.json")
        with open(path, "w") as f:
            f.write('{"settings": ')
        message = "tarnwell-cli: broken.json is not a profile: line 1, column 14: unexpected end of input"
        cli = Cli(set_answer=(2, "", message + "\n"))
        end = self.run_module(printer_profile, cli, {"device": "socket://h", "profile": path}, check_mode=True)
        self.assertTrue(end.failed)
        self.assertEqual(end.result["msg"], message)
        self.assertEqual(end.result["rc"], 2)

    def test_a_profile_that_is_a_pipe_fails_at_once_and_no_printer_is_read(self):
        pipe = os.path.join(self.tmp, "pipe.json")
        os.mkfifo(pipe)
        cli = Cli()
        end = self.run_module(printer_profile, cli, {"device": "socket://h", "profile": pipe})
        self.assertTrue(end.failed)
        self.assertEqual(end.result["msg"], "%s is a pipe, not a file; nothing was read." % pipe)
        self.assertEqual(cli.calls, [])

    def test_an_inline_profile_the_program_refuses_is_named_as_the_user_gave_it(self):
        def refusing(module, args, **kw):
            path = args[args.index("--profile") + 1]
            return 2, "", "tarnwell-cli: %s is not a profile: \"225 mm/s\" is not an entry of printSpeed\n" % path

        end = self.run_module(printer_profile, refusing, {"device": "socket://h", "settings": {"printSpeed": "225 mm/s"}})
        self.assertTrue(end.failed)
        self.assertEqual(end.result["msg"], "tarnwell-cli: the inline profile (settings and switches) is not a profile: "
                                            "\"225 mm/s\" is not an entry of printSpeed")
        self.assertNotIn(self.tmp, end.result["stderr"])
        self.assert_nothing_left()

    def test_failures(self):
        refused = "Error: Error : Failed to connected \r\n  127.0.0.1:1: Connection refused\n"
        cases = [
            ("the program fails before its report", Cli(set_answer=(1, "", refused)), self.INLINE,
             "Error: Error : Failed to connected\n  127.0.0.1:1: Connection refused", 1),
            ("set prints no JSON", Cli(set_answer=(0, "{\"printers\"", "")), self.INLINE, "not JSON", 1),
            ("set fails for the printer", Cli(set_answer=(1, json.dumps({"printers": [
                {"device": "socket://h", "result": "failed", "changes": [],
                 "error": "Can't open port and Printer is disconnected"}]}), "")),
             self.INLINE, "Can't open port and Printer is disconnected", 1),
            ("an inline pin that is not on or off", Cli(), {"device": "socket://h", "switches": {"5": {"1": "maybe"}}},
             "a pin is on or off", 0),
            ("written but not read back", Cli(set_answer=(0, json.dumps({"printers": [
                {"device": "socket://h", "result": "changed", "verified": False, "changes": []}]}), "")),
             self.INLINE, "did not read it back", 1),
        ]
        for what, cli, args, message, calls in cases:
            with self.subTest(what):
                end = self.run_module(printer_profile, cli, args)
                self.assertTrue(end.failed)
                self.assertIn(message, end.result["msg"])
                self.assertEqual(len(cli.calls), calls)
                self.assertEqual(len(end.result["commands"]), calls)
                self.assert_nothing_left()

    def test_the_content_of_a_file_on_the_control_node_goes_over_as_it_is(self):
        # As the action plugin hands it over: the text of the file, and src as the user named it.
        text = '{"switches": {"6": {"3": "on"}},\n "settings": {"printSpeed": "220 mm/s"}}\n'
        cli = Cli()
        end = self.run_module(printer_profile, cli, {"device": "socket://h", "src": "chain.json", "content": text})
        self.assertFalse(end.failed, end.result)
        self.assertTrue(end.result["changed"])
        self.assertEqual(len(cli.profiles), 1)
        path, handed = cli.profiles[0]
        self.assertEqual(handed, text)
        self.assertEqual(os.path.dirname(path), self.tmp)
        self.assert_nothing_left()

        # The program's words about that temporary file name the user's file instead.
        def refusing(module, args, **kw):
            return 2, "", "tarnwell-cli: %s is not a profile: line 2, column 1\n" % args[args.index("--profile") + 1]

        for given, named in ((dict(src="chain.json"), "chain.json (from the control node)"),
                             ({}, "the profile given as content")):
            with self.subTest(named=named):
                end = self.run_module(printer_profile, refusing, dict(given, device="socket://h", content="{\n"))
                self.assertTrue(end.failed)
                self.assertEqual(end.result["msg"], "tarnwell-cli: %s is not a profile: line 2, column 1" % named)
                self.assert_nothing_left()

    def test_inputs_that_cannot_be_used_fail_before_the_program_runs(self):
        closed = os.path.join(self.tmp, "closed")
        os.mkdir(closed)
        cases = [
            ("a profile file that is not on the till", {"profile": os.path.join(self.tmp, "missing.json")},
             "missing.json: No such file or directory on the managed host; nothing was run."),
            ("a folder for a profile", {"profile": closed}, "closed is a folder, not a file; nothing was read."),
            ("src without the action plugin", {"src": "chain.json"}, "which the collection's action plugin reads"),
            ("a program that is not on the PATH", {"cli": "tarnwell-cli-nowhere", "settings": {"printSpeed": "220 mm/s"}},
             "tarnwell-cli-nowhere is not on the managed host's PATH ("),
            ("... and the option that gives it", {"cli": "tarnwell-cli-nowhere", "settings": {"a": "b"}},
             "give its path as the option cli"),
            ("a program path that is none", {"cli": os.path.join(self.tmp, "tarnwell-cli"), "settings": {"a": "b"}},
             "(the option cli) is not a program that can be run"),
        ]
        for what, args, message in cases:
            with self.subTest(what):
                cli = Cli()
                end = self.run_module(printer_profile, cli, dict(args, device="socket://h"))
                self.assertTrue(end.failed)
                self.assertIn(message, end.result["msg"])
                self.assertEqual(cli.calls, [])
                self.assertEqual((end.result["commands"], end.result["device"]), ([], "socket://h"))

    def test_profile_and_inline_settings_exclude_each_other(self):
        cli = Cli()
        end = self.run_module(printer_profile, cli, dict(self.INLINE, profile="/nonexistent/p.json"))
        self.assertTrue(end.failed)
        self.assertIn("mutually exclusive", end.result["msg"])
        self.assertEqual(cli.calls, [])


class ReadOnlyModules(ModuleCase):
    def test_printer_info(self):
        cli = Cli()
        end = self.run_module(printer_info, cli, {"device": "socket://h"})
        self.assertFalse(end.failed)
        self.assertFalse(end.result["changed"])
        self.assertEqual((end.result["model"], end.result["settings"]["printSpeed"], end.result["switches"]["12"]["8"]),
                         ("QTX-K512", "300 mm/s [Default]", "off"))
        self.assertEqual(end.result["printer"], PRINTER)
        # The live status first, as a fact of the printer.
        self.assertEqual((end.result["ready"], end.result["summary"], end.result["status"]),
                         (True, "socket://h: ready", READY))
        self.assertEqual([c[3:] for c in cli.calls], [["status", "--json"], ["get", "--json"]])

    def test_printer_info_with_the_status_alone(self):
        cli = Cli(status=(1, json.dumps(COVER_OPEN), ""))
        end = self.run_module(printer_info, cli, {"device": "socket://h", "status_only": True})
        self.assertFalse(end.failed, end.result)
        self.assertEqual((end.result["ready"], end.result["summary"], end.result["status"]["cover"]),
                         (False, "socket://h: not ready: off line, cover open", "open"))
        self.assertNotIn("switches", end.result)
        self.assertEqual([c[3:] for c in cli.calls], [["status", "--json"]])

    def test_printer_info_that_cannot_read_the_switches_fails_with_the_status(self):
        cli = Cli(status=(1, json.dumps(COVER_OPEN), ""),
                  get=(1, "", "Information: This F/W version is not supported!!!\n Please update printer F/W!!\n"))
        end = self.run_module(printer_info, cli, {"device": "socket://h"})
        self.assertTrue(end.failed)
        self.assertEqual(end.result["status"], COVER_OPEN)
        self.assertFalse(end.result["ready"])
        # A program that cannot say the status at all fails the module with its message.
        cli = Cli(status=(2, "", "tarnwell-cli: 'h' is not a printer device URI\n"))
        end = self.run_module(printer_info, cli, {"device": "h", "status_only": True})
        self.assertTrue(end.failed)
        self.assertIn("is not a printer device URI", end.result["msg"])

    def test_printer_discover_passes_its_options(self):
        seen = []

        def cli(module, args, **kw):
            seen.append(list(args))
            return 0, json.dumps({"network": "10.0.0.0/20:9101", "tried": 4094, "printers": [], "others": []}), ""

        end = self.run_module(printer_discover, cli, {"network": "10.0.0.0/20:9101", "probe": "identity", "force": True})
        self.assertFalse(end.failed)
        self.assertEqual(seen, [[sys.executable, "discover", "--network", "10.0.0.0/20:9101", "--probe", "identity",
                                 "--force", "--json"]])
        self.assertEqual((end.result["printers"], end.result["tried"]), ([], 4094))


if __name__ == "__main__":
    unittest.main(verbosity=1)
