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


def nm(objs, flag):
    """Symbols of nm FLAG over the objects, as {object: [(type, name)]}."""
    found = {o: [] for o in objs}
    for k in range(0, len(objs), 200):
        out = subprocess.run(["nm", "-A", "-C", flag] + objs[k:k + 200], capture_output=True,
                             text=True, check=True).stdout
        for line in out.splitlines():
            obj, _, rest = line.partition(":")
            parts = rest.split()
            if flag == "--undefined-only":
                found[obj].append(("U", rest.strip()[1:].strip() if rest.strip().startswith("U") else rest.strip()))
            elif len(parts) >= 3:
                found[obj].append((parts[1], rest.split(" ", 2)[2]))
    return found


def check_calls(root, objdirs):
    objs = []
    layer_of = {}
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
                    objs.append(obj)
                    layer_of[obj] = (layer, rel)
    owner = {}
    # Strong definitions only: inline functions and templates (weak, V/W)
    # are defined wherever they are used and are covered by the includes.
    for obj, syms in nm(objs, "--defined-only").items():
        for kind, name in syms:
            if kind in "TDBR":
                owner[name] = layer_of[obj][0]
    bad = set()
    for obj, syms in nm(objs, "--undefined-only").items():
        layer, rel = layer_of[obj]
        for _, name in syms:
            target = owner.get(name)
            if target is None or target == layer or target in ALLOWED[layer]:
                continue
            bad.add(f"{rel[:-2]} calls {name} of {target}/")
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
