# Copyright (c) The Tarnwell Manager developers
# MIT License (see LICENSE)
"""The test's stdout callback: prints, at the end of a playbook run, one JSON object with every task
result by task name and host, and the recap per host, for the test to read."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
name: record
type: stdout
short_description: every task result and the recap as one JSON object
description: Every task result by task name and host, and the recap per host, as one JSON object.
"""

import json

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "stdout"
    CALLBACK_NAME = "record"

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.tasks = {}

    def record(self, result, **extra):
        outcome = dict(result._result)
        outcome.update(extra)
        self.tasks.setdefault(result._task.get_name(), {})[result._host.get_name()] = outcome

    def v2_runner_on_ok(self, result):
        self.record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self.record(result, failed=True)

    def v2_runner_on_unreachable(self, result):
        self.record(result, unreachable=True)

    def v2_runner_on_skipped(self, result):
        self.record(result, skipped=True)

    def v2_playbook_on_stats(self, stats):
        recap = dict((host, stats.summarize(host)) for host in sorted(stats.processed))
        self._display.display(json.dumps({"tasks": self.tasks, "stats": recap}, sort_keys=True))
