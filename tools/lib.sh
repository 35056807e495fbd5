# Shell helpers that test.sh and demo.sh share; sourced, not run.

# A file's path as Windows programs under Wine see it: Z: is the Unix root.
winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }
