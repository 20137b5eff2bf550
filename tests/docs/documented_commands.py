#!/usr/bin/env python3
"""Runs every command line that README.md and docs/*.md show, each document in a temporary folder of
its own with the pictures and the catalogue its commands name, the build's programs first on PATH,
and checks what the documents say of the programs.

- A line of a code block is a command when it starts with a program (zeljpeg, build/tools/..., cat,
  ...); it must exit with status 0. A line "$ COMMAND" is followed by the output the document shows,
  which must be what the command prints (standard output and standard error together), whatever its
  status. Usage synopses (with [OPTIONS], INPUT, DB TABLE ...) are no commands.
- A command written in the text (`zeljpeg encode -quality 90 -outfile b.jpg a.ppm`) runs too, when it
  names files and no placeholders (DB, N, [TABLE], ...); EXPECTED_STATUS holds those the text says
  are refused.
- RESULTS holds what a document states of a command's result (a size, a format, the same bytes as a
  reference tool, what pdfimages lists); each check runs after its command and must print the text
  given (a regular expression, searched for).
- The rows of limits.md's table of hostile inputs run as shown and must fail with the message shown.
- docs/zeljpeg.md names every command and option that zeljpeg's --help lists, and each command that
  a row of its option tables names has that option; README.md, docs/catalogue.md and docs/limits.md
  name every option of zelcatalog and zeldesign.
- Every test that docs/deviations.md cites is there; every file, link, anchor and name of code that
  a page writes is there.

Commands that a test cannot run on purpose are listed in NOT_RUN with the reason, and printed as such.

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
            "export ", "djpeg ", "cjpeg ", "jpegtran ", "sqlite3 ", "python3 ")
SYNOPSIS = re.compile(r"\[OPTIONS\]|\bINPUT\b|\bDB TABLE\b|--help \||^zeljpeg \w+\s+\[")
# A word of a command written in the text that stands for something to fill in.
PLACEHOLDER = re.compile(r"[A-Z][A-Z0-9_]*(\.\w+)?|\[.*|.*\.\.\..*|.*\d\|\d.*")
FILE_ARGUMENT = re.compile(r"(^|\s)(-|[\w./-]+\.(jpg|jpeg|bmp|png|emf|ico|db|pdf|dfm|ppm|pgm|so|sh|py))(\s|$)")

# Command lines that are shown but not run here, by their start, with the reason.
NOT_RUN = {
    "bash scripts/demo.sh": "configures and builds the project and writes out/demo into the checkout",
    "bash scripts/test.sh": "the whole CI run, this test among its tests",
    "bash scripts/x_server_churn.sh": "runs beside a whole ctest run",
    "bash scripts/desktop_screenshot.sh": "needs an X server; the test ZelcatalogDesktopScreenshot runs it",
    "ctest --test-dir build": "the whole suite, this test among its tests",
    "build/tools/zelcatalog/zelcatalog": "needs a display (tests/zelcatalog runs it on an X server of its own)",
    "zelcatalog out/demo/catalogue.db": "needs a display (tests/zelcatalog runs it on an X server of its own)",
    "zeljpeg show catalogue.db photos - --id 1 --format png | display": "display is a viewer on a screen",
    "cmake -S . -B build": "a whole Release build",
    "cmake --install build --prefix /opt/zeljpgc4": "installs to /opt (scripts/install_check.sh installs to a temporary prefix)",
    "export PKG_CONFIG_PATH=/opt/zeljpgc4": "the installed package (scripts/install_check.sh builds with the same pkg-config line)",
    "c++ -std=c++20 app.cpp": "the installed package (scripts/install_check.sh builds with the same pkg-config line)",
    "cmake --build build --target docs": "builds in the build folder (the target docs)",
}

# The exit status of commands written in the text that the text says are refused (others: 0).
EXPECTED_STATUS = {
    "zeljpeg encode a.bmp a.bmp": 2,
}

# What the documents say of a command's result: (check, regular expression its output must contain),
# run after the command in the same folder. A check of None is the command's own output.
FIRST_PHOTO = "$(ls photos/*.jpg | head -n 1)"
STORED_1 = "sqlite3 catalogue.db \"SELECT writefile('stored-1.jpg', image) FROM photos WHERE id = 1\" >/dev/null"
RESULTS = {
    # README.md
    "build/tools/zeldesign/zeldesign check build/src/libZeljpgc4.so tests/packages/fixtures/AllFour.dfm":
        [(None, r"^object DesignForm: TForm\n(.*\n)*  object Photo: TDBJPEGImage\n")],
    "build/tools/zeldesign/zeldesign render build/src/libZeljpgc4.so tests/packages/fixtures/AllFour.dfm form.png":
        [("file -b form.png", r"^PNG image data, 240 x 160")],
    "zeldesign render build/src/libZeljpgc4.so tools/zelcatalog/CatalogueForm.dfm form.png":
        [("file -b form.png", r"^PNG image data")],
    # docs/catalogue.md
    "zeljpeg import --quality 85 out/demo/catalogue.db photos out/demo/photos/*.jpg out/demo/photos/scan.bmp out/demo/photos/drawing.emf": [
        ("sqlite3 out/demo/catalogue.db .schema",
         r'CREATE TABLE IF NOT EXISTS "photos" \(id INTEGER PRIMARY KEY, "name" TEXT, "image" BLOB\)'),
        ("[ $(sqlite3 out/demo/catalogue.db 'SELECT count(*) FROM photos') = $(($(ls out/demo/photos/*.jpg | wc -l) + 2)) ]"
         " && echo every file", "every file"),
        # A JPEG file byte for byte.
        ("sqlite3 out/demo/catalogue.db \"SELECT writefile('first.jpg', image) FROM photos WHERE id = 1\" >/dev/null"
         " && cmp first.jpg $(ls out/demo/photos/*.jpg | head -n 1) && echo same", "same"),
    ],
    # Its own size, djpeg's pixels.
    "zeljpeg show catalogue.db photos record-1.png --id 1":
        [(STORED_1 + " && djpeg -pnm stored-1.jpg | cmp - <(pngtopnm record-1.png) && echo same", "same")],
    "zeljpeg show catalogue.db photos grid.png --grid 4x3 --size 160x120":
        [("file -b grid.png", r"^PNG image data, 640 x 360,")],
    "zeljpeg set catalogue.db photos --id 4 drawing.emf":
        [("zeljpeg list --format csv catalogue.db photos | grep '^4,'", r"^4,[^,]*,\d+,605,378,")],
    "zeljpeg set catalogue.db photos --id 7 --clear":
        [("sqlite3 catalogue.db 'SELECT image IS NULL FROM photos WHERE id = 7'", r"^1$")],
    "zeljpeg set catalogue.db photos --id 4 --name drawing.emf":
        [("sqlite3 catalogue.db 'SELECT name FROM photos WHERE id = 4'", r"^drawing\.emf$")],
    "djpeg -bmp a.jpg | zeljpeg set catalogue.db photos --id 4 -":
        [("zeljpeg list --format csv catalogue.db photos | grep '^4,'", r"^4,drawing\.emf,\d+,256,256,")],
    "zeljpeg list catalogue.db photos": [(None, r"^id  name +bytes  size +taken\n 1  ")],
    "zeljpeg list catalogue.db photos --format csv --where-name '*.jpg'":
        [(None, r"^id,name,bytes,width,height,taken\n1,"),
         ("zeljpeg list catalogue.db photos --format csv --where-name '*.jpg' | grep -vc '\\.jpg,'", r"^1$")],
    "zeljpeg export catalogue.db photos out/ --id 3 --id 5":
        [(None, r"^3\tout/[^/\n]+\n5\tout/[^/\n]+$"),
         ("sqlite3 catalogue.db \"SELECT writefile('stored-3.jpg', image) FROM photos WHERE id = 3\" >/dev/null"
          " && cmp stored-3.jpg \"out/$(sqlite3 catalogue.db 'SELECT name FROM photos WHERE id = 3')\" && echo same",
          "same")],
    "zeljpeg delete catalogue.db photos --id 7":
        [("sqlite3 catalogue.db 'SELECT count(*) FROM photos WHERE id = 7'", r"^0$")],
    "zeljpeg copy catalogue.db photos backup.db":
        [("[ \"$(sqlite3 catalogue.db 'SELECT name, hex(image) FROM photos')\" = "
          "\"$(sqlite3 backup.db 'SELECT name, hex(image) FROM photos')\" ] && echo same", "same")],
    # The colour photographs as JPEG data, a grey one losslessly; each at the same ppi across and
    # down (within 1 %) and at no more than 300.
    "zeljpeg report catalogue.db photos catalogue.pdf --title \"Demo catalogue\" --per-page 5": [
        ("pdfinfo catalogue.pdf", r"Title: +Demo catalogue"),
        ("pdfimages -list catalogue.pdf | awk 'NR > 2 {print $6, $9}' | sort -u | tr '\\n' ' '",
         r"^gray image rgb jpeg $"),
        ("pdfimages -list catalogue.pdf | awk 'NR > 2 {d = $13 - $14; if ($13 > 300 || $14 > 300 || d * d > $13 * $13 / 10000)"
         " bad++} END {print bad + 0}'", r"^0$"),
    ],
    # docs/zeljpeg.md
    "zeljpeg encode -quality 90 -outfile b.jpg a.ppm": [("cjpeg -quality 90 a.ppm | cmp - b.jpg && echo same", "same")],
    "djpeg a.jpg | cjpeg > c.jpg": [("cmp b.jpg c.jpg && echo same", "same")],
    "zeljpeg transform --rotate 90 photo.jpg turned.jpg":
        [("jpegtran -rotate 90 photo.jpg | cmp - turned.jpg && echo same", "same")],
    "zeljpeg rotate catalogue.db photos --id 1 90":
        [(STORED_1 + " && jpegtran -rotate 90 " + FIRST_PHOTO + " | djpeg -pnm | cmp - <(djpeg -pnm stored-1.jpg)"
          " && echo same", "same")],
    "zeljpeg decode --out-dir bitmaps --jobs 8 photos/*.jpg":
        [("for f in photos/*.jpg; do b=$(basename \"$f\" .jpg); zeljpeg decode --quiet \"$f\" - |"
          " cmp -s - \"bitmaps/$b.bmp\" || echo \"$b differs\"; done; echo checked", r"^checked$")],
    "zeljpeg convert --format jpg --quality 85 --out-dir small --width 800 drawings/*.emf":
        [("zeljpeg info small/plan.jpg | head -n 1", r"^width: 800$")],
    "zeljpeg decode photo.jpg photo.bmp": [("file -b photo.bmp", r"1024 x 768 x 24,")],
    # 14 + 1064 bytes of headers and colour table, then a pixel block of three bytes a pixel.
    "zeljpeg decode --colors 256 --onepass --dither ordered photo.jpg photo.bmp":
        [("file -b photo.bmp", r"1024 x 768 x 8, cbSize 2360374, bits offset 1078")],
    "zeljpeg decode --scale 1/4 photo.jpg thumbnail.bmp": [("file -b thumbnail.bmp", r"256 x 192 x 24,")],
    "cat a.jpg | zeljpeg decode - - > a.bmp":
        [("djpeg -bmp a.jpg | tail -c +55 | cmp - <(tail -c +55 a.bmp) && echo same", "same")],
    "zeljpeg encode --quality 90 --progressive --comment \"taken 2026-12-22\" in.bmp out.jpg":
        [("zeljpeg info out.jpg", r"progressive: yes\n(.*\n)*comment: taken 2026-12-22")],
    "zeljpeg encode --marker 1:exif.bin --marker 2:icc.bin in.bmp out.jpg":
        [("zeljpeg info out.jpg", r"marker: APP1 6\nmarker: APP2 14")],
    "zeljpeg convert photo.jpg photo.bmp": [("file -b photo.bmp", r"1024 x 768 x 32,")],
    "zeljpeg convert --display 8 --colors 256 photo.jpg photo256.bmp": [("file -b photo256.bmp", r"1024 x 768 x 8,")],
    "zeljpeg convert --crop 100,50,900,650 --width 400 --height 300 --quality 85 photo.jpg detail.jpg":
        [("zeljpeg info detail.jpg | head -n 2", r"^width: 400\nheight: 300$")],
    "zeljpeg convert drawing.emf drawing.jpg": [("file -b drawing.jpg", r"^JPEG image data")],
    "cat drawing.emf | zeljpeg convert --format bmp - - > drawing.bmp": [("file -b drawing.bmp", r"^PC bitmap")],
    # docs/limits.md
    "python3 scripts/hostile_cases.py hostile": [("ls hostile | wc -l", r"^9$")],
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
    return blocks


def prose(text):
    """The text without its code blocks."""
    blocks = {"\n".join(b).strip("\n") for b in code_blocks(text)}
    lines, kept = text.split("\n"), []
    for line in lines:
        if not (line.startswith("    ") and any(line[4:] in b for b in blocks)):
            kept.append(line)
    return "\n".join(kept)


def commands(text):
    """(command, expected output or None) for each command line of the text's code blocks and each
    command written in its text, and the synopsis lines skipped."""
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
    for span in re.finditer(r"(?<!`)`([^`]+)`(?!`)", prose(text)):
        command = " ".join(span.group(1).split())
        words = command.split()
        if (command.startswith(PROGRAMS) and FILE_ARGUMENT.search(command)
                and not any(PLACEHOLDER.fullmatch(w) for w in words[1:])):
            found.append((command, None))
    return found, synopses


def run(command, cwd, env):
    return subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=300)


def make_fixtures(folder, source, build, env):
    """The files the documents' commands name, made by the build's own programs."""
    zeljpeg = str(build / "tools/zeljpeg/zeljpeg")

    def sh(*args, **kwargs):
        subprocess.run(args, cwd=folder, env=env, check=True, stdout=kwargs.get("stdout", subprocess.DEVNULL))

    (folder / "build").symlink_to(build)
    for name in ("tests", "tools", "scripts"):
        (folder / name).symlink_to(source / name)
    photos = folder / "photos"
    photos.mkdir()
    sh(str(build / "tools/demo/zel_demo_photos"), str(photos))
    sh(str(build / "tools/demo/zel_demo_metafile"), "drawing.emf")
    (folder / "out/demo").mkdir(parents=True)
    shutil.copytree(photos, folder / "out/demo/photos")
    (folder / "drawings").mkdir()
    shutil.copy(folder / "drawing.emf", folder / "drawings/plan.emf")
    # A photograph large enough for the documents' crops and scales, and one of 256 x 256.
    sh(zeljpeg, "convert", "--quiet", "--strip", "--width", "1024", "--height", "768",
       sorted(photos.glob("*.jpg"))[0], "photo.jpg")
    sh(zeljpeg, "convert", "--quiet", "--resize", "256x256!", "photo.jpg", "a.jpg")
    sh(zeljpeg, "decode", "--quiet", "photo.jpg", "in.bmp")
    sh(zeljpeg, "decode", "--quiet", "a.jpg", "a.bmp")
    sh(zeljpeg, "decode", "--quiet", "--pnm", "a.jpg", "a.ppm")
    sh(zeljpeg, "convert", "--quiet", "a.jpg", "scan.bmp")
    (folder / "exif.bin").write_bytes(b"Exif\0\0")
    (folder / "icc.bin").write_bytes(b"ICC_PROFILE\0\1\1")
    sh(zeljpeg, "import", "--quiet", "catalogue.db", "photos", *sorted(str(p) for p in photos.glob("*.jpg")),
       "scan.bmp", "drawing.emf")
    for name in ("scan.bmp", "drawing.emf"):
        shutil.copy(folder / name, folder / "out/demo/photos" / name)
    (folder / "out").mkdir(exist_ok=True)
    for name in ("bitmaps", "small"):
        (folder / name).mkdir()


def help_options(text):
    """The long options an option list of --help names (aliases too, --help not)."""
    names = set()
    for match in re.finditer(r"^  (-[-,a-z0-9]+)", text, re.M):
        names.update(n for n in match.group(1).split(",") if n.startswith("--") and n != "--help")
    return names


def mentions(text, option):
    return re.search(re.escape(option) + r"(?![-a-z])", text) is not None


def check_reference(source, build, env):
    """docs/zeljpeg.md against zeljpeg's --help; README, catalogue.md and limits.md against zelcatalog's
    and zeldesign's."""
    failures = []

    def helptext(*args):
        return subprocess.run(list(args), env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout.decode()

    zeljpeg = str(build / "tools/zeljpeg/zeljpeg")
    listing = helptext(zeljpeg, "--help")
    names = re.findall(r"^  ([a-z]+)\s{2,}", listing.split("Subcommands:")[1], re.M)
    options = {name: help_options(helptext(zeljpeg, name, "--help")) for name in names}
    page = (source / "docs/zeljpeg.md").read_text()
    for name in names:
        if not re.search(r"^    zeljpeg " + name + r"\b", page, re.M):
            failures.append(f"docs/zeljpeg.md: the usage lacks the command {name}")
        for option in sorted(options[name]):
            if not mentions(page, option):
                failures.append(f"docs/zeljpeg.md: zeljpeg {name} --help lists {option}, the page does not")
    # Each row of the option tables: every command it names has every option of its first cell.
    catalogue = names[names.index("import"):]
    cell = r"(?:[^|\\]|\\.)*"  # a table cell, its pipes escaped
    for row in re.finditer(r"^\| (`--" + cell + r") \| (" + cell + r") \|", page, re.M):
        named = re.findall(r"`(--[a-z][-a-z0-9]*)", row.group(1))
        where = row.group(2)
        if "every command but info" in where:
            commands = [n for n in names if n != "info"]
        elif "every catalogue command" in where:
            commands = catalogue
        else:
            commands = [w for w in re.findall(r"[a-z]+", where) if w in options]
        if not commands:
            failures.append(f"docs/zeljpeg.md: the row of {named} names no command")
        for command in commands:
            for option in named:
                if option not in options[command]:
                    failures.append(f"docs/zeljpeg.md: the row of {option} names {command}, which has no {option}")
    pages = {p: (source / p).read_text() for p in ("README.md", "docs/catalogue.md", "docs/limits.md")}
    for program in ("zelcatalog", "zeldesign"):
        for option in sorted(help_options(helptext(str(build / "tools" / program / program), "--help"))):
            if option != "--version" and not any(mentions(text, option) for text in pages.values()):
                failures.append(f"{program} --help lists {option}; README.md, docs/catalogue.md and docs/limits.md do not")
    return failures


def check_cited_tests(source):
    """Every test that the last column of docs/deviations.md's tables cites (`Suite.Name`, `Name`,
    `Prefix/Suite.*`, a folder) is there: each part of its name is in the tests' or fuzz targets'
    sources."""
    sources = "\n".join(p.read_text(errors="replace") for folder in ("tests", "fuzz")
                        for p in (source / folder).rglob("*") if p.suffix in (".cpp", ".hpp", ".sh", ".py", ".txt"))
    failures = []
    for cell in re.findall(r"\|([^|]*)\|\s*$", (source / "docs/deviations.md").read_text(), re.M):
        for name in re.findall(r"`([A-Za-z_][A-Za-z0-9_./*]*)`", cell):
            if "/" in name and name.split("/")[0] in ("tests", "fuzz"):
                found = (source / name.rstrip("/")).exists()
            else:
                found = all(part in sources for part in re.split(r"[./*]+", name) if part)
            if not found:
                failures.append(f"docs/deviations.md cites the test {name}, which is not there")
    return failures


# Names written in code that the pages say the stand-in leaves out.
ABSENT_NAMES = {"WordWrap", "PrintIfEmpty"}


def check_names(source, documents):
    """Every file, folder and link a page names is there, every anchor of a link is a heading of
    its page, and every name of code it writes in backticks (`Classes::TReplacingFileStream`,
    `TDBCtrlGrid`, `SetPictureMaxPixels`) is in the sources."""
    sources = "\n".join(p.read_text(errors="replace") for folder in ("platform", "src", "tools", "tests", "bench",
                                                                    "fuzz", "cmake", "scripts")
                        for p in (source / folder).rglob("*")
                        if p.suffix in (".cpp", ".hpp", ".cmake", ".sh", ".py", ".txt", ".dfm", ".in", ".map"))
    sources += (source / "CMakeLists.txt").read_text()
    sources += "\n".join(str(p) for folder in ("platform", "src", "tools") for p in (source / folder).rglob("*"))
    failures = []

    def anchors(page):
        return {re.sub(r"[^\w -]", "", h.strip().lower()).replace(" ", "-")
                for h in re.findall(r"^#+ (.*)$", page.read_text(), re.M)}

    for document in documents:
        name, text = document.relative_to(source), document.read_text()
        for span in re.findall(r"`([^`\n]+)`", text):
            for path in re.findall(r"(?<![\w./-])((?:platform|src|tools|tests|bench|fuzz|scripts|cmake|docs)/[\w./*-]*)",
                                   span):
                path = path.rstrip(".,)")
                if not (list(source.glob(path)) if "*" in path else (source / path).exists()):
                    failures.append(f"{name}: names {path}, which is not there")
            for code in re.findall(r"[A-Za-z_]\w*(?:::[A-Za-z_]\w*)+|\bT[A-Z][A-Za-z0-9]+\b|\b[a-z]+[A-Z]\w*\b|"
                                   r"\b[A-Z][a-z]+[A-Z]\w*\b", span):
                last = code.split("::")[-1]
                if last not in sources and last not in ABSENT_NAMES:
                    failures.append(f"{name}: writes {code}, which no source names")
        for target, anchor in re.findall(r"\]\(([^)#\s]*)(?:#([^)\s]*))?\)", text):
            if target.startswith(("http:", "https:")):
                continue
            page = (document.parent / target).resolve() if target else document
            if not page.exists():
                failures.append(f"{name}: links to {target}, which is not there")
            elif anchor and page.suffix == ".md" and anchor not in anchors(page):
                failures.append(f"{name}: links to {target}#{anchor}, which is no heading there")
    return failures


def hostile_rows(text):
    """(command, message) of each row of limits.md's table of hostile inputs."""
    section = text.split("## Hostile inputs on the command line", 1)[1].split("\n## ", 1)[0]
    rows = []
    for row in re.finditer(r"^\| [^|]* \| `([^`]+)` \| \"([^\"]+)\"", section, re.M):
        rows.append(("zeljpeg " + row.group(1), row.group(2)))
    return rows


def main():
    source, build = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    env = dict(os.environ)
    env["PATH"] = os.pathsep.join(str(build / "tools" / p) for p in ("zeljpeg", "zelcatalog", "zeldesign")) + \
        os.pathsep + env.get("PATH", "")
    env.pop("DISPLAY", None)
    # The documents show what the programs print in the C locale; a locale of the caller's that the
    # machine lacks would add the shell's warning about it to every output.
    env["LC_ALL"] = "C.UTF-8"
    env.pop("LANGUAGE", None)
    documents = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    failures, ran, checked, not_run, seen = [], 0, 0, [], set()
    for document in documents:
        name = document.relative_to(source)
        text = document.read_text()
        found, synopses = commands(text)
        for line in synopses:
            print(f"{name}: synopsis, not run: {line}")
        hostile = hostile_rows(text) if name.name == "limits.md" else []
        if not found and not hostile:
            continue
        with tempfile.TemporaryDirectory(prefix="doc-commands-") as tmp:
            folder = pathlib.Path(tmp)
            make_fixtures(folder, source, build, env)
            for command, expected in found:
                seen.add(command)
                reason = next((why for start, why in NOT_RUN.items() if command.startswith(start)), None)
                if reason:
                    not_run.append(f"{name}: {command}  ({reason})")
                    continue
                result = run(command, folder, env)
                ran += 1
                output = result.stdout.decode(errors="replace").rstrip("\n")
                status = EXPECTED_STATUS.get(command, 0)
                if expected is not None:
                    if output != expected:
                        failures.append(f"{name}: $ {command}\n  shows:\n{expected}\n  prints:\n{output}")
                    continue
                if result.returncode != status:
                    failures.append(f"{name}: {command}\n  exit status {result.returncode} (not {status}):\n{output}")
                    continue
                for check, pattern in RESULTS.get(command, []):
                    checked += 1
                    shown = output if check is None else run(check, folder, env).stdout.decode(errors="replace")
                    if not re.search(pattern, shown.rstrip("\n"), re.M if check is None else 0):
                        failures.append(f"{name}: {command}\n  check: {check or 'its output'}\n  wants: {pattern}\n"
                                        f"  prints:\n{shown}")
            if hostile:
                run("python3 scripts/hostile_cases.py hostile", folder, env)
            for command, message in hostile:
                result = run(command, folder / "hostile", env)
                ran += 1
                output = result.stdout.decode(errors="replace")
                if result.returncode != 1 or f"zeljpeg: {message}\n" not in output:
                    failures.append(f"{name}: {command}\n  wants status 1 and: {message}\n"
                                    f"  exit status {result.returncode}:\n{output}")
    for command in sorted(set(RESULTS) - seen):
        failures.append(f"RESULTS names a command no document shows: {command}")
    failures += check_reference(source, build, env)
    failures += check_cited_tests(source)
    failures += check_names(source, documents)
    for line in not_run:
        print(f"not run on purpose: {line}")
    for failure in failures:
        print(f"FAILED {failure}\n")
    print(f"documented commands: {ran} run, {checked} results checked, {len(failures)} failed, "
          f"{len(not_run)} not run on purpose")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
