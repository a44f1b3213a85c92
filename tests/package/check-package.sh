#!/usr/bin/env bash
# Checks of the Debian package, as the distribution checks packages and as a user meets it.
# Nothing is installed on this machine: the checks read the package, or a copy of it unpacked
# into a scratch folder.
#
#   check-package.sh build CPACK BUILD_DIR DEB_DIR    make the package into DEB_DIR
#   check-package.sh CHECK DEB_DIR SOURCE_DIR VERSION  run one check on it:
#     lintian     no errors and no warnings (informational and pedantic tags are printed, not fatal)
#     appstream   the metadata validates and shows the README's screenshots
#     desktop     the desktop entry validates
#     unpacked    the files are all there, the programs start, the manual pages render
#     completion  the bash completion completes commands and Api names in a scripted bash
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

check=$1
if [[ $check == build ]]; then
    cpack=$2 build_dir=$3 deb_dir=$4
    rm -rf "$deb_dir"
    mkdir -p "$deb_dir"
    "$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$deb_dir"
    exit 0
fi

deb_dir=$2 source_dir=$3 version=$4
debs=("$deb_dir"/vantor_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one package in $deb_dir, found: ${debs[*]}"
deb=${debs[0]}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"

case $check in
lintian)
    # A warning that cannot be mended must be suppressed here with the reason beside it.
    lintian --fail-on error,warning --display-info --pedantic --tag-display-limit 0 "$deb"
    ;;

appstream)
    metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
    [[ ${#metainfo[@]} -eq 1 && -f ${metainfo[0]} ]] || fail "no single metainfo file in the package"
    appstreamcli validate --no-net --explain "${metainfo[0]}"
    # The metadata, the desktop entry and the icons as one installed tree.
    appstreamcli validate-tree --no-net "$root"
    grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "${metainfo[0]}" ||
        fail "no release entry for $version"
    # Every screenshot the README shows, and no picture the repository does not have.
    mapfile -t shown < <(grep -o '](docs/[A-Za-z0-9_.-]*\.png)' "$source_dir/README.md" | tr -d '()]' | sort -u)
    [[ ${#shown[@]} -gt 0 ]] || fail "the README shows no screenshots"
    for picture in "${shown[@]}"; do
        grep -q "/${picture#docs/}</image>" "${metainfo[0]}" || fail "the metadata lacks $picture"
    done
    while read -r url; do
        [[ $url == https://* ]] || fail "a screenshot address is not https: $url"
        [[ -f $source_dir/docs/${url##*/} ]] || fail "the metadata shows a picture docs/ does not have: $url"
    done < <(sed -n 's|.*<image>\(.*\)</image>.*|\1|p' "${metainfo[0]}")
    ;;

desktop)
    desktop-file-validate "$root/usr/share/applications/vantor.desktop"
    ;;

unpacked)
    for f in bin/vantor bin/vantor-cli \
        share/applications/vantor.desktop share/mime/packages/vantor-workspace.xml \
        share/icons/hicolor/scalable/apps/vantor.svg \
        share/icons/hicolor/scalable/mimetypes/application-x-vantor-workspace.svg \
        share/man/man1/vantor.1.gz share/man/man1/vantor-cli.1.gz \
        share/bash-completion/completions/vantor-cli \
        share/doc/vantor/copyright share/doc/vantor/changelog.gz; do
        [[ -f $root/usr/$f ]] || fail "the package lacks /usr/$f"
    done
    for size in 16 24 32 48 64 128 256; do
        for png in apps/vantor.png mimetypes/application-x-vantor-workspace.png; do
            icon=$root/usr/share/icons/hicolor/${size}x${size}/$png
            [[ -f $icon ]] || fail "the package lacks the ${size}x${size} icon $png"
            file "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is not a $size x $size PNG"
        done
    done
    for program in vantor vantor-cli; do
        ! ldd "$root/usr/bin/$program" | grep "not found" || fail "$program needs a library that is missing"
    done
    [[ $("$root/usr/bin/vantor-cli" --version) == "vantor-cli $version" ]] || fail "vantor-cli --version"
    [[ $(QT_QPA_PLATFORM=offscreen "$root/usr/bin/vantor" --version 2>/dev/null) == "Vantor $version" ]] ||
        fail "vantor --version"
    QT_QPA_PLATFORM=offscreen "$root/usr/bin/vantor" --help 2>/dev/null | grep -q -- "--version" || fail "vantor --help"
    "$root/usr/bin/vantor-cli" new "$scratch/hello.vantor" >/dev/null
    "$root/usr/bin/vantor-cli" show "$scratch/hello.vantor" | grep -q "^Project Helloworld$" ||
        fail "the unpacked vantor-cli does not read a workspace"

    # The pages render without a complaint from groff; plain ASCII so the text can be matched.
    for page in vantor vantor-cli; do
        text=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>"$scratch/warnings")
        [[ ! -s $scratch/warnings ]] || fail "man $page: $(cat "$scratch/warnings")"
        grep -q "^NAME" <<<"$text" || fail "man $page has no NAME section"
        grep -q "Vantor $version" <<<"$text" || fail "man $page does not name version $version"
    done
    text=$(LC_ALL=C MANWIDTH=80 man -l "$root/usr/share/man/man1/vantor-cli.1.gz")
    for command in $("$root/usr/bin/vantor-cli" __complete 1 vantor-cli "" | tail -n +2); do
        grep -q "^   $command\$" <<<"$text" || fail "man vantor-cli has no section for $command"
    done
    grep -q -- "--api NAME" <<<"$text" || fail "man vantor-cli does not tell of --api NAME"
    ;;

completion)
    mkdir "$scratch/my work"
    workspace="$scratch/my work/hello.vantor"
    "$root/usr/bin/vantor-cli" new "$workspace" >/dev/null
    # A scripted bash: the completion function called as bash calls it on Tab.
    PATH="$root/usr/bin:$PATH" bash --norc --noprofile -c '
        set -u
        source "$1/usr/share/bash-completion/completions/vantor-cli"
        complete -p vantor-cli >/dev/null || { echo "no completion registered for vantor-cli"; exit 1; }
        expect() {
            local wanted=$1
            shift
            COMP_WORDS=("$@")
            COMP_CWORD=$(($# - 1))
            COMP_LINE="$*"
            COMP_POINT=${#COMP_LINE}
            COMPREPLY=()
            _vantor_cli
            if [[ "${COMPREPLY[*]}" != "$wanted" ]]; then
                echo "completing [$*]: got [${COMPREPLY[*]}], wanted [$wanted]"
                exit 1
            fi
        }
        typed=${2// /\\ }
        expect "run" vantor-cli ru
        expect "help" "$1/usr/bin/vantor-cli" hel
        expect "--api" vantor-cli curl "$typed" --ap
        expect "login" vantor-cli run "$typed" --api lo
        expect "users user" vantor-cli map "$typed" --api us
        expect "Helloworld" vantor-cli run "$typed" --project H
        expect "objc java all" vantor-cli export "$typed" --lang ""
        cd "$(dirname "$2")"
        expect "hello.vantor" vantor-cli show hel
    ' _ "$root" "$workspace"
    ;;

*)
    fail "unknown check $check"
    ;;
esac
