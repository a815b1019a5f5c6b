#!/usr/bin/env python3
"""The layering check: every library of src/ (one per folder, declared in src/CMakeLists.txt)
includes only headers of the libraries it links, directly or through them; no two libraries
depend on each other, even through others; a library links no library of ours whose headers
it never includes; only the libraries that may see a system interface include its headers.
Prints each fault and exits 1 when there is one."""
import os
import re
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
src = os.path.join(root, "src")

# Which folders may include which system headers (by include prefix).
SYSTEM_RULES = [
    (re.compile(r"^(SDL|SDL2/)"), {"app/device", "app"}, "SDL"),
    (re.compile(r"^X11/"), {"platform"}, "X11"),
]


def read_libraries():
    text = open(os.path.join(src, "CMakeLists.txt")).read()
    text = re.sub(r"#[^\n]*", "", text)
    libs = {}
    for m in re.finditer(r"vorn_library\(([^)]*)\)", text, re.S):
        words = m.group(1).split()
        target, folder, deps = words[0], words[1], []
        for w in words[2:]:
            if w.startswith("vorn_"):
                deps.append(w)
        libs[target] = {"folder": folder, "deps": deps}
    return libs


def closure(libs, target, seen=None):
    if seen is None:
        seen = set()
    for d in libs.get(target, {}).get("deps", []):
        if d not in seen:
            seen.add(d)
            closure(libs, d, seen)
    return seen


def includes_of(path):
    out = []
    with open(path, errors="replace") as f:
        for n, line in enumerate(f, 1):
            m = re.match(r'\s*#\s*include\s*([<"])([^>"]+)[>"]', line)
            if m:
                out.append((n, m.group(1), m.group(2)))
    return out


def main():
    libs = read_libraries()
    folder_lib = {v["folder"]: k for k, v in libs.items()}
    faults = []

    for target, lib in libs.items():
        folder = os.path.join(src, lib["folder"])
        if not os.path.isdir(folder):
            faults.append(f"{target}: its folder src/{lib['folder']} does not exist")
            continue

    # Cycles among our libraries.
    for target in libs:
        if target in closure(libs, target):
            faults.append(f"{target}: depends on itself through its dependencies (a cycle)")

    used = {t: set() for t in libs}
    for target, lib in libs.items():
        folder = os.path.join(src, lib["folder"])
        if not os.path.isdir(folder):
            continue
        reach = closure(libs, target)
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cpp", ".inc")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src)
            for line, kind, inc in includes_of(path):
                if kind == '"':
                    header = os.path.join(src, inc)
                    if not os.path.exists(header):
                        continue
                    owner = folder_lib.get(os.path.dirname(inc))
                    if owner is None:
                        faults.append(f"src/{rel}:{line}: includes {inc}, which belongs to no library")
                    elif owner != target:
                        used[target].add(owner)
                        if owner not in reach:
                            faults.append(f"src/{rel}:{line}: includes {inc} of {owner}, which {target} does not link")
                    if name.endswith(".h") and inc == "nlohmann/json.hpp":
                        faults.append(f"src/{rel}:{line}: a header includes nlohmann/json.hpp (use json_fwd.hpp)")
                else:
                    if name.endswith(".h") and inc == "nlohmann/json.hpp":
                        faults.append(f"src/{rel}:{line}: a header includes nlohmann/json.hpp (use json_fwd.hpp)")
                    for pattern, allowed, what in SYSTEM_RULES:
                        if pattern.match(inc) and lib["folder"] not in allowed:
                            faults.append(f"src/{rel}:{line}: includes {what} ({inc}); only "
                                          f"{', '.join(sorted(allowed))} may")

    for target, lib in libs.items():
        for d in lib["deps"]:
            if d in libs and d not in used[target]:
                faults.append(f"{target}: links {d} but includes none of its headers")

    for f in faults:
        print("layers:", f)
    if faults:
        print(f"layers: {len(faults)} fault(s)")
        return 1
    print(f"layers: {len(libs)} libraries, one way down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
