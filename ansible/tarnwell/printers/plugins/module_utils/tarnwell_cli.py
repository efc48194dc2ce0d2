# -*- coding: utf-8 -*-
# Copyright (c) The Tarnwell Manager developers
# MIT License (see LICENSE)
"""What the tarnwell.printers modules share: the command lines they give tarnwell-cli, reading
what it prints with --json, and the profiles they hand it. What a profile would change on a printer
is the program's to say (set --json reports it, by name): nothing here knows a setting's caption or
its list entries.

Nothing here talks to Ansible or runs a program itself: a module passes its own runner (a callable
taking the argument list and giving back exit status, standard output and standard error), so
that all of it can be tried without a printer or a managed host.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import stat

# The pin values of get --json.
PIN_TEXT = {0: "no change", 1: "on", 2: "off"}

PROBES = ("status", "identity")


class CliError(Exception):
    """tarnwell-cli failed, or printed something that is not what --json promises.

    message is the program's own message when it gave one; rc its exit status (None when the
    program did not end with an error but its output could not be read)."""

    def __init__(self, message, rc=None, stdout="", stderr=""):
        super(CliError, self).__init__(message)
        self.message = message
        self.rc = rc
        self.stdout = stdout
        self.stderr = stderr


class ProfileError(ValueError):
    """The inline profile given to the module cannot be written as a profile."""


# ---------------------------------------------------------------------------------------------
# Command lines


def get_command(cli, device):
    return [cli, "--device", device, "get", "--json"]


def set_command(cli, device, profile_path, dry_run=False):
    args = [cli, "set", "--profile", profile_path, "--device", device]
    if dry_run:
        args.append("--dry-run")
    args.append("--json")
    return args


def status_command(cli, device):
    return [cli, "--device", device, "status", "--json"]


def discover_command(cli, network, probe="status", force=False):
    if probe not in PROBES:
        raise ValueError("probe is %s, not %r" % (" or ".join(PROBES), probe))
    args = [cli, "discover", "--network", network, "--probe", probe]
    if force:
        args.append("--force")
    args.append("--json")
    return args


# ---------------------------------------------------------------------------------------------
# What the program says


def program_message(stderr, stdout="", rc=None):
    """The program's message for a failure: its standard error without the "Information:" lines
    that report progress, lines kept as it wrote them."""
    lines = [line.rstrip() for line in (stderr or "").splitlines()]
    lines = [line for line in lines if line and not line.startswith("Information:")]
    if lines:
        return "\n".join(lines)
    if (stdout or "").strip():
        return stdout.strip()
    if rc is not None:
        return "tarnwell-cli ended with exit status %d and no message" % rc
    return "tarnwell-cli gave no message"


def read_json(stdout, stderr="", rc=0):
    """The one JSON object that --json prints. A program that failed before printing it is
    reported with its own message; output that is not one JSON object otherwise."""
    text = (stdout or "").strip()
    if not text:
        raise CliError(program_message(stderr, rc=rc), rc=rc, stdout=stdout, stderr=stderr)
    try:
        data = json.loads(text)
    except ValueError as e:
        if rc:
            raise CliError(program_message(stderr, stdout, rc), rc=rc, stdout=stdout, stderr=stderr)
        raise CliError("tarnwell-cli printed something that is not JSON: %s" % e, rc=rc, stdout=stdout,
                       stderr=stderr)
    if not isinstance(data, dict):
        raise CliError("tarnwell-cli printed JSON that is not an object", rc=rc, stdout=stdout, stderr=stderr)
    return data


def check_printer_state(data):
    """get --json's object, checked for the parts the modules use."""
    for key in ("identity", "switches", "settings"):
        if not isinstance(data.get(key), dict):
            raise CliError("tarnwell-cli get --json gave no %r object" % key)
    for switch, pins in data["switches"].items():
        if not isinstance(pins, list) or len(pins) != 8 or any(p not in PIN_TEXT for p in pins):
            raise CliError("tarnwell-cli get --json gave switch %s as %r, not eight pins of 0, 1 or 2"
                           % (switch, pins))
    for name, entry in data["settings"].items():
        if not isinstance(entry, dict) or not isinstance(entry.get("text"), str):
            raise CliError("tarnwell-cli get --json gave setting %s without its entry text" % name)
    return data


def read_printer(run, cli, device):
    """Reads one printer with get --json. run(args) -> (rc, stdout, stderr)."""
    rc, out, err = run(get_command(cli, device))
    if rc != 0:
        raise CliError(program_message(err, out, rc), rc=rc, stdout=out, stderr=err)
    return check_printer_state(read_json(out, err, rc))


def read_status(run, cli, device):
    """Reads one printer's live status with status --json, which sends the printer nothing that
    prints or changes it. A printer that is not ready, or does not answer, is an answer (the program
    ends with 1 and still prints its object), not a failure."""
    rc, out, err = run(status_command(cli, device))
    if rc not in (0, 1):
        raise CliError(program_message(err, out, rc), rc=rc, stdout=out, stderr=err)
    data = read_json(out, err, rc)
    if not isinstance(data.get("ready"), bool) or not isinstance(data.get("reasons"), list) \
            or not isinstance(data.get("text"), str):
        raise CliError("tarnwell-cli status --json gave no ready, text and reasons", rc=rc, stdout=out, stderr=err)
    if data["ready"] != (rc == 0):
        raise CliError("tarnwell-cli status ended with %d for a printer it reports as %s"
                       % (rc, "ready" if data["ready"] else "not ready"), rc=rc, stdout=out, stderr=err)
    return data


def status_summary(device, status):
    """One line for a person: "socket://10.0.0.5:9100: not ready: off line, cover open"."""
    return "%s: %s" % (device, status.get("text"))


def apply_profile(run, cli, device, profile_path, dry_run):
    """Applies (or with dry_run only compares) a profile file with set --profile --json: one
    conversation, in which the program reads the printer, compares it with the profile and writes
    only what differs. Gives back the printer's entry of the report: result, changes (each with its
    name, before and after), model, firmware."""
    rc, out, err = run(set_command(cli, device, profile_path, dry_run))
    data = read_json(out, err, rc)
    printers = data.get("printers")
    if not isinstance(printers, list) or len(printers) != 1 or not isinstance(printers[0], dict):
        if rc:
            raise CliError(program_message(err, out, rc), rc=rc, stdout=out, stderr=err)
        raise CliError("tarnwell-cli set --json did not report one printer", rc=rc, stdout=out, stderr=err)
    entry = printers[0]
    result = entry.get("result")
    if result == "failed" or rc != 0:
        message = entry.get("error") or program_message(err, out, rc)
        raise CliError(message, rc=rc, stdout=out, stderr=err)
    # A printer is changed only when its read-back showed that it holds what was written.
    if result == "changed" and entry.get("verified") is False:
        raise CliError("tarnwell-cli wrote the printer but did not read it back; it is not known to hold the "
                       "profile", rc=rc, stdout=out, stderr=err)
    if result not in ("changed", "unchanged", "would change"):
        raise CliError("tarnwell-cli set --json reported the result %r" % (result,), rc=rc, stdout=out,
                       stderr=err)
    changes = entry.get("changes", [])
    if not isinstance(changes, list) or not all(isinstance(c, dict) and isinstance(c.get("name"), str)
                                                for c in changes):
        raise CliError("tarnwell-cli set --json reported changes without their names", rc=rc, stdout=out,
                       stderr=err)
    return entry


def discover(run, cli, network, probe="status", force=False):
    """Searches a network. No printer found is an answer (an empty list), not a failure: the
    program then ends with 1 but still prints its report."""
    rc, out, err = run(discover_command(cli, network, probe, force))
    if rc not in (0, 1):
        raise CliError(program_message(err, out, rc), rc=rc, stdout=out, stderr=err)
    try:
        data = read_json(out, err, rc)
    except CliError:
        raise CliError(program_message(err, out, rc), rc=rc, stdout=out, stderr=err)
    if not isinstance(data.get("printers"), list):
        raise CliError(program_message(err, out, rc) if rc else "tarnwell-cli discover --json gave no printer list",
                       rc=rc, stdout=out, stderr=err)
    if rc == 1 and data["printers"]:
        raise CliError(program_message(err, out, rc), rc=rc, stdout=out, stderr=err)
    return data


# ---------------------------------------------------------------------------------------------
# Profiles


def pin_text(value):
    """A pin's value as a profile writes it. YAML reads a bare on/off/yes/no as true or false, so
    those are taken for on and off too."""
    if value is True:
        return "on"
    if value is False:
        return "off"
    if isinstance(value, str) and value.strip().lower() in ("on", "off"):
        return value.strip().lower()
    raise ProfileError("a pin is on or off, not %r" % (value,))


def number_key(value, what):
    if isinstance(value, bool):
        raise ProfileError("%s %r is not a number" % (what, value))
    text = str(value).strip()
    if not text.isdigit():
        raise ProfileError("%s %r is not a number" % (what, value))
    return str(int(text))


def build_profile(settings=None, switches=None):
    """The profile for inline settings (name -> entry text) and switches (switch -> pin ->
    on/off), keys as the profile format writes them. Which names, switches and pins exist is left
    to tarnwell-cli, which refuses a profile it does not take with its own message."""
    profile = {}
    if settings:
        if not isinstance(settings, dict):
            raise ProfileError("settings is a mapping of setting name to entry text")
        out = {}
        for name, entry in settings.items():
            if not isinstance(entry, str):
                raise ProfileError("the setting %s is the text of a list entry, not %r" % (name, entry))
            out[str(name)] = entry
        profile["settings"] = out
    if switches:
        if not isinstance(switches, dict):
            raise ProfileError("switches is a mapping of switch number to pins")
        out = {}
        for switch, pins in switches.items():
            key = number_key(switch, "switch")
            if not isinstance(pins, dict):
                raise ProfileError("switch %s is a mapping of pin number to on or off" % key)
            target = out.setdefault(key, {})
            for pin, value in pins.items():
                target[number_key(pin, "pin")] = pin_text(value)
        profile["switches"] = out
    return profile


def file_kind(mode):
    """What kind of file a stat mode stands for, as tarnwell-cli says it."""
    for test, text in ((stat.S_ISDIR, "a folder"), (stat.S_ISCHR, "a character device"),
                       (stat.S_ISBLK, "a block device"), (stat.S_ISFIFO, "a pipe"), (stat.S_ISSOCK, "a socket")):
        if test(mode):
            return text
    return "an unknown kind of file"


# Far more than any profile holds: a file past it is no profile, and is not read into memory.
PROFILE_FILE_LIMIT = 16 * 1024 * 1024


def read_profile_file(path, where="the managed host"):
    """The bytes of a profile file, read here (on `where`, which the messages name) before any printer
    is asked, so that a file that is not there or cannot be read fails at once. Only a regular file is
    read: a named pipe would wait for a writer for ever and a device may never end. Whether the bytes
    are a profile is the program's to say."""
    try:
        mode = os.stat(path).st_mode
    except OSError as e:
        raise ProfileError("%s: %s on %s; nothing was run." % (path, os.strerror(e.errno), where))
    if not stat.S_ISREG(mode):
        raise ProfileError("%s is %s, not a file; nothing was read." % (path, file_kind(mode)))
    try:
        fd = os.open(path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0) | getattr(os, "O_NOCTTY", 0))
    except OSError as e:
        raise ProfileError("%s cannot be read on %s: %s; nothing was run." % (path, where, os.strerror(e.errno)))
    with os.fdopen(fd, "rb") as f:
        mode = os.fstat(f.fileno()).st_mode
        if not stat.S_ISREG(mode):  # changed since it was looked at
            raise ProfileError("%s is %s, not a file; nothing was read." % (path, file_kind(mode)))
        try:
            data = f.read(PROFILE_FILE_LIMIT + 1)
        except (IOError, OSError) as e:
            raise ProfileError("%s cannot be read on %s: %s; nothing was run." % (path, where, os.strerror(e.errno)))
    if len(data) > PROFILE_FILE_LIMIT:
        raise ProfileError("%s is larger than %d MiB, far more than a profile holds; nothing was run."
                           % (path, PROFILE_FILE_LIMIT // (1024 * 1024)))
    return data


INLINE_PROFILE = "the inline profile (settings and switches)"


def naming_inline_profile(text, temp_path, name=INLINE_PROFILE):
    """A message of the program about the temporary file that holds a profile the module was given
    (inline, or the content of a file on the control node), naming it as the user gave it."""
    if not text or not temp_path:
        return text
    return text.replace(temp_path, name)


def diff_text(changes):
    """Before and after texts for Ansible's --diff: one line per changed setting or pin, by the name
    the program gave it."""
    def line(change, key):
        value = change.get(key)
        return "%s: %s\n" % (change["name"], "(not read)" if value is None else value)

    return {
        "before": "".join(line(c, "before") for c in changes),
        "after": "".join(line(c, "after") for c in changes),
    }


def find_cli(module, cli, **extra):
    """The path of tarnwell-cli on the managed host: cli as given when it names a file, otherwise
    looked up on the PATH. Fails the module with a message naming the option when there is none:
    over SSH the PATH is the one sshd gives, not the one a login profile would have set. `extra`
    goes with that failure."""
    if "/" in cli or "\\" in cli:
        if not (os.path.isfile(cli) and os.access(cli, os.X_OK)):
            module.fail_json(msg="%s (the option cli) is not a program that can be run on the managed host" % cli,
                             **extra)
        return cli
    found = module.get_bin_path(cli)
    if not found:
        module.fail_json(msg="%s is not on the managed host's PATH (%s); give its path as the option cli, such as "
                             "cli: /opt/tarnwell/bin/%s. Over SSH the PATH is the one sshd gives, not the one a "
                             "login profile sets." % (cli, os.environ.get("PATH", ""), cli), **extra)
    return found


def readable_state(printer):
    """get --json's object as a playbook reads it best: pins as on/off by switch and pin number,
    settings as their entry text."""
    switches = {}
    for switch, pins in printer.get("switches", {}).items():
        switches[switch] = dict((str(i + 1), PIN_TEXT.get(v, v)) for i, v in enumerate(pins))
    settings = dict((name, entry.get("text")) for name, entry in printer.get("settings", {}).items())
    return {"settings": settings, "switches": switches}
