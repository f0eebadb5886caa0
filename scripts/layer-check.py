#!/usr/bin/env python3
"""Fails on any dependency that goes up the layers of the renderer.

    scripts/layer-check.py SOURCE_DIR [OBJECT_DIR...]

The layers, bottom first: platform < core < codec, raster, output, support
< pipeline < features < entry. A folder may use its own files and those of
the folders it lists in ALLOWED; nothing else.

Two checks:
- includes: every '#include "folder/..."' of a source of a layer;
- calls: with object folders (the CMake object folders of a static edition
  library, one subfolder per source folder), every symbol an object file
  needs is looked up among the symbols the other objects define, and the
  folder that defines it must be one the needing folder may use.
"""
import os
import re
import subprocess
import sys

ALLOWED = {
    "platform": set(),
    "core": {"platform"},
    "codec": set(),
    "support": {"platform", "core"},
    "raster": {"platform", "core"},
    "output": {"platform", "core", "codec"},
    "pipeline": {"platform", "core", "codec", "raster", "output", "support"},
    "features": {"platform", "core", "codec", "raster", "output", "support", "pipeline"},
    "entry": {"platform", "core", "codec", "raster", "output", "support", "pipeline", "features"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"', re.M)


def check_includes(root):
    bad = []
    for layer in ALLOWED:
        folder = os.path.join(root, layer)
        for dirpath, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for m in INCLUDE.finditer(text):
                    target = m.group(1)
                    if target == layer or target in ALLOWED[layer]:
                        continue
                    rel = os.path.relpath(path, root)
                    bad.append(f"{rel} includes {target}/{m.group(2)}")
    return bad


def symbols(obj):
    out = subprocess.run(["nm", "-C", "--defined-only", obj], capture_output=True, text=True,
                         check=True).stdout
    defined = set()
    for line in out.splitlines():
        parts = line.split(" ", 2)
        # Strong definitions only: inline functions and templates (weak, V/W)
        # are defined wherever they are used and are covered by the includes.
        if len(parts) == 3 and parts[1] in "TDBR":
            defined.add(parts[2])
    out = subprocess.run(["nm", "-C", "--undefined-only", obj], capture_output=True, text=True,
                         check=True).stdout
    needed = {line.split(None, 1)[1] for line in out.splitlines() if line.strip()}
    return defined, needed


def check_calls(root, objdirs):
    owner = {}
    needs = []
    for objdir in objdirs:
        for layer in ALLOWED:
            folder = os.path.join(objdir, layer)
            for dirpath, _, files in os.walk(folder):
                for name in sorted(files):
                    if not name.endswith(".o"):
                        continue
                    obj = os.path.join(dirpath, name)
                    rel = os.path.join(layer, os.path.relpath(obj, folder))
                    # Objects of sources that no longer exist are left-overs.
                    if not os.path.exists(os.path.join(root, rel[:-2])):
                        continue
                    defined, needed = symbols(obj)
                    for s in defined:
                        owner[s] = layer
                    needs.append((layer, rel, needed))
    bad = set()
    for layer, rel, needed in needs:
        for s in needed:
            target = owner.get(s)
            if target is None or target == layer or target in ALLOWED[layer]:
                continue
            bad.add(f"{rel[:-2]} calls {s} of {target}/")
    return sorted(bad)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    bad = check_includes(sys.argv[1]) + check_calls(sys.argv[1], sys.argv[2:])
    for line in bad:
        print(f"layer-check: upward: {line}", file=sys.stderr)
    if bad:
        print(f"layer-check: {len(bad)} upward dependencies", file=sys.stderr)
        return 1
    print("layer-check: no upward dependency")
    return 0


if __name__ == "__main__":
    sys.exit(main())
