#!/usr/bin/env python3
"""Runs clang-tidy over the given files in parallel, remembering each file's result.

A result is kept under a hash of what clang-tidy sees: the preprocessed translation unit, its
compile flags, the .clang-tidy files that apply and clang-tidy's version. A file whose hash is
known is not checked again, so a second run checks only what changed.

Usage: tools/tidy.py <build-dir> <jobs> <header-filter> < files (those the build does not compile are skipped)
Prints every finding; exits 1 when there are any.
"""
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

TIDY = "clang-tidy-14"
# clang-tidy's own count of the warnings it left out (those in system headers) is no finding.
COUNT = re.compile(r"^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$")


def tidy_configs(path):
    """The .clang-tidy files that apply to the file: from its directory up to the tree's root."""
    texts = []
    root = os.getcwd()
    directory = os.path.dirname(os.path.abspath(path))
    while directory.startswith(root):
        config = os.path.join(directory, ".clang-tidy")
        if os.path.isfile(config):
            with open(config, "rb") as f:
                texts.append(f.read())
        directory = os.path.dirname(directory)
    return texts


def preprocessed(entry):
    """The translation unit as the compiler sees it, with the flags it is compiled with."""
    args = shlex.split(entry["command"])
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg == "-o":
            skip = True
            continue
        if arg == "-c":
            continue
        out.append(arg)
    result = subprocess.run(out + ["-E", "-P"], cwd=entry["directory"], capture_output=True)
    return " ".join(out).encode() + b"\0" + result.stdout


def main():
    build_dir, jobs, header_filter = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = {os.path.realpath(e["file"]): e for e in json.load(f)}
    # Only what the build compiles: a source of another build (the fuzz targets) has no flags here.
    files = [line.strip() for line in sys.stdin if os.path.realpath(line.strip()) in entries]
    cache = os.path.join(build_dir, "tidy-cache")
    os.makedirs(cache, exist_ok=True)
    version = subprocess.run([TIDY, "--version"], capture_output=True).stdout

    def check(path):
        entry = entries[os.path.realpath(path)]
        key = hashlib.sha256(version + b"\0" + b"\0".join(tidy_configs(path)) + b"\0" + header_filter.encode() +
                             b"\0" + preprocessed(entry)).hexdigest()
        remembered = os.path.join(cache, key)
        if os.path.exists(remembered):
            with open(remembered) as f:
                return f.read()
        result = subprocess.run([TIDY, "-p", build_dir, "--quiet", "--header-filter=" + header_filter, path],
                                capture_output=True, text=True)
        text = "".join(line + "\n" for line in (result.stdout + result.stderr).splitlines()
                       if not COUNT.match(line))
        with open(remembered + ".part", "w") as f:
            f.write(text)
        os.replace(remembered + ".part", remembered)
        return text

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        findings = [text for text in pool.map(check, files) if text.strip()]
    for text in findings:
        sys.stdout.write(text)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
