#!/usr/bin/env python3
"""Runs every command line that README.md and docs/*.md show in their code blocks, each document in
a temporary folder of its own with the pictures and the catalogue its commands name, the build's
programs first on PATH.

A line of a code block is a command when it starts with a program (zeljpeg, build/tools/..., cat,
...); it must exit with status 0. A line "$ COMMAND" is followed by the output the document shows,
which must be what the command prints (standard output and standard error together), whatever its
status. Usage synopses (with [OPTIONS], INPUT, DB TABLE ...) are no commands. Commands that a test
cannot run on purpose are listed in NOT_RUN with the reason, and printed as such.

    documented_commands.py SOURCE_DIR BUILD_DIR
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = ("zeljpeg", "zelcatalog", "zeldesign", "build/", "bash ", "cmake ", "ctest ", "c++ ", "cat ",
            "export ", "djpeg ", "cjpeg ", "sqlite3 ")
SYNOPSIS = re.compile(r"\[OPTIONS\]|\bINPUT\b|\bDB TABLE\b|--help \||^zeljpeg \w+\s+\[")

# Command lines that are shown but not run here, by their start, with the reason.
NOT_RUN = {
    "bash scripts/demo.sh": "configures and builds the project and writes out/demo into the checkout",
    "bash scripts/test.sh": "the whole CI run, this test among its tests",
    "bash scripts/x_server_churn.sh": "runs beside a whole ctest run",
    "ctest --test-dir build": "the whole suite, this test among its tests",
    "build/tools/zelcatalog/zelcatalog": "needs a display (tests/zelcatalog runs it on an X server of its own)",
    "cmake -S . -B build": "a whole Release build",
    "cmake --install build --prefix /opt/zeljpgc4": "installs to /opt (scripts/install_check.sh installs to a temporary prefix)",
    "export PKG_CONFIG_PATH=/opt/zeljpgc4": "the installed package (scripts/install_check.sh builds with the same pkg-config line)",
    "c++ -std=c++20 app.cpp": "the installed package (scripts/install_check.sh builds with the same pkg-config line)",
    "cmake --build build --target docs": "builds in the build folder (the target docs)",
}


def code_blocks(text):
    """The indented code blocks of a Markdown text: lists of lines, without the indent."""
    blocks, block, previous_blank = [], None, True
    in_list_item = False
    for line in text.split("\n"):
        if line.strip() == "":
            if block is not None:
                block.append("")
            previous_blank = True
            continue
        if line.startswith("    ") and (block is not None or previous_blank) and not in_list_item:
            if block is None:
                block = []
            block.append(line[4:])
        else:
            if block is not None:
                blocks.append(block)
                block = None
            # A list item's continuation lines are indented as well: they are no code.
            in_list_item = bool(re.match(r"\s*([*-]|\d+\.)\s", line)) or (in_list_item and line.startswith(" "))
        previous_blank = False
    if block is not None:
        blocks.append(block)
    return [[l for l in b] for b in blocks]


def commands(text):
    """(command, expected output or None) for each command line of the text's code blocks, and the
    synopsis lines skipped."""
    found, synopses = [], []
    for block in code_blocks(text):
        i = 0
        while i < len(block):
            line = block[i]
            if line.startswith("$ "):
                expected = []
                i += 1
                while i < len(block) and block[i] != "" and not block[i].startswith("$ "):
                    expected.append(block[i])
                    i += 1
                found.append((line[2:], "\n".join(expected)))
                continue
            if line.startswith(PROGRAMS):
                if SYNOPSIS.search(line) and line.startswith("zeljpeg"):
                    synopses.append(line)
                else:
                    found.append((line, None))
            i += 1
    return found, synopses


def run(command, cwd, env):
    return subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=300)


def make_fixtures(folder, source, build, env):
    """The files the documents' commands name, made by the build's own programs."""
    zeljpeg = str(build / "tools/zeljpeg/zeljpeg")

    def sh(*args):
        subprocess.run(args, cwd=folder, env=env, check=True, stdout=subprocess.DEVNULL)

    (folder / "build").symlink_to(build)
    (folder / "tests").symlink_to(source / "tests")
    photos = folder / "photos"
    photos.mkdir()
    sh(str(build / "tools/demo/zel_demo_photos"), str(photos))
    sh(str(build / "tools/demo/zel_demo_metafile"), "drawing.emf")
    (folder / "out/demo").mkdir(parents=True)
    shutil.copytree(photos, folder / "out/demo/photos")
    (folder / "drawings").mkdir()
    shutil.copy(folder / "drawing.emf", folder / "drawings/plan.emf")
    # A photograph large enough for the documents' crops and scales.
    sh(zeljpeg, "convert", "--quiet", "--width", "1024", "--height", "768", "photos/harbour.jpg", "photo.jpg")
    shutil.copy(photos / "lantern.jpg", folder / "a.jpg")
    sh(zeljpeg, "decode", "--quiet", "photos/harbour.jpg", "in.bmp")
    sh(zeljpeg, "convert", "--quiet", "photos/lantern.jpg", "scan.bmp")
    (folder / "exif.bin").write_bytes(b"Exif\0\0")
    (folder / "icc.bin").write_bytes(b"ICC_PROFILE\0\1\1")
    sh(zeljpeg, "import", "--quiet", "catalogue.db", "photos", *sorted(str(p) for p in photos.glob("*.jpg")),
       "scan.bmp", "drawing.emf")
    (folder / "out").mkdir(exist_ok=True)
    for name in ("bitmaps", "small"):
        (folder / name).mkdir()


def main():
    source, build = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    env = dict(os.environ)
    env["PATH"] = os.pathsep.join(str(build / "tools" / p) for p in ("zeljpeg", "zelcatalog", "zeldesign")) + \
        os.pathsep + env.get("PATH", "")
    env.pop("DISPLAY", None)
    documents = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    failures, ran, not_run = [], 0, []
    for document in documents:
        name = document.relative_to(source)
        found, synopses = commands(document.read_text())
        for line in synopses:
            print(f"{name}: synopsis, not run: {line}")
        if not found:
            continue
        with tempfile.TemporaryDirectory(prefix="doc-commands-") as tmp:
            folder = pathlib.Path(tmp)
            make_fixtures(folder, source, build, env)
            for command, expected in found:
                reason = next((why for start, why in NOT_RUN.items() if command.startswith(start)), None)
                if reason:
                    not_run.append(f"{name}: {command}  ({reason})")
                    continue
                result = run(command, folder, env)
                ran += 1
                output = result.stdout.decode(errors="replace").rstrip("\n")
                if expected is not None:
                    if output != expected:
                        failures.append(f"{name}: $ {command}\n  shows:\n{expected}\n  prints:\n{output}")
                elif result.returncode != 0:
                    failures.append(f"{name}: {command}\n  exit status {result.returncode}:\n{output}")
    for line in not_run:
        print(f"not run on purpose: {line}")
    for failure in failures:
        print(f"FAILED {failure}\n")
    print(f"documented commands: {ran} run, {len(failures)} failed, {len(not_run)} not run on purpose")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
