#pragma once

#include "platform/FileAt.h"

#include <string>

struct stat;

// Looking a name up as the kernel does, but following a symbolic link only
// where its owner is the running user or root, or owns what it leads to: a
// run may be root's over a directory that another user owns, and a link
// that user made there must lead root to that user's own files only.
//
// The rule holds in every directory, for every link on the way. It is not the
// kernel's rule for sticky directories (protected_symlinks), which compares
// the link's owner with the follower and the directory's owner; this one
// compares it with the owner of what the link leads to.
namespace platform {

// The lookup's own outcomes, given where an errno goes but never one: past
// the kernel's errors (which end at 4095), so that a real ENOLINK or ESTALE
// keeps its own meaning and its own text.
//
// A symbolic link that the rule does not follow.
constexpr int kRefusedLink = 4096 + 1;
// A directory name that leads elsewhere than when it was first opened.
constexpr int kSwappedDirectory = 4096 + 2;

// Returns whether a link in the state link may be followed to the file in the
// state target: the link is the running user's or root's, or its owner owns
// the target too.
bool mayFollowLink(const struct stat& link, const struct stat& target) noexcept;

// Returns an O_PATH descriptor (close-on-exec) of the file file names, which
// the caller closes: opened without any effect on it (a device is not opened,
// a FIFO not waited on), every link on the way followed only where
// mayFollowLink allows, and a link as the last component followed only where
// followLast is set (else the descriptor is the link's).
//
// Returns -1 with errno otherwise: kRefusedLink for a link the rule refuses,
// ELOOP for more than 40 links, the error of an unreachable file, or the
// errno of the lookup that failed (ENOENT, ENOTDIR, EACCES, EMFILE, ...). A
// step of the lookup that a signal cuts off is made again.
int openPathAt(const FileAt& file, bool followLast);

// Returns the text of error for a log: its own words for kRefusedLink and
// kSwappedDirectory, the system's otherwise.
std::string openFailureText(int error);

} // namespace platform
