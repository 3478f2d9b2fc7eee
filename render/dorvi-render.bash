# bash completion for dorvi-render
_dorvi_render()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    case $prev in
        --trim|--balance|--target-lufs|--ceiling)
            # numbers: nothing to offer
            return 0
            ;;
        --out-dir)
            COMPREPLY=( $(compgen -d -- "$cur") )
            return 0
            ;;
        --state|--save-state)
            COMPREPLY=( $(compgen -f -- "$cur") )
            return 0
            ;;
        --plot)
            COMPREPLY=( $(compgen -f -X '!*.[pP][nN][gG]' -- "$cur") $(compgen -d -- "$cur") )
            return 0
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=( $(compgen -W '--trim --invert-left --invert-right --mono --balance --state --save-state
            --target-lufs --ceiling --bs1770-ceiling --best-effort --out-dir --measure --plot --force --json --csv --help --version' -- "$cur") )
        return 0
    fi

    # Inputs and outputs: the audio files it reads, and folders to reach them.
    COMPREPLY=( $(compgen -f -X '!*.@(wav|WAV|bwf|BWF|aif|AIF|aiff|AIFF|aifc|AIFC|flac|FLAC)' -- "$cur") $(compgen -d -- "$cur") )
}
complete -o filenames -F _dorvi_render dorvi-render
