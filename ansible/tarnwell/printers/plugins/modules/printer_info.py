#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) The Tarnwell Manager developers
# MIT License (see LICENSE)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: printer_info
short_description: Read a KESTRAN QTX-K510 or QTX-K512 receipt printer
version_added: "3.1.0"
description:
  - Reads one receipt printer through the managed host's C(tarnwell-cli), as
    C(tarnwell-cli --device DEVICE get --json) does; the printer is checked first
    ("Check Communication").
  - Gives the model, firmware and language, the six printer settings by name and the
    eight memory switches pin by pin.
  - Writes nothing, to the printer or to the managed host.
options:
  device:
    description:
      - The printer, as a device URI of C(tarnwell-cli), such as C(socket://192.168.1.50:9100),
        C(usb:K512:/dev/usb/lp0) or C(serial:/dev/ttyS0?baud=9600).
    type: str
    required: true
  cli:
    description:
      - The C(tarnwell-cli) program on the managed host, a name looked up on the PATH or a path.
    type: str
    default: tarnwell-cli
author:
  - Tarnwell Manager developers (@tarnwell)
notes:
  - Runs on the managed host, which must reach the printer.
  - Supports check mode; it changes nothing anyway.
seealso:
  - module: tarnwell.printers.printer_profile
  - module: tarnwell.printers.printer_discover
"""

EXAMPLES = r"""
- name: Read the till's printer
  tarnwell.printers.printer_info:
    device: socket://192.168.1.50:9100
  register: printer

- name: Show its model and print speed
  ansible.builtin.debug:
    msg: "{{ printer.model }} prints at {{ printer.settings.printSpeed }}"

- name: With tarnwell-cli outside the PATH
  tarnwell.printers.printer_info:
    device: usb:K512:/dev/usb/lp0
    cli: /opt/tarnwell/bin/tarnwell-cli
"""

RETURN = r"""
model:
  description: The model the printer answers with.
  returned: success
  type: str
  sample: QTX-K512
firmware:
  description: The firmware version the printer answers with.
  returned: success
  type: str
  sample: V1.02 Rev.A
language:
  description: The language the printer answers with.
  returned: success
  type: str
  sample: ENGLISH
settings:
  description: The six printer settings by name, each the text of its list entry.
  returned: success
  type: dict
  sample: {"codePage": "PC437 (USA: Standard Europe)", "printSpeed": "300 mm/s [Default]"}
switches:
  description: The eight memory switches by number, each pin by number as C(on) or C(off).
  returned: success
  type: dict
  sample: {"5": {"1": "on", "2": "off"}}
printer:
  description:
    - The object C(tarnwell-cli get --json) prints, as it is; its pins are 0 (no change),
      1 (on) and 2 (off), its settings have their list index and entry text.
  returned: success
  type: dict
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tarnwell.printers.plugins.module_utils.tarnwell_cli import (
    CliError,
    find_cli,
    read_printer,
    readable_state,
)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            device=dict(type="str", required=True),
            cli=dict(type="str", default="tarnwell-cli"),
        ),
        supports_check_mode=True,
    )
    cli = find_cli(module, module.params["cli"])

    def run(args):
        return module.run_command(args)

    try:
        printer = read_printer(run, cli, module.params["device"])
    except CliError as e:
        module.fail_json(msg=e.message, rc=e.rc, stderr=e.stderr)
    identity = printer["identity"]
    state = readable_state(printer)
    module.exit_json(
        changed=False,
        model=identity.get("model"),
        firmware=identity.get("firmware"),
        language=identity.get("language"),
        settings=state["settings"],
        switches=state["switches"],
        printer=printer,
    )


if __name__ == "__main__":
    main()
