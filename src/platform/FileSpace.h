#pragma once

#include <sys/types.h>

// The room a file takes on its file system: its size, room kept for bytes
// still to come, and the page, the unit in which the kernel writes a file.
namespace platform {

// Cuts the file fd has open for writing to size bytes (or lengthens it with
// zero bytes). Returns false, errno set, when it cannot be resized, as an
// append-only file cannot be cut.
bool resizeFile(int fd, off_t size) noexcept;

// Reserves room for length bytes from offset on in the file fd has open for
// writing, leaving its size as it is, so that writing them later cannot run
// out of room. Returns false, errno set (ENOSPC or EDQUOT when there is no
// room, EOPNOTSUPP where the file system reserves none), when it could not.
bool reserveSpace(int fd, off_t offset, off_t length) noexcept;

// Returns the size of a memory page in bytes, the unit in which the kernel
// writes a file's bytes; -1 when the system does not say.
long pageSize() noexcept;

} // namespace platform
