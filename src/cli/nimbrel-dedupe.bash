# bash completion for nimbrel-dedupe (loaded by bash-completion): the options,
# and file names for the lists and for the options that take a file.
#
# The options come from the program's own --help, so that the completion
# offers exactly what the installed program accepts: a help line such as
# "  -o, --unique=FILE" is an option taking a file, "--column=NAME|N" one
# taking a value that cannot be completed, "-q, --quiet" one taking none.
_nimbrel_dedupe()
{
    local cur prev words cword split
    _init_completion -s || return

    local line short long value
    local -a options=()
    local file_options=' ' value_options=' '
    while IFS= read -r line; do
        [[ $line =~ ^[[:space:]]+(-[[:alnum:]],[[:space:]]+)?(--[[:alnum:]-]+)(=([^[:space:]]+))? ]] || continue
        short=${BASH_REMATCH[1]%%,*}
        long=${BASH_REMATCH[2]}
        value=${BASH_REMATCH[4]}
        if [[ $value == FILE ]]; then
            file_options+="$short $long "
            options+=("$long=")
        elif [[ -n $value ]]; then
            value_options+="$short $long "
            options+=("$long=")
        else
            options+=("$long")
        fi
        [[ -n $short ]] && options+=("$short")
    done < <("$1" --help 2>/dev/null)

    if [[ $file_options == *" $prev "* ]]; then
        _filedir
        return
    fi
    [[ $value_options == *" $prev "* ]] && return
    $split && return

    # After "--" every word is a list.
    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _filedir
            return
        fi
    done

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "${options[*]}" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _filedir
} &&
    complete -F _nimbrel_dedupe nimbrel-dedupe
