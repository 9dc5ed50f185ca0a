#pragma once

#include <QSqlDriverPlugin>

// The property of the application that the plugin sets when Qt's SQLite
// plugin could not be loaded for want of memory: Qt then tells only that the
// driver is missing, and memory is the run's own failure.
inline constexpr char kKtwSqliteOutOfMemory[] = "ktwSqliteOutOfMemory";
// The property of the application where the plugin leaves, as text, why it
// had no driver to hand back (Qt's loader's words, or that Qt has no SQLite
// plugin): Qt itself tells only that the driver is missing.
inline constexpr char kKtwSqliteFailure[] = "ktwSqliteFailure";

/// The SQL driver "KTW_QSQLITE" that the run asks Qt for: it hands back Qt's
/// own SQLite driver, found as a plugin on Qt's plugin path, so that baseline
/// databases open as plain SQLite files.
class KtwSqlitePlugin : public QSqlDriverPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QSqlDriverFactoryInterface" FILE "ktw_qsqlite.json")

public:
    // A new stock SQLite driver for "KTW_QSQLITE"; null for any other key or
    // when Qt's SQLite plugin cannot be found or loaded (kKtwSqliteFailure
    // set to why, and kKtwSqliteOutOfMemory when that was for want of
    // memory).
    QSqlDriver* create(const QString& key) override;
};
