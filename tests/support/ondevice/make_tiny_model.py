#!/usr/bin/python3
"""Writes a tiny BERT-family model package for the tests: config.json,
model.safetensors (written by hand: an 8-byte little-endian header length,
the JSON header, then the float32 data), vocab.txt and manifest.json with
every file's size and SHA-256. Weights are random with a fixed seed, so the
same arguments always give the same bytes.

Also writes reference-inputs.json: a few token-id sequences (with padding)
for the reference forward pass to embed.

Usage: make_tiny_model.py OUT_DIR [--layers 2] [--hidden 32] [--heads 4]
       [--intermediate 64] [--seed 36] [--model-id ID] [--revision HEX]
       [--max-length 64] [--dimension N]
Needs only Python 3 and NumPy.
"""
import argparse
import hashlib
import json
import os
import struct

import numpy as np

SPECIAL = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"]
# Enough pieces for the texts the tests embed: the prototype sentences of
# the file-query reading, a few application purposes, Latin words.
CHARACTERS = ("在本机查找文件搜索格式的视频显示扩展名为解释和说明如何播放或打开把转换成"
              "修图片编辑器写代码终端命令行浏览网页音乐聊天邮件计算表格文档阅读器相册管理"
              "看影剪辑录屏")
WORDS = ["mp4", "mov", "mkv", "avi", "webm", "flv", "wmv", "m4v", "photo", "editor", "image", "text",
         "terminal", "browser", "web", "music", "player", "mail", "code", "video", "files", "find",
         "search", "show", "the", "a", "of", "for", "and", "##s", "##ing", "##er", "##ed", ",", ".", "!", "?",
         "，", "。", "+"]
LETTERS = [chr(c) for c in range(ord("a"), ord("z") + 1)] + [str(d) for d in range(10)]


def vocabulary():
    tokens = list(SPECIAL)
    for token in list(CHARACTERS) + WORDS + LETTERS + ["##" + l for l in LETTERS]:
        if token not in tokens:
            tokens.append(token)
    return tokens


def tensors(config, rng):
    hidden = config["hidden_size"]
    inner = config["intermediate_size"]

    def normal(*shape, scale=0.2):
        return (rng.standard_normal(shape) * scale).astype(np.float32)

    def norm(prefix, out):
        out[prefix + ".weight"] = (1.0 + normal(hidden, scale=0.1)).astype(np.float32)
        out[prefix + ".bias"] = normal(hidden, scale=0.1)

    out = {}
    out["embeddings.word_embeddings.weight"] = normal(config["vocab_size"], hidden, scale=0.5)
    out["embeddings.position_embeddings.weight"] = normal(config["max_position_embeddings"], hidden, scale=0.3)
    out["embeddings.token_type_embeddings.weight"] = normal(config["type_vocab_size"], hidden, scale=0.3)
    norm("embeddings.LayerNorm", out)
    for layer in range(config["num_hidden_layers"]):
        p = "encoder.layer.%d." % layer
        for name in ("query", "key", "value"):
            out[p + "attention.self." + name + ".weight"] = normal(hidden, hidden)
            out[p + "attention.self." + name + ".bias"] = normal(hidden, scale=0.05)
        out[p + "attention.output.dense.weight"] = normal(hidden, hidden)
        out[p + "attention.output.dense.bias"] = normal(hidden, scale=0.05)
        norm(p + "attention.output.LayerNorm", out)
        out[p + "intermediate.dense.weight"] = normal(inner, hidden)
        out[p + "intermediate.dense.bias"] = normal(inner, scale=0.05)
        out[p + "output.dense.weight"] = normal(hidden, inner)
        out[p + "output.dense.bias"] = normal(hidden, scale=0.05)
        norm(p + "output.LayerNorm", out)
    # Checkpoints carry a pooler the sentence embedding does not use.
    out["pooler.dense.weight"] = normal(hidden, hidden)
    out["pooler.dense.bias"] = normal(hidden, scale=0.05)
    return out


def write_safetensors(path, named):
    header = {"__metadata__": {"format": "pt"}}
    offset = 0
    blobs = []
    for name in sorted(named):
        data = np.ascontiguousarray(named[name], dtype="<f4").tobytes()
        header[name] = {"dtype": "F32", "shape": list(named[name].shape),
                        "data_offsets": [offset, offset + len(data)]}
        offset += len(data)
        blobs.append(data)
    text = json.dumps(header, separators=(",", ":")).encode("utf-8")
    text += b" " * ((8 - len(text) % 8) % 8)
    with open(path, "wb") as f:
        f.write(struct.pack("<Q", len(text)))
        f.write(text)
        for blob in blobs:
            f.write(blob)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def reference_inputs(config, rng, max_length):
    sequences = []
    for real in (2, 5, 9, max_length):
        ids = [2] + [int(i) for i in rng.integers(5, config["vocab_size"], size=real - 2)] + [3]
        mask = [1] * real
        pad = max_length - real
        sequences.append({"input_ids": ids + [0] * pad, "attention_mask": mask + [0] * pad,
                          "token_type_ids": [0] * max_length})
    return sequences


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--layers", type=int, default=2)
    parser.add_argument("--hidden", type=int, default=32)
    parser.add_argument("--heads", type=int, default=4)
    parser.add_argument("--intermediate", type=int, default=64)
    parser.add_argument("--seed", type=int, default=36)
    parser.add_argument("--max-length", type=int, default=64)
    parser.add_argument("--vocab-size", type=int, default=0, help="pad the vocabulary to this many lines")
    parser.add_argument("--model-id", default="tests/tiny-bert-zh")
    parser.add_argument("--revision", default="0123456789abcdef0123456789abcdef01234567")
    args = parser.parse_args()

    rng = np.random.default_rng(args.seed)
    tokens = vocabulary()
    while len(tokens) < args.vocab_size:
        tokens.append("[unused%d]" % len(tokens))
    config = {
        "architectures": ["BertModel"],
        "model_type": "bert",
        "vocab_size": len(tokens),
        "hidden_size": args.hidden,
        "num_hidden_layers": args.layers,
        "num_attention_heads": args.heads,
        "intermediate_size": args.intermediate,
        "hidden_act": "gelu",
        "max_position_embeddings": max(128, args.max_length),
        "type_vocab_size": 2,
        "layer_norm_eps": 1e-12,
    }
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "config.json"), "w") as f:
        json.dump(config, f, indent=2)
    with open(os.path.join(args.out, "vocab.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(tokens) + "\n")
    write_safetensors(os.path.join(args.out, "model.safetensors"), tensors(config, rng))

    artifacts = []
    total = 0
    for name in ("config.json", "model.safetensors", "vocab.txt"):
        path = os.path.join(args.out, name)
        size = os.path.getsize(path)
        total += size
        artifacts.append({"path": name, "bytes": size, "sha256": sha256(path)})
    manifest = {
        "schema_version": 1,
        "model_id": args.model_id,
        "revision": args.revision,
        "license": "MIT",
        "max_length": args.max_length,
        "embedding_dimension": args.hidden,
        "package_bytes": total,
        "artifacts": artifacts,
    }
    with open(os.path.join(args.out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=2)
    with open(os.path.join(args.out, "reference-inputs.json"), "w") as f:
        json.dump(reference_inputs(config, rng, args.max_length), f)


if __name__ == "__main__":
    main()
