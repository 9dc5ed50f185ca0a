#include "driver/SqlDriverCheck.h"

#include "driver/sqlplugin/KtwSqlitePlugin.h"
#include "platform/Descriptor.h"
#include "platform/LexicalPath.h"
#include "platform/PathLookup.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QPluginLoader>
#include <QVariant>

#include <cerrno>

bool SqlDriverProblem::missing() const noexcept
{
    return error == ENOENT || error == ENOTDIR;
}

SqlDriverProblem whyNoSqlDriver()
{
    SqlDriverProblem problem;
    QCoreApplication* application = QCoreApplication::instance();
    // Where Qt looked for it: the program's own folder as Qt knows it.
    const std::string folder =
        platform::pathIn(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(), "sqldrivers");
    problem.pluginPath = platform::pathIn(folder, KTW_SQLITE_PLUGIN_FILE);
    // The plugin ran: its folder and file were there, and it says why it
    // had no driver.
    const QString left = application ? application->property(kKtwSqliteFailure).toString() : QString();
    if (!left.isEmpty()) {
        problem.reason = left.toLocal8Bit().toStdString();
        return problem;
    }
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
