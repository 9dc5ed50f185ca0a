#pragma once

// The product's places that depend on its options: the output directory,
// the temporary directory and the user's rc file. They live with the command
// line because the output directory reads an option; util's U_Env.h keeps
// the BIN directory.

#include <string>
#include <vector>

class C_CmdArgs;
class U_Product;

namespace U_Env {

// Returns the "outputpath" option of commandLine when it is not empty (as
// given); else the product's OUTPATH variable (internal text, "/" separators;
// "" when it is set to ""); else ".".
std::string outputDirectory(const C_CmdArgs& commandLine);
// Returns outputDirectory of C_CmdArgs::current(); "." while there is none.
std::string outputDirectory();

// Returns the first usable directory (exists, is a directory, a temporary
// name can be made in it) of: the product's TEMPFILES variable (its only
// candidate when set), the TMP variable, the system's temporary directory
// (TMPDIR when set and not empty, else "/tmp"). Throws U_UserException "Error
// finding temporary directory:" with one "Tried" line per candidate when none
// is; the same with an "Unable to look at" line and the reason, at once, for
// a candidate whose look failed for another reason than that it is not
// there, is no directory or takes no file of the user's (an I/O error, say),
// or std::bad_alloc for want of memory there.
std::string tempDirectory(const U_Product& product);

// Returns the product's rc file ("." + its rc name + "rc"), the first
// readable regular file of: the ";"-separated directories of <product>RCPATH,
// the current directory, HOME, that the running user or root owns. "" when
// there is none. Each such file passed over for its owner is added to
// skipped, in the order met: the lookup goes on as if it were not there. A
// look that fails for another reason than that there is no such file to
// read (an I/O error, say) throws U_UserException "ERROR: unable to look
// at", the path and the reason (std::bad_alloc for want of memory).
std::string rcFile(const U_Product& product, std::vector<std::string>& skipped);

} // namespace U_Env
