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
  - Reads one receipt printer through the managed host's C(tarnwell-cli).
  - First its live status, as C(tarnwell-cli --device DEVICE status --json) reads it, which sends
    the printer only its real-time status queries (nothing that prints or changes it) - whether it
    is ready, and if not why (off line, cover open, paper near its end or out, a cutter fault, ...) -
    as a fact of the printer. A printer that is not ready, or does not answer, is reported, not
    failed.
  - Then, unless C(status_only), as C(tarnwell-cli --device DEVICE get --json) does (the printer
    is checked first, "Check Communication"), the model, firmware and language, the six printer
    settings by name and the eight memory switches pin by pin; a printer that does not answer
    this fails, with its status in the result.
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
  status_only:
    description:
      - Only the live status; the settings and switches are not read. For a play that watches the
        stores' printers, this is all it needs, and it works on a printer that is off line too.
    type: bool
    default: false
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

- name: Is the till's printer ready?
  tarnwell.printers.printer_info:
    device: socket://192.168.1.50:9100
    status_only: true
  register: till

- name: Say why not
  ansible.builtin.debug:
    msg: "{{ till.summary }}"
  when: not till.ready

- name: With tarnwell-cli outside the PATH
  tarnwell.printers.printer_info:
    device: usb:K512:/dev/usb/lp0
    cli: /opt/tarnwell/bin/tarnwell-cli
"""

RETURN = r"""
ready:
  description: Whether the printer is ready to print (also when its paper is near its end).
  returned: always, unless tarnwell-cli could not be run
  type: bool
  sample: false
summary:
  description: The status on one line, for a person.
  returned: always, unless tarnwell-cli could not be run
  type: str
  sample: "socket://192.168.1.50:9100: not ready: off line, cover open"
status:
  description:
    - The object C(tarnwell-cli status --json) prints, as it is, with its C(state), C(reasons),
      C(online), C(cover), C(paper), C(drawer), a parallel port's C(lines) and the raw status
      C(bytes) (see C(man tarnwell-cli)).
  returned: always, unless tarnwell-cli could not be run
  type: dict
  sample: {"device": "socket://192.168.1.50:9100", "ready": false, "state": "not ready",
           "reasons": ["off line", "cover open"], "cover": "open", "paper": "adequate"}
model:
  description: The model the printer answers with (with C(status_only), as its status read it; empty when it was off line).
  returned: success
  type: str
  sample: QTX-K512
firmware:
  description: The firmware version the printer answers with.
  returned: success, unless C(status_only)
  type: str
  sample: V1.02 Rev.A
language:
  description: The language the printer answers with.
  returned: success, unless C(status_only)
  type: str
  sample: ENGLISH
settings:
  description: The six printer settings by name, each the text of its list entry.
  returned: success, unless C(status_only)
  type: dict
  sample: {"codePage": "PC437 (USA: Standard Europe)", "printSpeed": "300 mm/s [Default]"}
switches:
  description: The eight memory switches by number, each pin by number as C(on) or C(off).
  returned: success, unless C(status_only)
  type: dict
  sample: {"5": {"1": "on", "2": "off"}}
printer:
  description:
    - The object C(tarnwell-cli get --json) prints, as it is; its pins are 0 (no change),
      1 (on) and 2 (off), its settings have their list index and entry text.
  returned: success, unless C(status_only)
  type: dict
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tarnwell.printers.plugins.module_utils.tarnwell_cli import (
    CliError,
    find_cli,
    read_printer,
    read_status,
    readable_state,
    status_summary,
)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            device=dict(type="str", required=True),
            cli=dict(type="str", default="tarnwell-cli"),
            status_only=dict(type="bool", default=False),
        ),
        supports_check_mode=True,
    )
    cli = find_cli(module, module.params["cli"])
    device = module.params["device"]

    def run(args):
        return module.run_command(args)

    try:
        status = read_status(run, cli, device)
    except CliError as e:
        module.fail_json(msg=e.message, rc=e.rc, stderr=e.stderr)
    facts = dict(ready=status["ready"], summary=status_summary(device, status), status=status)
    if module.params["status_only"]:
        module.exit_json(changed=False, model=status.get("model"), **facts)
    try:
        printer = read_printer(run, cli, device)
    except CliError as e:
        module.fail_json(msg=e.message, rc=e.rc, stderr=e.stderr, **facts)
    identity = printer["identity"]
    state = readable_state(printer)
    facts.update(
        model=identity.get("model"),
        firmware=identity.get("firmware"),
        language=identity.get("language"),
        settings=state["settings"],
        switches=state["switches"],
        printer=printer,
    )
    module.exit_json(changed=False, **facts)


if __name__ == "__main__":
    main()
