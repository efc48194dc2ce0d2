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
  - Reads one printer through the managed host's C(tarnwell-cli) (C(get --json)), compares it
    with a profile, and writes the printer (C(set --profile FILE --json)) only when something
    differs. Only what the profile names is compared and written; the rest stays as the printer
    has it.
  - The profile is either a profile file on the managed host (I(profile)) or given inline as
    I(settings) and I(switches); an inline profile goes to a temporary file on the managed host,
    removed again when the module ends.
  - In check mode the printer is read and compared (C(set --dry-run)) but nothing is written;
    the result still says what would change. With C(--diff) the settings and pins that differ
    are shown before and after, by name.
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
  profile:
    description:
      - A profile file on the managed host, in the format C(tarnwell-cli set --profile) reads
        (its JSON Schema is installed as C(/usr/share/tarnwell/profile.schema.json)).
      - Mutually exclusive with I(settings) and I(switches).
    type: path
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
    type: str
    default: tarnwell-cli
author:
  - Tarnwell Manager developers (@tarnwell)
notes:
  - Supports check mode and diff mode.
  - The module writes nothing on the managed host but the temporary file of an inline profile.
  - A profile that names something the printer already holds is not checked further; the program
    checks a profile when it applies it.
seealso:
  - module: tarnwell.printers.printer_info
  - module: tarnwell.printers.printer_discover
"""

EXAMPLES = r"""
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
    - The settings and pins that differed, each with its name, C(before) and C(after); after a
      write, as C(tarnwell-cli) reports them (pins with their captions).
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
    - The command lines of C(tarnwell-cli) the module ran, in order; C(get) alone when the printer
      already held the profile.
  returned: always
  type: list
  elements: list
  sample: [["tarnwell-cli", "--device", "socket://192.168.1.50:9100", "get", "--json"]]
"""

import json
import os
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_native
from ansible_collections.tarnwell.printers.plugins.module_utils.tarnwell_cli import (
    CliError,
    ProfileError,
    apply_profile,
    build_profile,
    compare,
    diff_text,
    find_cli,
    profile_from_text,
    read_printer,
)


def wanted_profile(module):
    """The profile to compare with, and the file to hand to tarnwell-cli (None: write the inline
    profile to a temporary file). A profile file that cannot be read as JSON gives None for the
    profile: the program is then asked, and says what is wrong with the file."""
    params = module.params
    if params["profile"] is not None:
        try:
            with open(params["profile"], "rb") as f:
                text = f.read().decode("utf-8")
        except (IOError, OSError, UnicodeDecodeError):
            return None, params["profile"]
        return profile_from_text(text), params["profile"]
    try:
        return build_profile(params["settings"], params["switches"]), None
    except ProfileError as e:
        module.fail_json(msg=to_native(e), device=params["device"], commands=[])


def main():
    module = AnsibleModule(
        argument_spec=dict(
            device=dict(type="str", required=True),
            profile=dict(type="path"),
            settings=dict(type="dict"),
            switches=dict(type="dict"),
            cli=dict(type="str", default="tarnwell-cli"),
        ),
        mutually_exclusive=[("profile", "settings"), ("profile", "switches")],
        required_one_of=[("profile", "settings", "switches")],
        supports_check_mode=True,
    )
    device = module.params["device"]
    cli = find_cli(module, module.params["cli"])

    commands = []

    def run(args):
        commands.append(list(args))
        return module.run_command(args)

    def fail(e):
        module.fail_json(msg=e.message, rc=e.rc, stderr=e.stderr, device=device, commands=commands)

    profile, profile_path = wanted_profile(module)
    try:
        printer = read_printer(run, cli, device)
    except CliError as e:
        fail(e)
    identity = printer["identity"]
    found = compare(printer, profile) if profile is not None else None
    if found == []:
        module.exit_json(changed=False, result="unchanged", changes=[], device=device, commands=commands,
                         model=identity.get("model"), firmware=identity.get("firmware"))

    temp_path = None
    try:
        if profile_path is None:
            fd, temp_path = tempfile.mkstemp(prefix="tarnwell-profile-", suffix=".json", dir=module.tmpdir)
            with os.fdopen(fd, "w") as f:
                json.dump(profile, f, indent=2, sort_keys=True)
            profile_path = temp_path
        entry = apply_profile(run, cli, device, profile_path, dry_run=module.check_mode)
    except CliError as e:
        fail(e)
    finally:
        if temp_path is not None and os.path.exists(temp_path):
            os.unlink(temp_path)

    changes = entry.get("changes") or found or []
    changed = entry["result"] in ("changed", "would change")
    result = dict(changed=changed, result=entry["result"], changes=changes if changed else [], device=device,
                  commands=commands,
                  model=entry.get("model") or identity.get("model"),
                  firmware=entry.get("firmware") or identity.get("firmware"))
    if changed and module._diff:
        texts = diff_text(changes)
        result["diff"] = dict(before_header="%s (printer)" % device, after_header="%s (profile)" % device,
                              before=texts["before"], after=texts["after"])
    module.exit_json(**result)


if __name__ == "__main__":
    main()
