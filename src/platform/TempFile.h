#pragma once

#include <cstdio>
#include <string>

#include <sys/types.h>

// The program's own temporary files: converted copies of input files and the
// new files that replace message files and "patch.xml". All are named in one
// way, "<prefix><process id, 10 digits>-<64 random bits, 16 hex digits>.tmp":
// of one length for a prefix, so a name fits wherever the file it stands for
// does; telling which process made it, so that what a killed run left behind
// can be told from what a live one is still writing; and with a part that no
// one else can know beforehand, so that no other user can take a run's names
// from it in a directory that others write (/tmp).
namespace platform {

// The fresh names one process tries in a directory before it gives up: each
// was taken only by a chance of one in 2^64.
constexpr int kTemporaryNameTries = 8;

// Returns a fresh name (no directory) of this process for prefix, its random
// part drawn anew; "" when the system gives no random bits.
std::string temporaryName(const std::string& prefix);

// Returns the process whose temporary name with prefix name is; 0 when it is
// none.
pid_t processOfTemporaryName(const std::string& name, const std::string& prefix);

// Removes, in the directory dirfd, the files that processes which have
// ended left under temporary names of prefix: only regular files of exactly
// that form, owned by the running user, whose process is gone (one of a
// live process may be a file being written). One pass over the directory;
// nothing happens when it cannot be read.
void removeStaleTemporaries(int dirfd, const std::string& prefix);

// Returns "<directory>/<a temporary name of prefix>" that did not exist when
// it was made; "" with errno set when none can be: ENOENT or ENOTDIR where
// the directory is not there or no directory, the errno of access(2)
// (EACCES, EROFS) where no file may be made in it, EEXIST when
// kTemporaryNameTries fresh names were all taken, or that of a look or of
// the random source that failed. No file is created. The first call for a
// directory in a process removes the stale temporaries of prefix there. A
// look that a signal cuts off is made again.
std::string temporaryName(const std::string& directory, const std::string& prefix);

// Creates path for writing, exclusively (never following a planted link,
// never truncating someone else's file), mode 0600. The stream, or null
// when the file exists already or cannot be made.
std::FILE* createExclusive(const std::string& path, bool binary);

} // namespace platform
