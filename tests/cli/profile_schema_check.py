#!/usr/bin/env python3
"""The published profile schema and the program's own profile reader agree.

Usage: profile_schema_check.py SCHEMA BIN_DIR

The schema is a valid JSON Schema (2020-12); every sample that the schema takes, tarnwell-cli
takes, and every sample that it refuses, tarnwell-cli refuses; the full profile that get
--profile writes for a simulated printer is valid under the schema.
"""
import json
import os
import subprocess
import sys
import tempfile

from jsonschema import Draft202012Validator

schema_path, bin_dir = sys.argv[1], sys.argv[2]
cli = os.path.join(bin_dir, "tarnwell-cli")
sim = os.path.join(bin_dir, "qtx-printer-sim")
failures = []

with open(schema_path, encoding="utf-8") as f:
    schema = json.load(f)
Draft202012Validator.check_schema(schema)
validator = Draft202012Validator(schema)

samples = [
    (True, {}),
    (True, {"settings": {"printSpeed": "220 mm/s"}, "switches": {"5": {"1": "on"}}}),
    (True, {"$schema": "profile.schema.json", "description": "store", "printer": {"model": "QTX-K510"},
            "settings": {"codePage": "PC858 (Euro)", "singleByteFont": "No Chnage", "doubleByteFont": "[Single Byte Font]"},
            "switches": {"11": {"8": "off"}, "12": {"1": "on"}, "4": {"5": "on"}}}),
    (False, {"settings": {"printSpeed": "225 mm/s"}}),
    (False, {"settings": {"speed": "220 mm/s"}}),
    (False, {"settings": {"printSpeed": 220}}),
    (False, {"switches": {"7": {"1": "on"}}}),
    (False, {"switches": {"5": {"9": "on"}}}),
    (False, {"switches": {"5": {"1": "yes"}}}),
    (False, {"switches": {"5": ["on"]}}),
    (False, {"printer": {"serial": "X"}}),
    (False, {"setings": {}}),
    (False, []),
]
with tempfile.TemporaryDirectory() as tmp:
    for i, (valid, doc) in enumerate(samples):
        path = os.path.join(tmp, f"sample{i}.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(doc, f)
        by_schema = validator.is_valid(doc)
        run = subprocess.run([cli, "diff", path, path], capture_output=True, text=True, timeout=30)
        # 2 is a profile refused; 0 and 1 are read and compared (1 also when it names no pin at all).
        by_program = run.returncode in (0, 1)
        if by_schema != valid or by_program != valid:
            failures.append(f"{json.dumps(doc)}: expected {'valid' if valid else 'refused'}, schema says "
                            f"{by_schema}, tarnwell-cli says {run.returncode}: {run.stderr.strip()}")

    printer = subprocess.Popen([sim, "--tcp", "0", "--model", "QTX-K510"], stdout=subprocess.PIPE, text=True)
    try:
        line = printer.stdout.readline()
        port = line.strip().rsplit(":", 1)[1]
        profile = os.path.join(tmp, "full.json")
        run = subprocess.run([cli, "--device", f"socket://127.0.0.1:{port}", "get", "--profile", profile],
                             capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            failures.append(f"get --profile failed: {run.stderr}")
        else:
            with open(profile, encoding="utf-8") as f:
                full = json.load(f)
            errors = [e.message for e in validator.iter_errors(full)]
            if errors:
                failures.append(f"the full profile is not valid under the schema: {errors}")
            if full.get("printer", {}).get("model") != "QTX-K510":
                failures.append(f"the full profile does not name the model: {full}")
    finally:
        printer.terminate()
        printer.wait(timeout=10)

for f in failures:
    print("FAIL:", f)
print(f"{len(samples) + 1 - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
