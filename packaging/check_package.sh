#!/usr/bin/env bash
# Checks of the Debian package, run by CTest.
#   check_package.sh build BUILD_DIR OUT_DIR    cpack, lintian, desktop entry and metainfo checks
#   check_package.sh install OUT_DIR            apt-get install the package, smoke-test the installed program
set -euo pipefail

case "$1" in
build)
    build=$2 out=$3
    rm -rf "$out" && mkdir -p "$out"
    cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake"
    deb=$(ls "$out"/nirvelle_*_amd64.deb)
    echo "== lintian $deb"
    lintian --fail-on error --tag-display-limit 0 "$deb"
    echo "== desktop entry and metainfo as installed"
    root=$out/root
    dpkg-deb -x "$deb" "$root"
    desktop-file-validate "$root"/usr/share/applications/*.desktop
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
    ;;
install)
    out=$2
    deb=$(ls "$out"/nirvelle_*_amd64.deb)
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! sudo -n true 2>/dev/null; then
            echo "installing the package needs root or password-less sudo; skipped"
            exit 77
        fi
        sudo=(sudo -n)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends --reinstall -o DPkg::Lock::Timeout=600 "$(realpath "$deb")"
    # A first start with an empty home: defaults, no message, files in place.
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen /usr/bin/nirvelle --smoke-test
    test -f "$home/.local/share/nirvelle/setting.dat"
    test ! -e /usr/bin/setting.dat
    /usr/bin/nirvelle --version
    echo "installed program started, settings in $home/.local/share/nirvelle"
    ;;
*)
    sed -n '2,4p' "$0"
    exit 2
    ;;
esac
