# The copy is whole, nothing was written outside, and the password never
# reached the log.
cmp data.txt out/new/copy.txt && [ ! -e blocker/copy.txt ] && ! grep -q secret .stdout
