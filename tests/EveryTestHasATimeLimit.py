#!/usr/bin/env python3
"""Every test that ctest lists in a build folder has
a time limit of its own (the TIMEOUT property): a test without one that
hangs holds its slot until the whole run is stopped. Tests not built yet
(the placeholders gtest_discover_tests leaves) are left out.

Usage: EveryTestHasATimeLimit.py CTEST BUILD_FOLDER"""
import json
import subprocess
import sys

listing = subprocess.run([sys.argv[1], "--test-dir", sys.argv[2], "--show-only=json-v1"],
                         capture_output=True, text=True, check=True).stdout
unlimited = [test["name"] for test in json.loads(listing)["tests"]
             if not test["name"].endswith("_NOT_BUILT")
             and not any(p["name"] == "TIMEOUT" for p in test.get("properties", []))]
for name in unlimited:
    print(f"no time limit: {name}")
sys.exit(1 if unlimited else 0)
