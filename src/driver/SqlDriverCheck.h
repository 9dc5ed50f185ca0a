#pragma once

#include <string>

/// Why Qt had no SQL driver "KTW_QSQLITE" to give: Qt itself tells only that
/// the driver is missing, whether its plugin is not there at all or could
/// not be loaded for a reason the run must not take for that.
struct SqlDriverProblem {
    // The plugin's file, where the program looks for it: in the
    // "sqldrivers" folder beside the program (native bytes).
    std::string pluginPath;
    // The errno of the look at the plugin or its load that failed, or of
    // the read of the program's own path; 0 where none tells one.
    int error = 0;
    // Why, for the log: the system's text of error, or Qt's words.
    std::string reason;
    // Whether the program's own path could not be read (error: why).
    bool programUnknown = false;

    // Returns whether the plugin is not there at all (no sqldrivers folder
    // beside the program, or no plugin in it), as the system says it.
    bool missing() const noexcept;
};

// Returns why Qt gave no driver "KTW_QSQLITE", once it gave none: what the
// plugin left when it ran (Qt's loader's words for Qt's own SQLite plugin),
// else that the program's own path cannot be read (/proc/self/exe), else
// that Qt took another folder for the program's (its own look at that path
// failed), else a look at the plugin's file that fails (ENOENT or ENOTDIR
// where it is not there), else what Qt's loader says of it, else that Qt
// did not load it.
SqlDriverProblem whyNoSqlDriver();
