#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian package dist/sorvinta_<version>_<arch>.deb from the tree (its tracked files as
# they are now) with Debian's own tools, then checks it with lintian and the metadata validators.
#   scripts/package.sh [--version VERSION]
# The version is the project's (CMakeLists.txt; what `sorvinta --version` prints), written into
# debian/changelog here; --version builds the same tree as another version (the upgrade test).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --package

version=$(sed -n 's/^project(sorvinta VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
if [[ "${1:-}" == "--version" ]]; then
  version="${2:?--version needs a version}"
fi
[[ "$version" =~ ^[0-9][0-9.]*$ ]] || { echo "$0: no usable version: $version" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src="$work/sorvinta-$version"
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
  tar --null -T - --ignore-failed-read -cf - | tar -C "$src" -xf -
sed -i "s/^project(sorvinta VERSION [0-9.]*/project(sorvinta VERSION $version/" "$src/CMakeLists.txt"

# The changelog of a native package: this version, built now.
cat >"$src/debian/changelog" <<CHANGELOG
sorvinta ($version) unstable; urgency=medium

  * Sorvinta $version.

 -- The Sorvinta developers <developers@sorvinta.org>  $(date -R)
CHANGELOG

# SORVINTA_BUILD_JOBS limits the build's parallel jobs (a shared machine).
(cd "$src" && dpkg-buildpackage -b -us -uc --no-sign -j"${SORVINTA_BUILD_JOBS:-$(nproc)}" \
   >"$work/build.log" 2>&1) || {
  tail -n 60 "$work/build.log" >&2
  echo "$0: the package build failed (its log's end above)" >&2
  exit 1
}
mkdir -p dist
arch=$(dpkg --print-architecture)
deb="sorvinta_${version}_${arch}.deb"
mv -f -- "$work/$deb" dist/

# Debian's own checks: no error and no warning.
echo "== lintian"
lintian --fail-on error,warning "dist/$deb"
tree="$work/installed"
dpkg-deb -x "dist/$deb" "$tree"
echo "== appstreamcli validate"
appstreamcli validate --no-net --explain "$tree"/usr/share/metainfo/*.xml
echo "== desktop-file-validate"
desktop-file-validate "$tree/usr/share/applications/sorvinta.desktop"
[[ -x "$tree/usr/bin/sorvinta" ]] || { echo "$0: no sorvinta command in the package" >&2; exit 1; }
echo "dist/$deb ($(du -k "dist/$deb" | cut -f1) KiB)"
