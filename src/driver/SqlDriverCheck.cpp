#include "driver/SqlDriverCheck.h"

#include "driver/sqlplugin/KtwSqlitePlugin.h"
#include "platform/Descriptor.h"
#include "platform/LexicalPath.h"
#include "platform/ModuleFileName.h"
#include "platform/PathLookup.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QPluginLoader>
#include <QVariant>

#include <cerrno>

bool SqlDriverProblem::missing() const noexcept
{
    return !programUnknown && (error == ENOENT || error == ENOTDIR);
}

namespace {

// Fills problem where Qt looked elsewhere than beside the program (whose
// folder, as the kernel names it, is folder): Qt's own look at the
// program's path failed, and a plugin not found there says nothing of the
// one beside the program. Returns false where Qt looked there.
bool qtLookedElsewhere(const std::string& folder, SqlDriverProblem& problem)
{
    const QString qtFolder = QCoreApplication::applicationDirPath();
    if (qtFolder == QFile::decodeName(folder.c_str()))
        return false;
    problem.reason = qtFolder.isEmpty()
                         ? std::string("Qt could not tell the program's folder")
                         : "Qt took " + QFile::encodeName(qtFolder).toStdString() + " for the program's folder";
    return true;
}

} // namespace

SqlDriverProblem whyNoSqlDriver()
{
    SqlDriverProblem problem;
    QCoreApplication* application = QCoreApplication::instance();
    // Where the plugin belongs: the program's own folder, which Qt is not
    // trusted to know.
    const std::string program = platform::moduleFileName();
    const int programError = errno;
    const std::string folder = program.empty() ? QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString()
                                               : platform::directoryPart(program);
    problem.pluginPath = platform::pathIn(platform::pathIn(folder, "sqldrivers"), KTW_SQLITE_PLUGIN_FILE);
    // The plugin ran: its folder and file were there, and it says why it
    // had no driver.
    const QString left = application ? application->property(kKtwSqliteFailure).toString() : QString();
    if (!left.isEmpty()) {
        problem.reason = left.toLocal8Bit().toStdString();
        return problem;
    }
    if (program.empty()) {
        problem.programUnknown = true;
        problem.error = programError;
        problem.reason = "the program's own path cannot be read: " + platform::openFailureText(programError);
        return problem;
    }
    if (qtLookedElsewhere(folder, problem))
        return problem;
    // Read as Qt reads it: a folder or file that is not there is told apart
    // from one that cannot be looked at or opened.
    const platform::Descriptor plugin(platform::openRegularFile(problem.pluginPath, O_RDONLY));
    if (!plugin.isOpen()) {
        problem.error = errno;
        problem.reason = problem.error == EINVAL ? std::string("not a regular file")
                                                 : platform::openFailureText(problem.error);
        return problem;
    }
    QPluginLoader loader(QFile::decodeName(problem.pluginPath.c_str()));
    errno = 0;
    if (!loader.load()) {
        if (errno == ENOMEM)
            problem.error = ENOMEM;
        problem.reason = loader.errorString().toLocal8Bit().toStdString();
        return problem;
    }
    problem.reason = "Qt did not load it";
    return problem;
}
