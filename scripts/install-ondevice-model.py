#!/usr/bin/python3
"""Installs the on-device model package of Lomantis from files you already
have: the gte-small-zh sentence-embedding model as its publisher ships it
for general use ("config.json", "model.safetensors" and "vocab.txt" in one
folder). Nothing is downloaded.

The files are copied into
  $XDG_DATA_HOME/com.kordel.tavrin/OnDeviceSearchAssistant/gte-small-zh-<8 digits>/
(~/.local/share when XDG_DATA_HOME is unset) with the "manifest.json" that
lists each file's size and SHA-256, which Lomantis checks at every start.
The assistant is switched on separately (see README.md).

Usage: scripts/install-ondevice-model.py MODEL_FOLDER
Needs only Python 3's standard library.
"""
import hashlib
import json
import os
import shutil
import sys
import tempfile

# What this build of Lomantis expects (keep in step with
# src/ai/ondevice/OnDeviceModelExpectation.h).
MODEL_ID = "thenlper/gte-small-zh"
REVISION = "8a1c8a6c1ff8a5e4cf1a0bd3b1c2d0e3f4a5b6c7"
MAX_LENGTH = 64
EMBEDDING_DIMENSION = 512
FILES = ("config.json", "model.safetensors", "vocab.txt")


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def fail(message):
    print("install-ondevice-model: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    if len(sys.argv) != 2:
        fail("usage: install-ondevice-model.py MODEL_FOLDER")
    source = sys.argv[1]
    for name in FILES:
        if not os.path.isfile(os.path.join(source, name)):
            fail("%s has no %s" % (source, name))
    with open(os.path.join(source, "config.json"), encoding="utf-8") as f:
        config = json.load(f)
    if config.get("hidden_size") != EMBEDDING_DIMENSION:
        fail("config.json gives hidden_size %r; this package needs %d (gte-small-zh)"
             % (config.get("hidden_size"), EMBEDDING_DIMENSION))

    data_home = os.environ.get("XDG_DATA_HOME") or ""
    if not os.path.isabs(data_home):
        data_home = os.path.join(os.path.expanduser("~"), ".local", "share")
    root = os.path.join(data_home, "com.kordel.tavrin", "OnDeviceSearchAssistant")
    target = os.path.join(root, "gte-small-zh-" + REVISION[:8])
    os.makedirs(root, mode=0o700, exist_ok=True)
    if os.path.exists(target):
        fail("%s exists already; remove it first to install again" % target)

    staging = tempfile.mkdtemp(prefix=".installing-", dir=root)
    try:
        artifacts = []
        total = 0
        for name in FILES:
            copied = os.path.join(staging, name)
            shutil.copyfile(os.path.join(source, name), copied)
            size = os.path.getsize(copied)
            total += size
            artifacts.append({"path": name, "bytes": size, "sha256": sha256(copied)})
        manifest = {
            "schema_version": 1,
            "model_id": MODEL_ID,
            "revision": REVISION,
            "license": "MIT",
            "max_length": MAX_LENGTH,
            "embedding_dimension": EMBEDDING_DIMENSION,
            "package_bytes": total,
            "artifacts": artifacts,
        }
        with open(os.path.join(staging, "manifest.json"), "w", encoding="utf-8") as f:
            json.dump(manifest, f, indent=2)
        os.rename(staging, target)
    except BaseException:
        shutil.rmtree(staging, ignore_errors=True)
        raise
    print("Installed the on-device model package in " + target)


if __name__ == "__main__":
    main()
