#!/usr/bin/env bash
# Builds the Debian package, has Debian's checker (lintian) pass it without an error or a warning,
# installs it as a user would, uses its programs from the PATH, has appstreamcli pass the software
# centres' metadata without an error or a warning, drives the bash completion from where
# bash-completion loads it, and removes the package again, checking that nothing is left behind.
# Needs root (CI runs as root) and a built build/ (make test).
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "package-check: run as root (it installs the package)" >&2; exit 1; }
scripts/install-deps.sh package

rm -f build/tarnwell_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/tarnwell_*.deb)
echo "== built $deb"

# Errors and warnings fail; the notes (I:) are shown. The notes that remain are the texts the
# programs must show as they are, misspellings included (spelling-error-in-binary), and the .comment
# section that CPack's strip leaves.
lintian --allow-root --display-info --fail-on error,warning "$deb" || {
    echo "package-check: lintian found errors or warnings in $deb" >&2
    exit 1
}
echo "== lintian: no errors, no warnings"

# The software centres' metadata with what it points to in the package: the launcher, which must
# be there, with its categories.
tree=$(mktemp -d)
dpkg-deb -x "$deb" "$tree"
appstreamcli validate-tree --no-net --explain "$tree" || {
    rm -rf "$tree"
    echo "package-check: appstreamcli found errors or warnings in the metadata of $deb" >&2
    exit 1
}
rm -rf "$tree"
echo "== appstreamcli validate-tree: no errors, no warnings"

export DEBIAN_FRONTEND=noninteractive
metainfo=/usr/share/metainfo/org.example.tarnwell.metainfo.xml
completion=/usr/share/bash-completion/completions/tarnwell-cli
apt-get install -y -qq "./$deb" >/dev/null
for f in /usr/bin/tarnwell /usr/bin/tarnwell-cli /usr/bin/qtx-printer-sim /usr/share/applications/tarnwell.desktop \
    /usr/share/icons/hicolor/128x128/apps/tarnwell.png /usr/share/man/man1/tarnwell-cli.1.gz \
    /usr/share/man/man1/tarnwell.1.gz \
    /usr/share/man/man1/qtx-printer-sim.1.gz \
    /usr/share/doc/tarnwell/copyright /usr/share/doc/tarnwell/changelog.gz /usr/share/tarnwell/profile.schema.json \
    /usr/lib/udev/rules.d/70-tarnwell.rules "$metainfo" "$completion"; do
    [ -e "$f" ] || { echo "package-check: $f was not installed" >&2; exit 1; }
done
echo "== $(tarnwell-cli --version); $(tarnwell --version)"

# The software centres' metadata as installed.
appstreamcli validate --no-net --explain "$metainfo" || {
    echo "package-check: appstreamcli found errors or warnings in $metainfo" >&2
    exit 1
}
echo "== appstreamcli validate: no errors, no warnings in $metainfo"
# The completion as bash-completion loads it for the tarnwell-cli on the PATH.
tests/cli/completion_test.sh tarnwell-cli || {
    echo "package-check: the installed bash completion does not complete as it should" >&2
    exit 1
}

work=$(mktemp -d)
qtx-printer-sim --tcp 0 >"$work/sim.out" &
sim=$!
trap 'kill $sim 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do grep -q listening "$work/sim.out" && break; sleep 0.1; done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.out")
(cd / && tarnwell-cli --device "socket://127.0.0.1:$port" check)
kill $sim

apt-get remove -y -qq tarnwell >/dev/null
for f in /usr/bin/tarnwell /usr/bin/tarnwell-cli /usr/bin/qtx-printer-sim /usr/lib/udev/rules.d/70-tarnwell.rules \
    "$metainfo" "$completion"; do
    [ ! -e "$f" ] || { echo "package-check: $f is still there after removal" >&2; exit 1; }
done
echo "1 passed, 0 failed"
