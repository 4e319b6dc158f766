#!/usr/bin/env python3
"""Checks that the source folders depend on each other in one direction only.

Every `#include "folder/..."` of a file in one folder names another folder; each folder
may include only the folders listed for it below, so the graph has no cycle and no
include goes from a lower folder to a higher one. Prints the folder graph with
--graph. Exits 1 and names each offending include otherwise.
"""
import pathlib
import re
import sys

# Bottom first. A folder may include itself and the folders listed for it.
ALLOWED = {
    "base": set(),
    "url": {"base"},
    "assets": {"base"},
    "shell": {"base", "url"},  # the seam: interfaces only
    "policy": {"base", "url", "shell"},
    "bridge": {"base", "url", "shell"},
    "desktop": {"base", "url", "shell", "policy", "bridge", "assets"},
    "state": {"base", "url", "shell", "bridge", "shell/files"},
    "update": {"base", "url", "shell", "shell/process"},
    # Backends implement the seam and know nothing of the facilities above it.
    "shell/instance": {"base", "shell", "shell/windows"},
    # Starting a program (POSIX today, the Windows shell's open beside it later), and
    # loading a library of our own.
    "shell/process": {"base", "shell", "shell/windows"},
    # The client's small files: read with limits, replaced durably.
    "shell/files": {"base", "shell", "shell/instance", "shell/windows"},
    "shell/mock": {"base", "url", "shell"},
    "shell/gtk": {"base", "url", "shell", "assets", "shell/process"},
    # The Win32 backend; the Windows instance and program starter share its UTF-16 text.
    "shell/windows": {"base", "url", "shell"},
    "app": {"base", "url", "assets", "shell", "policy", "bridge", "desktop", "state", "update",
            "shell/instance", "shell/process", "shell/gtk", "shell/windows"},
    # Maintainer tools: asset generation, the substitute service, release signing.
    "tools": {"base", "url", "assets", "update"},
}
SUBFOLDERS = {"shell/instance", "shell/process", "shell/files", "shell/mock", "shell/gtk",
              "shell/windows"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(relative: str) -> str | None:
    parts = relative.split("/")
    if len(parts) < 2:
        return None
    if "/".join(parts[:2]) in SUBFOLDERS and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 and sys.argv[1] != "--graph" else ".")
    show_graph = "--graph" in sys.argv
    graph: dict[str, set[str]] = {}
    faults = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in {".cpp", ".hpp", ".c", ".h"}:
            continue
        relative = path.relative_to(root).as_posix()
        source = folder_of(relative)
        if source not in ALLOWED:
            continue  # tests, benchmarks, fuzz targets and the build tree may include anything
        for target_path in INCLUDE.findall(path.read_text(errors="replace")):
            target = folder_of(target_path)
            # corvane/config.hpp is the generated build configuration, a leaf.
            if target is None or target == source or target == "corvane" or target not in ALLOWED:
                continue
            graph.setdefault(source, set()).add(target)
            if target not in ALLOWED[source]:
                faults.append(f"{relative}: includes {target_path} ({source} -> {target})")
    if show_graph:
        for source in ALLOWED:
            print(f"{source:15} -> {', '.join(sorted(graph.get(source, ()))) or '-'}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
