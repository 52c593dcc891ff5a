#!/usr/bin/python3
"""An independent forward pass of a BERT-family encoder in NumPy, for
checking the C++ encoder: reads config.json and model.safetensors (parsing
the safetensors header itself), embeds each sequence of a JSON list of
{input_ids, attention_mask, token_type_ids}, mean-pools over the attention
mask, normalises to unit length and writes the embeddings as a JSON list.

Usage: reference_forward.py MODEL_DIR INPUTS_JSON OUTPUT_JSON
Needs only Python 3 and NumPy. Computes in float64.
"""
import json
import math
import struct
import sys

import numpy as np


def load_weights(path):
    with open(path, "rb") as f:
        data = f.read()
    (length,) = struct.unpack("<Q", data[:8])
    header = json.loads(data[8:8 + length])
    base = 8 + length
    weights = {}
    for name, entry in header.items():
        if name == "__metadata__":
            continue
        begin, end = entry["data_offsets"]
        dtype = {"F32": "<f4", "F16": "<f2"}[entry["dtype"]]
        weights[name] = np.frombuffer(data[base + begin:base + end], dtype=dtype).reshape(entry["shape"]).astype(np.float64)
    return weights


def layer_norm(x, weight, bias, eps):
    mean = x.mean(axis=-1, keepdims=True)
    var = ((x - mean) ** 2).mean(axis=-1, keepdims=True)
    return (x - mean) / np.sqrt(var + eps) * weight + bias


erf = np.vectorize(math.erf)


def gelu(x):
    return 0.5 * x * (1.0 + erf(x / math.sqrt(2.0)))


def embed(config, w, ids, mask, types):
    hidden = config["hidden_size"]
    heads = config["num_attention_heads"]
    size = hidden // heads
    eps = config["layer_norm_eps"]
    ids, mask, types = np.array(ids), np.array(mask, dtype=np.float64), np.array(types)
    positions = np.arange(len(ids))
    x = (w["embeddings.word_embeddings.weight"][ids] + w["embeddings.position_embeddings.weight"][positions]
         + w["embeddings.token_type_embeddings.weight"][types])
    x = layer_norm(x, w["embeddings.LayerNorm.weight"], w["embeddings.LayerNorm.bias"], eps)
    additive = np.where(mask > 0, 0.0, -1e30)
    for layer in range(config["num_hidden_layers"]):
        p = "encoder.layer.%d." % layer

        def linear(v, name):
            return v @ w[p + name + ".weight"].T + w[p + name + ".bias"]

        q = linear(x, "attention.self.query")
        k = linear(x, "attention.self.key")
        v = linear(x, "attention.self.value")
        context = np.zeros_like(x)
        for h in range(heads):
            s = slice(h * size, (h + 1) * size)
            scores = q[:, s] @ k[:, s].T / math.sqrt(size) + additive[None, :]
            scores = scores - scores.max(axis=-1, keepdims=True)
            probabilities = np.exp(scores)
            probabilities /= probabilities.sum(axis=-1, keepdims=True)
            context[:, s] = probabilities @ v[:, s]
        attended = layer_norm(linear(context, "attention.output.dense") + x, w[p + "attention.output.LayerNorm.weight"],
                              w[p + "attention.output.LayerNorm.bias"], eps)
        inner = gelu(linear(attended, "intermediate.dense"))
        x = layer_norm(linear(inner, "output.dense") + attended, w[p + "output.LayerNorm.weight"],
                       w[p + "output.LayerNorm.bias"], eps)
    pooled = (x * mask[:, None]).sum(axis=0) / max(mask.sum(), 1e-9)
    return pooled / max(np.linalg.norm(pooled), 1e-12)


def main():
    model, inputs, output = sys.argv[1:4]
    with open(model + "/config.json") as f:
        config = json.load(f)
    weights = load_weights(model + "/model.safetensors")
    with open(inputs) as f:
        sequences = json.load(f)
    embeddings = [embed(config, weights, s["input_ids"], s["attention_mask"], s["token_type_ids"]).tolist()
                  for s in sequences]
    with open(output, "w") as f:
        json.dump(embeddings, f)


if __name__ == "__main__":
    main()
