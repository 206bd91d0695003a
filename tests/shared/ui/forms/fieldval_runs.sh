#!/usr/bin/env bash
# Runs fieldval as a new user would, in a home folder with the project's
# catalogue, and compares every line it prints.
set -euo pipefail
prog=$1
src=$2
bin=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VARN_ROOT=$work VARN_FRONT=headless VARN_CARD=none
unset VARN_KEYS VARN_SHOT
"$src/scripts/prepare-machine" "$bin" > /dev/null
cd "$work/C/VARN"
fail=0

# expect "EXPECTED OUTPUT" ARGS...: the program's result lines (its boxes,
# texts and values; a box's console form may print its text as well).
expect() {
  local want=$1; shift
  local got
  got=$("$prog" "$@" 2> err.txt) || { echo "FAIL: fieldval $* exited $?"; cat err.txt; fail=1; return; }
  got=$(printf '%s\n' "$got" | grep -E '^(box|text|value|result|field|variable) ' || true)
  if [ "$got" != "$want" ]; then
    printf 'FAIL: fieldval %s\n  want: %s\n  got:  %s\n' "$*" "$want" "$got"
    fail=1
  fi
}
nl=$'\n'

# format
expect "text '--' result 2"          format 3 2 0 123
expect "text '00042' result 0"       format 6 5 0 42 zero
expect "text '  -42' result 0"       format 5 5 0 -42 zero
expect "text '*?@#*! :-(' result 2"  format 8 0 0 7 label=1:One
expect "text 'One' result 1"         format 3 5 0 1 label=1:One
expect "text '********' result 2"    format 13 8 0 secret masked
expect "text '    3.1416' result 0"  format 1 10 4 3.14159

# parse
expect "value 99999.9999 result 0"   parse 1 10 4 99999.9999
expect "value -9999.9999 result 0"   parse 1 10 4 -9999.9999
expect "box 2000 Value too large${nl}result -1"  parse 1 10 4 100000
expect "box 2000 Value too small${nl}result -1"  parse 1 10 4 -10000
expect "value 9.999995 result 0"     parse 1 7 5 9.999995
expect "value 99999.5 result 0"      parse 1 5 0 99999.5
expect "value -9999.5 result 0"      parse 1 5 0 -9999.5
expect "box 2000 Error: Unmatched Parentheses${nl}result -1"  parse 1 10 4 "2*(3+4"
expect "box 2000 Error: Division by 0${nl}result -1"          parse 1 10 4 "1/0"
expect "box 2000 Expression Syntax Error${nl}result -1"       parse 1 10 4 "10^400-10^400"
expect "value -99 result 0"          parse 5 3 0 -99
expect "value 999 result 0"          parse 5 3 0 999
expect "box 2000 Value too small${nl}result -1"  parse 5 3 0 -100
expect "box 2000 Value too large${nl}result -1"  parse 5 3 0 1000
expect "box 2000 Value cannot be negative${nl}result -1"  parse 7 3 0 -1
expect "box 2000 Value too large${nl}result -1"  parse 7 3 0 256
expect "value 12 result 0"           parse 3 5 0 12abc
expect "box 2000 Value too large${nl}result -1"  parse 3 5 0 99999999999999999999999

# bits
expect "field -1${nl}variable 0x1230"  bits 5 0x12F0 4 4 3

[ $fail -eq 0 ] && echo "every fieldval run printed what it should"
exit $fail
