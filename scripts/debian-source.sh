# Sourced by the scripts that build for Windows from Debian 12's own source packages.
#
# debian_source DIR PACKAGE=VERSION...: unpacks those source packages into DIR, fetched
# from where this machine's own apt configuration takes its packages (a mirror, a proxy),
# with deb-src added in a private copy of its lists under DIR/apt.
debian_source() {
    local work=$1
    shift
    mkdir -p "$work/apt/lists/partial" "$work/apt/sources"
    local source_list source_parts list sources
    eval "$(apt-config shell source_list Dir::Etc::SourceList/f source_parts Dir::Etc::SourceParts/d)"
    for list in "$source_list" "$source_parts"*.list; do
        [ -f "$list" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" > "$work/apt/sources/$(basename "$list")"
    done
    for sources in "$source_parts"*.sources; do
        [ -f "$sources" ] || continue
        sed 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$sources" > "$work/apt/sources/$(basename "$sources")"
    done
    local apt_private=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt/sources"
                       -o Dir::State::Lists="$work/apt/lists")
    # A source without a source index only warns; the packages asked for must be found.
    apt-get "${apt_private[@]}" update >&2 || echo "Some sources have no source packages" >&2
    # Each file is checked against the hash in apt's signed index. A mirror may lack the
    # upstream tarball's own signature (.asc), which only that hash check replaces.
    local uris uri name size hash
    uris=$(apt-get "${apt_private[@]}" source --print-uris "$@" | grep "^'")
    [ -n "$uris" ]
    while read -r uri name size hash; do
        uri=${uri:1:-1} # without its quotes
        if ! curl -fsSL --retry 3 -o "$work/$name" "$uri"; then
            [[ $name == *.asc ]] || return 1
            echo "No $name on the mirror; the tarball is checked by its hash" >&2
            continue
        fi
        echo "${hash#SHA256:}  $work/$name" | sha256sum --check --quiet >&2
    done <<< "$uris"
    local dsc
    for dsc in "$work"/*.dsc; do
        (cd "$work" && dpkg-source --no-check -x "$(basename "$dsc")" >&2)
    done
}
