#pragma once
// Reading PDFs back with poppler's command-line tools, for the device tests.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace shipmap::reportengine {

// What `program` prints for `args`; a failure of the test when it fails.
inline QString run_tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The positions of `needles` in `haystack`, which must appear in this order.
inline void expect_in_order(const QString& haystack, const QStringList& needles) {
    qsizetype from = 0;
    for (const QString& n : needles) {
        const qsizetype at = haystack.indexOf(n, from);
        ASSERT_GE(at, 0) << "missing or out of order: " << n.toStdString();
        from = at + n.size();
    }
}

}  // namespace shipmap::reportengine
