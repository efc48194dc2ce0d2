#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) The Tarnwell Manager developers
# MIT License (see LICENSE)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: printer_profile
short_description: Set a KESTRAN QTX-K510 or QTX-K512 receipt printer to a profile
version_added: "3.1.0"
description:
  - Sets one printer to a profile through the managed host's C(tarnwell-cli), in one conversation
    with the printer, as C(tarnwell-cli set --profile FILE --device DEVICE --json) does; the program
    reads the printer, compares it with the profile and writes only what differs. Only what the
    profile names is compared and written; the rest stays as the printer has it.
  - The profile is a file on the control node (I(src), found beside the playbook or in its
    C(files/) folder, as the file-copying modules find theirs), a file on the managed host
    (I(profile)), or given inline as I(settings) and I(switches). The content of I(src) and an
    inline profile go to a temporary file on the managed host, removed again when the module ends.
  - Every input is checked before the printer is asked. The module checks the program (see I(cli))
    and the profile file, which must be there and readable; the program then checks the profile and
    the device before it opens the printer.
  - In check mode the same call has C(--dry-run), so the printer is read and compared but nothing
    is written; the result still says what would change. With C(--diff) the settings and pins that
    differ are shown before and after, by the names the program gives them.
  - A printer that does not answer, or answers as no supported printer, fails the host with
    the message of C(tarnwell-cli); other hosts go on.
  - C(tarnwell-cli) reads the printer back after writing it; the host is C(changed) only when the
    printer holds every pin written. A printer whose link broke while it was written, or that does
    not hold the profile, fails the host with the program's message (which says when the printer
    may still be in its setting mode).
options:
  device:
    description:
      - The printer, as a device URI of C(tarnwell-cli), such as C(socket://192.168.1.50:9100),
        C(usb:K512:/dev/usb/lp0) or C(serial:/dev/ttyS0?baud=9600).
    type: str
    required: true
  src:
    description:
      - A profile file on the control node, in the format C(tarnwell-cli set --profile) reads
        (its JSON Schema is installed as C(/usr/share/tarnwell/profile.schema.json)). A relative
        name is looked for in the C(files/) folder beside the playbook (or of the role), then beside
        the playbook; an absolute path is taken as it is.
      - The collection's action plugin reads it on the control node, before anything runs on the
        managed host, and hands its content to the module; the managed host needs no copy of it.
      - Only a regular file is read; a missing file, a named pipe or a device fails the host at once.
      - Mutually exclusive with I(profile), I(content), I(settings) and I(switches).
    type: str
  profile:
    description:
      - A profile file on the managed host, in the same format.
      - Only a regular file is read; a missing file, a named pipe or a device fails the host at
        once, before the printer is asked.
      - Mutually exclusive with I(src), I(content), I(settings) and I(switches).
    type: path
  content:
    description:
      - The text of a profile, as a profile file holds it (what I(src) gives the module).
      - Mutually exclusive with I(profile), I(settings) and I(switches).
    type: str
  settings:
    description:
      - Printer settings by name (C(codePage), C(printSpeed), C(printDensity), C(emulation),
        C(doubleByteFont), C(singleByteFont)), each the text of a list entry exactly as the
        program shows it, such as C(220 mm/s).
    type: dict
  switches:
    description:
      - Memory switch pins by switch number (1 to 6, 11, 12) and pin number (1 to 8), each
        C(on) or C(off). A bare C(on)/C(off) that YAML reads as true/false is taken as on/off.
      - A pin that a named setting sets may not be named as well; C(tarnwell-cli) refuses such a
        profile.
    type: dict
  cli:
    description:
      - The C(tarnwell-cli) program on the managed host, a name looked up on the PATH or a path.
      - Over SSH the PATH is the one sshd gives the login user, not the one a login profile sets;
        a program outside it, such as C(/opt/tarnwell/bin/tarnwell-cli), is given by its path.
    type: str
    default: tarnwell-cli
author:
  - Tarnwell Manager developers (@tarnwell)
notes:
  - Supports check mode and diff mode.
  - The module writes nothing on the managed host but the temporary file of an inline profile or
    of the content of I(src).
  - Runs one C(tarnwell-cli) conversation per printer, whether or not the printer differs.
seealso:
  - module: tarnwell.printers.printer_info
  - module: tarnwell.printers.printer_discover
"""

EXAMPLES = r"""
- name: The chain's profile, kept in the files/ folder beside the playbook
  tarnwell.printers.printer_profile:
    device: socket://192.168.1.50:9100
    src: chain-profile.json

- name: The chain's print speed and cutter on the till's printer
  tarnwell.printers.printer_profile:
    device: socket://192.168.1.50:9100
    settings:
      printSpeed: 220 mm/s
      codePage: PC858 (Euro)
    switches:
      5:
        1: "off"
  register: result

- name: A profile file kept on the till
  tarnwell.printers.printer_profile:
    device: usb:K512:/dev/usb/lp0
    profile: /etc/tarnwell/chain-profile.json
    cli: /opt/tarnwell/bin/tarnwell-cli
"""

RETURN = r"""
result:
  description: C(changed), C(unchanged) or, in check mode, C(would change).
  returned: success
  type: str
  sample: changed
changes:
  description:
    - The settings and pins that differed, each with its name, C(before) and C(after), as
      C(tarnwell-cli) reports them (pins with their captions); empty when nothing differed.
  returned: success
  type: list
  elements: dict
  sample: [{"name": "Print Speed (printSpeed)", "setting": "printSpeed",
            "before": "300 mm/s [Default]", "after": "220 mm/s"}]
model:
  description: The model the printer answered with.
  returned: success
  type: str
  sample: QTX-K512
firmware:
  description: The firmware version the printer answered with.
  returned: success
  type: str
  sample: V1.02 Rev.A
device:
  description: The printer's device URI, as given.
  returned: always
  type: str
commands:
  description:
    - The command lines of C(tarnwell-cli) the module ran; one, or none when an input was refused
      before anything ran.
  returned: always
  type: list
  elements: list
  sample: [["tarnwell-cli", "set", "--profile", "/etc/tarnwell/chain-profile.json", "--device",
            "socket://192.168.1.50:9100", "--json"]]
"""

import json
import os
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_bytes, to_native
from ansible_collections.tarnwell.printers.plugins.module_utils.tarnwell_cli import (
    INLINE_PROFILE,
    CliError,
    ProfileError,
    apply_profile,
    build_profile,
    diff_text,
    find_cli,
    naming_inline_profile,
    read_profile_file,
)


def given_profile(module):
    """The profile file to hand to tarnwell-cli, checked here: (path, None, None) for a file on the
    managed host, else (None, text, name) for a text to write to a temporary file, with the name
    that the program's messages about that file are to give it."""
    params = module.params
    if params["profile"] is not None:
        read_profile_file(params["profile"])
        return params["profile"], None, None
    if params["content"] is not None:
        if params["src"]:
            return None, params["content"], "%s (from the control node)" % params["src"]
        return None, params["content"], "the profile given as content"
    return None, json.dumps(build_profile(params["settings"], params["switches"]), indent=2, sort_keys=True), \
        INLINE_PROFILE


def main():
    module = AnsibleModule(
        argument_spec=dict(
            device=dict(type="str", required=True),
            src=dict(type="str"),
            profile=dict(type="path"),
            content=dict(type="str"),
            settings=dict(type="dict"),
            switches=dict(type="dict"),
            cli=dict(type="str", default="tarnwell-cli"),
        ),
        mutually_exclusive=[("profile", "content", "settings"), ("profile", "content", "switches"),
                            ("src", "profile"), ("src", "settings"), ("src", "switches")],
        required_one_of=[("src", "profile", "content", "settings", "switches")],
        supports_check_mode=True,
    )
    device = module.params["device"]
    commands = []
    temp_path = None
    name = None

    def fail(message, **extra):
        # The program names the temporary file, which the user never wrote.
        module.fail_json(msg=naming_inline_profile(message, temp_path, name), device=device, commands=commands,
                         **extra)

    # Every input is checked before the printer is asked.
    cli = find_cli(module, module.params["cli"], device=device, commands=commands)
    if module.params["src"] is not None and module.params["content"] is None:
        fail("src names a profile file on the control node, which the collection's action plugin reads; run the "
             "module as tarnwell.printers.printer_profile, or give the profile as profile, content or settings "
             "and switches")
    try:
        profile_path, text, name = given_profile(module)
    except ProfileError as e:
        fail(to_native(e))

    def run(args):
        commands.append(list(args))
        return module.run_command(args)

    try:
        if profile_path is None:
            fd, temp_path = tempfile.mkstemp(prefix="tarnwell-profile-", suffix=".json", dir=module.tmpdir)
            with os.fdopen(fd, "wb") as f:
                f.write(to_bytes(text, errors="surrogate_or_strict"))
            profile_path = temp_path
        entry = apply_profile(run, cli, device, profile_path, dry_run=module.check_mode)
    except CliError as e:
        fail(e.message, rc=e.rc, stderr=naming_inline_profile(e.stderr, temp_path, name))
    finally:
        if temp_path is not None and os.path.exists(temp_path):
            os.unlink(temp_path)

    changed = entry["result"] in ("changed", "would change")
    changes = (entry.get("changes") or []) if changed else []
    result = dict(changed=changed, result=entry["result"], changes=changes, device=device, commands=commands,
                  model=entry.get("model"), firmware=entry.get("firmware"))
    if changed and module._diff:
        texts = diff_text(changes)
        result["diff"] = dict(before_header="%s (printer)" % device, after_header="%s (profile)" % device,
                              before=texts["before"], after=texts["after"])
    module.exit_json(**result)


if __name__ == "__main__":
    main()
