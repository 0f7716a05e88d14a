#!/usr/bin/env python3
"""The parts of the Windows release that must come out the same from every build of a commit.

  release.py settle --dist DIR --source-dir DIR
      Gives every file and folder of DIR the source's date and modes that do not follow the
      umask: the installer and the zip keep both.
  release.py zip --dist DIR --top NAME --output ZIP --source-dir DIR
      Zips DIR as the folder NAME: members in name order, dated by the source, no owners.
  release.py checksums --sums FILE --buildinfo FILE --source-dir DIR --version V
                       --prefixes 'P1;P2;...' FILE...
      Writes the FILEs' SHA-256 sums as sha256sum writes them (sha256sum -c checks them), and
      what a rebuild must match, as a Debian .buildinfo file holds it: the commit,
      SOURCE_DATE_EPOCH, the toolchain's source versions, the build machine's Debian packages
      that make the bytes, and the FILEs' checksums.
Time stamps come from SOURCE_DATE_EPOCH, by default the date of the commit in --source-dir.
"""

import argparse
import hashlib
import os
import subprocess
import sys
import time
import zipfile

# The Debian packages whose versions decide the release's bytes: the compiler, its runtime
# and binutils, the shipped zlib and Qt translations, the translation compiler, the installer
# maker, the build system, the scripts' interpreter, and the signing tool, which writes the
# signatures a signed release attaches.
BUILD_PACKAGES = [
    "g++-mingw-w64-x86-64-posix", "gcc-mingw-w64-x86-64-posix", "gcc-mingw-w64-base",
    "binutils-mingw-w64-x86-64", "mingw-w64-common", "mingw-w64-x86-64-dev",
    "libz-mingw-w64", "libz-mingw-w64-dev", "qttranslations5-l10n", "qttools5-dev-tools",
    "nsis", "nsis-common", "cmake", "python3", "python3-minimal", "dpkg-dev", "osslsigncode",
]


def source_date_epoch(source_dir):
    """SOURCE_DATE_EPOCH, else the date of the commit checked out in source_dir."""
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if value is None:
        git = subprocess.run(["git", "-C", source_dir, "log", "-1", "--format=%ct"],
                             capture_output=True, text=True)
        value = git.stdout.strip()
        if git.returncode != 0 or not value:
            sys.exit(f"error: {source_dir} is no git checkout: set SOURCE_DATE_EPOCH")
    if not value.isdigit():
        sys.exit(f"error: SOURCE_DATE_EPOCH must be a number of seconds (got {value!r})")
    return int(value)


def walk_sorted(root):
    """Every folder and file under root, relative and with / between names, in name order."""
    entries = []
    for folder, subfolders, names in os.walk(root):
        relative = os.path.relpath(folder, root).replace(os.sep, "/")
        prefix = "" if relative == "." else relative + "/"
        entries += [(prefix + name + "/", True) for name in subfolders]
        entries += [(prefix + name, False) for name in names]
    return sorted(entries)


def settle(arguments):
    epoch = source_date_epoch(arguments.source_dir)
    # Folders last, as setting a file's date would not touch them, but adding files would.
    entries = walk_sorted(arguments.dist)
    for relative, is_folder in sorted(entries, key=lambda entry: entry[1]):
        path = os.path.join(arguments.dist, relative)
        executable = is_folder or relative.endswith((".exe", ".dll"))
        os.chmod(path, 0o755 if executable else 0o644)
        os.utime(path, (epoch, epoch), follow_symlinks=False)
    os.chmod(arguments.dist, 0o755)
    os.utime(arguments.dist, (epoch, epoch))


def make_zip(arguments):
    epoch = source_date_epoch(arguments.source_dir)
    # Zip keeps local times without a zone: the UTC one is the same everywhere.
    date_time = time.gmtime(max(epoch, 315532800))[:6]  # zip has no date before 1980
    with zipfile.ZipFile(arguments.output, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for relative, is_folder in [(arguments.top + "/", True)] + [
                (arguments.top + "/" + name, folder)
                for name, folder in walk_sorted(arguments.dist)]:
            info = zipfile.ZipInfo(relative, date_time)
            info.create_system = 3  # Unix, so that the modes below mean what they say
            if is_folder:
                info.external_attr = (0o40755 << 16) | 0x10  # and MS-DOS's folder flag
                archive.writestr(info, b"")
                continue
            mode = 0o755 if relative.endswith((".exe", ".dll")) else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            path = os.path.join(arguments.dist, relative[len(arguments.top) + 1:])
            with open(path, "rb") as stream:
                archive.writestr(info, stream.read(), compresslevel=9)


def package_versions():
    lines = []
    for package in BUILD_PACKAGES:
        query = subprocess.run(
            ["dpkg-query", "-W", "-f=${db:Status-Abbrev}\t${Version}\t${Architecture}", package],
            capture_output=True, text=True)
        if query.returncode == 0 and query.stdout.startswith("ii"):
            _, version, architecture = query.stdout.split("\t")
            lines.append(f" {package}:{architecture} (= {version})")
    return lines


def checksums(arguments):
    sums = []
    for path in arguments.files:
        with open(path, "rb") as stream:
            data = stream.read()
        sums.append((hashlib.sha256(data).hexdigest(), len(data), os.path.basename(path)))
    with open(arguments.sums, "w", encoding="utf-8") as stream:
        stream.writelines(f"{digest}  {name}\n" for digest, _, name in sums)
    epoch = source_date_epoch(arguments.source_dir)
    commit = subprocess.run(["git", "-C", arguments.source_dir, "rev-parse", "HEAD"],
                            capture_output=True, text=True).stdout.strip() or "unknown"
    changed = subprocess.run(["git", "-C", arguments.source_dir, "status", "--porcelain",
                              "--untracked-files=no"], capture_output=True, text=True).stdout
    parts = []
    for prefix in [p for p in arguments.prefixes.split(";") if p]:
        source = os.path.join(prefix, "legal", "source")
        if os.path.isfile(source):
            with open(source, encoding="utf-8") as stream:
                values = dict(line.rstrip("\n").split("=", 1) for line in stream if "=" in line)
            parts.append(f" {values['source-package']} (= {values['version']}) "
                         f"{os.path.basename(prefix)}")
    fields = [
        "Format: 1.0",
        "Source: colvane",
        f"Version: {arguments.version}",
        "Architecture: windows-x64",
        f"Commit: {commit}" + (" (with uncommitted changes)" if changed else ""),
        "Build-Tool: scripts/windows",
        "Toolchain-Sources:", *sorted(parts),
        "Checksums-Sha256:", *(f" {digest} {size} {name}" for digest, size, name in sums),
        "Installed-Build-Depends:", *package_versions(),
        "Environment:",
        f' SOURCE_DATE_EPOCH="{epoch}"',
    ]
    with open(arguments.buildinfo, "w", encoding="utf-8") as stream:
        stream.write("\n".join(fields) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    command = commands.add_parser("settle")
    command.add_argument("--dist", required=True)
    command.add_argument("--source-dir", required=True)
    command = commands.add_parser("zip")
    for option in ("dist", "top", "output", "source-dir"):
        command.add_argument("--" + option, required=True)
    command = commands.add_parser("checksums")
    for option in ("sums", "buildinfo", "source-dir", "version", "prefixes"):
        command.add_argument("--" + option, required=True)
    command.add_argument("files", nargs="+")
    arguments = parser.parse_args()
    {"settle": settle, "zip": make_zip, "checksums": checksums}[arguments.command](arguments)


if __name__ == "__main__":
    main()
