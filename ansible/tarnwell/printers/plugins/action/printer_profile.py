# -*- coding: utf-8 -*-
# Copyright (c) The Tarnwell Manager developers
# MIT License (see LICENSE)
"""printer_profile's part on the control node: a profile file named by src is found beside the
playbook or in its files/ folder, as the file-copying modules find theirs, and read here, before
anything runs on the managed host; the module gets its content, so the tills need no copy of it."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible.errors import AnsibleFileNotFound
from ansible.module_utils.common.text.converters import to_text
from ansible.plugins.action import ActionBase
from ansible_collections.tarnwell.printers.plugins.module_utils.tarnwell_cli import ProfileError, read_profile_file

MODULE = "tarnwell.printers.printer_profile"


class ActionModule(ActionBase):
    TRANSFERS_FILES = False

    def run(self, tmp=None, task_vars=None):
        self._supports_check_mode = True
        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp
        args = dict(self._task.args)
        try:
            if args.get("src") is not None:
                args["content"] = self._content_of(args)
            result.update(self._execute_module(module_name=MODULE, module_args=args, task_vars=task_vars))
        except ProfileError as e:
            # Nothing ran on the managed host.
            result.update(failed=True, msg=to_text(e), device=args.get("device"), commands=[])
        finally:
            self._remove_tmp_path(self._connection._shell.tmpdir)
        return result

    def _content_of(self, args):
        src = args["src"]
        others = [name for name in ("profile", "content", "settings", "switches") if args.get(name) is not None]
        if others:
            raise ProfileError("src and %s exclude each other: the profile is given once; nothing was run."
                               % " and ".join(others))
        if not isinstance(src, str) or not src:
            raise ProfileError("src is the name of a profile file on the control node, not %r; nothing was run."
                               % (src,))
        try:
            path = self._find_needle("files", src)
        except AnsibleFileNotFound as e:
            where = ("; looked for " + ", ".join(e.paths)) if e.paths else ""
            raise ProfileError("%s: there is no such file on the control node, beside the playbook or in its files/ "
                               "folder%s; nothing was run." % (src, where))
        data = read_profile_file(path, "the control node")
        try:
            return data.decode("utf-8")
        except UnicodeDecodeError as e:
            raise ProfileError("%s is not UTF-8 text (byte %d); nothing was run." % (path, e.start + 1))
