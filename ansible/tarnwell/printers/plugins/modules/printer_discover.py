#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) The Tarnwell Manager developers
# MIT License (see LICENSE)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: printer_discover
short_description: Search a store's network for KESTRAN receipt printers
version_added: "3.1.0"
description:
  - Searches an IPv4 network for QTX-K510 and QTX-K512 printers from the managed host, as
    C(tarnwell-cli discover --network NETWORK --json) does, and gives the printers found.
  - Every address of the range is tried on the TCP port; an address that accepts is probed as
    I(probe) says.
  - Finding no printer is not a failure; the list is empty then.
options:
  network:
    description:
      - The range to search in CIDR notation with the TCP port after a colon, such as
        C(192.168.1.0/24:9100); the port is 9100 when left out.
      - A range wider than a /22 needs I(force); a /16 is the widest searched.
    type: str
    required: true
  probe:
    description:
      - C(status) sends only the real-time status query, which prints nothing, and checks only
        the addresses that answer it as a printer does.
      - C(identity) checks every address that accepts as "Check Communication" does, for a
        printer whose interface does not answer the status query; another printer listening on
        the port may print those bytes.
    type: str
    choices: [status, identity]
    default: status
  force:
    description: Search a range wider than a /22 (1024 addresses).
    type: bool
    default: false
  cli:
    description:
      - The C(tarnwell-cli) program on the managed host, a name looked up on the PATH or a path.
    type: str
    default: tarnwell-cli
author:
  - Tarnwell Manager developers (@tarnwell)
notes:
  - Supports check mode; it writes nothing anyway.
seealso:
  - module: tarnwell.printers.printer_profile
"""

EXAMPLES = r"""
- name: Find the store's printers
  tarnwell.printers.printer_discover:
    network: 192.168.1.0/24:9100
  register: found

- name: Set every printer found to the chain's profile
  tarnwell.printers.printer_profile:
    device: "{{ item.device }}"
    profile: /etc/tarnwell/chain-profile.json
  loop: "{{ found.printers }}"
"""

RETURN = r"""
printers:
  description: The supported printers found, each with its device URI, address, port, model and firmware.
  returned: success
  type: list
  elements: dict
  sample: [{"device": "socket://192.168.1.50:9100", "address": "192.168.1.50", "port": 9100,
            "model": "QTX-K512", "firmware": "V1.02 Rev.A"}]
others:
  description: Addresses that accepted but are no supported printer, with what happened there, as the program reports them.
  returned: success
  type: list
  elements: dict
tried:
  description: How many addresses were tried.
  returned: success
  type: int
  sample: 254
network:
  description: The range searched, as the program names it.
  returned: success
  type: str
  sample: 192.168.1.0/24:9100
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tarnwell.printers.plugins.module_utils.tarnwell_cli import (
    CliError,
    discover,
    find_cli,
)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            network=dict(type="str", required=True),
            probe=dict(type="str", choices=["status", "identity"], default="status"),
            force=dict(type="bool", default=False),
            cli=dict(type="str", default="tarnwell-cli"),
        ),
        supports_check_mode=True,
    )
    cli = find_cli(module, module.params["cli"])

    def run(args):
        return module.run_command(args)

    try:
        data = discover(run, cli, module.params["network"], module.params["probe"], module.params["force"])
    except CliError as e:
        module.fail_json(msg=e.message, rc=e.rc, stderr=e.stderr)
    module.exit_json(
        changed=False,
        printers=data.get("printers", []),
        others=data.get("others", []),
        tried=data.get("tried"),
        network=data.get("network"),
    )


if __name__ == "__main__":
    main()
