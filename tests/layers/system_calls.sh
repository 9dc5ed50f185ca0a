#!/usr/bin/env bash
# system_calls.sh <src directory>: fails where a source outside platform/
# reaches the kernel itself: it includes a header of the system's interface
# (<unistd.h>, <fcntl.h>, <sys/...>, <linux/...>, <poll.h>, <spawn.h>,
# <signal.h>, <csignal>, <dirent.h>) or calls one of the system's functions
# by its global name ("::open(", "::close(" ...). platform/ is the one room
# that talks to the kernel; everything else calls its functions.
set -u
src=${1:?usage: system_calls.sh <src directory>}
[ -d "$src/platform" ] || { echo "system_calls: no platform folder under $src" >&2; exit 2; }

headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd\.h|fcntl\.h|poll\.h|spawn\.h|signal\.h|csignal|dirent\.h|sys/[a-z_]+\.h|linux/[a-z_]+\.h)>'
calls='(^|[^A-Za-z0-9_>])::(open|openat|close|read|write|pread|pwrite|readv|writev|lseek|fstat|fstatat|stat|lstat|statx|fsync|fdatasync|ftruncate|fallocate|flock|fcntl|ioctl|dup|dup2|dup3|pipe|pipe2|poll|unlink|unlinkat|rename|renameat|renameat2|mkdir|mkdirat|rmdir|link|linkat|symlink|readlink|readlinkat|access|faccessat|chmod|fchmod|fchown|fchownat|utimensat|futimens|opendir|fdopendir|readdir|closedir|getcwd|chdir|fork|vfork|execv|execvp|execve|posix_spawn|posix_spawnp|waitpid|waitid|wait4|kill|killpg|sigaction|sigprocmask|pthread_sigmask|raise|_exit|syscall|prctl|getuid|geteuid|getgid|getegid|getpid|setrlimit|getrlimit|sysconf|clock_gettime|mmap|munmap|fileno|isatty)\('

found=$(grep -rnE "$headers|$calls" "$src" --include='*.h' --include='*.cpp' | grep -v "^$src/platform/")
if [ -n "$found" ]; then
    printf '%s\n' "$found" | sed "s#^$src/##"
    echo "system_calls: $(printf '%s\n' "$found" | wc -l) system calls or headers outside platform/"
    exit 1
fi
echo "system_calls: no system header or call outside platform/"
