# What the shell tests share (sourced): their count of results, and free TCP ports on loopback.
passed=0 failed=0
fail() {
    echo "FAILED: $*" >&2
    failed=$((failed + 1))
}
# The count, and the exit status: 0 when nothing failed.
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# A port outside the range the system hands out for port 0, so that no other test takes it
# between the moment it is chosen and the moment something listens on it.
free_port() {
    local port=$((20000 + RANDOM % 10000))
    while in_use "$port"; do port=$((20000 + RANDOM % 10000)); done
    echo "$port"
}
