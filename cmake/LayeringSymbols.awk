# Reads the global symbols of the project's libraries: a line "#lib <library> <level> <level name>" before
# each library's symbols, which are in nm's portable form ("<symbol> <type> [<value> <size>]"). Prints one
# line per pair of libraries where the first uses a symbol that only libraries of a higher level define
# (or, for a library outside the test support, only the test support):
#   <user> (<level name>) uses <symbol> of <definer> (<level name>)[ and <n> more]
# Symbols a library defines itself, and those no project library defines, are not looked at.
$1 == "#lib" { lib = $2; level[lib] = $3; name[lib] = $4; next }
NF >= 2 && $2 ~ /^[A-Za-z]$/ && lib != "" {
    if ($2 == "U" || $2 == "w" || $2 == "v") {
        if (!((lib, $1) in used)) { used[lib, $1] = 1; usedList[++usedCount] = lib SUBSEP $1 }
    } else if (!((lib, $1) in defines)) {
        defines[lib, $1] = 1
        definers[$1] = definers[$1] " " lib
    }
}
function reaches(user, definer) {
    if (name[definer] == "testing" && name[user] != "testing") return 1
    return level[definer] + 0 > level[user] + 0
}
END {
    for (i = 1; i <= usedCount; ++i) {
        split(usedList[i], pair, SUBSEP)
        user = pair[1]; symbol = pair[2]
        if ((user, symbol) in defines || !(symbol in definers)) continue
        n = split(substr(definers[symbol], 2), libs, " ")
        upward = 1
        for (j = 1; j <= n; ++j) if (!reaches(user, libs[j])) { upward = 0; break }
        if (!upward) continue
        key = user " " libs[1]
        if (!(key in first)) { first[key] = symbol; order[++keys] = key }
        else more[key]++
    }
    for (k = 1; k <= keys; ++k) {
        split(order[k], pair, " ")
        printf "  %s (%s) uses %s of %s (%s)%s\n", pair[1], name[pair[1]], first[order[k]], pair[2], name[pair[2]],
               more[order[k]] ? " and " more[order[k]] " more" : ""
    }
}
