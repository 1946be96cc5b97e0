# bash completion for sfc-cli. The commands and options are read from the
# program's own help each time, so that they never differ from what it takes.

_sfc_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--board=LO" comes as "--board" "=" "LO": '=' breaks words.
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    # The sfc-cli typed, when it is typed as a path.
    local cli=sfc-cli help
    [[ ${COMP_WORDS[0]} == */* && -x ${COMP_WORDS[0]} ]] && cli=${COMP_WORDS[0]}
    COMPREPLY=()

    # No command yet: the indented names under "Commands:", or the options.
    if ((COMP_CWORD == 1)); then
        help=$("$cli" --help 2>/dev/null)
        if [[ $cur == -* ]]; then
            _sfc_cli_words "$(_sfc_cli_option_names <<<"$help")" "$cur"
        else
            _sfc_cli_words "$(sed -n '/^Commands:$/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$help")" "$cur"
        fi
        return
    fi

    [[ ${COMP_WORDS[1]} != -* ]] || return # only --help and --version go first
    help=$("$cli" "${COMP_WORDS[1]}" --help 2>/dev/null) || return
    # The value of an option that takes one, by what its help calls it.
    local value
    value=$(_sfc_cli_option_value "$prev" <<<"$help")
    if [[ $prev == --board && -n $value ]]; then
        # The first column of `sfc-cli boards`, under its heading line.
        local boards
        boards=$("$cli" boards 2>/dev/null | awk 'NR > 1 && NF == 0 { exit } NR > 1 { print $1 }')
        [[ $cur == *[a-z]* ]] && boards=${boards,,} # a board is taken in any case
        _sfc_cli_words "$boards" "$cur"
    elif [[ -n $value ]]; then
        case $value in
        *DIR*) _sfc_cli_files -d "$cur" ;;
        *FILE* | *PATH*) _sfc_cli_files -f "$cur" ;;
        esac
    elif [[ $cur == -* ]]; then
        _sfc_cli_words "$(_sfc_cli_option_names <<<"$help")" "$cur"
    elif grep -q '^Arguments:$' <<<"$help"; then
        _sfc_cli_files -f "$cur" # the command's FILE
    fi
}

# COMPREPLY: the words of $1 that begin with $2.
_sfc_cli_words()
{
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

# COMPREPLY: file names (-f) or folders (-d) that begin with $2; bash quotes
# them and ends folders with '/'.
_sfc_cli_files()
{
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen "$1" -- "$2")
}

# The options in a help text: Qt writes them two spaces in, as "-h, --help"
# or "--board <NAME>", and the description two spaces or more after.
_sfc_cli_option_names()
{
    awk '/^  -/ { sub(/^  /, ""); sub(/  .*/, ""); gsub(/,/, "")
                  for (i = 1; i <= NF; i++) if ($i ~ /^-/) print $i }'
}

# What the help calls the value of option $1 ("NAME", "PATH|LETTER"); nothing
# for an option that takes none.
_sfc_cli_option_value()
{
    awk -v option="$1" '/^  -/ { sub(/^  /, ""); sub(/  .*/, ""); gsub(/,/, "")
        for (i = 1; i <= NF; i++) if ($i == option && $NF ~ /^<.*>$/) { print substr($NF, 2, length($NF) - 2); exit } }'
}

complete -F _sfc_cli sfc-cli
