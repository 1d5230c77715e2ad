#pragma once
// A print service of the test's own: the system's CUPS daemon (cupsd) started on a socket in a
// temporary folder, with its own configuration, spool and logs, and queues whose device keeps
// every job in a folder instead of printing it. Nothing of the machine's own print service is
// used or changed; the process (and what it starts) reaches this daemon through CUPS_SERVER.
//
// Making one points the whole process at it (CUPS_SERVER and CUPS_SERVERROOT, which the programs
// it starts inherit, and the client library's server for the calling thread).
//
// unavailable() says why the daemon is not running; tests skip then, except when they run as
// root with cupsd installed, where a daemon that does not start is a failure.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <vector>

namespace shipmap::testing {

class PrivateCups {
  public:
    struct Job {
        int id = 0;
        QString title;    // the job's name
        QString options;  // the options the device was given, as CUPS passes them ("a=b c=d")
        QByteArray document;
    };

    PrivateCups() {
        const QStringList sbin = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};
        cupsd_ = QStandardPaths::findExecutable("cupsd", sbin);
        lpadmin_ = QStandardPaths::findExecutable("lpadmin", sbin);
        lpstat_ = QStandardPaths::findExecutable("lpstat", sbin);
        if (cupsd_.isEmpty() || lpadmin_.isEmpty() || lpstat_.isEmpty()) {
            why_ = "the print service (cupsd, lpadmin, lpstat) is not installed";
            return;
        }
        if (!dir_.isValid()) {
            fail("no temporary folder: " + dir_.errorString());
            return;
        }
        for (const char* sub : {"spool", "cache", "state", "log", "tmp", "jobs", "bin/backend"})
            QDir(dir_.path()).mkpath(sub);
        QFile::link("/usr/lib/cups/daemon", path("bin/daemon"));
        write(path("bin/backend/arquivo"), kBackend, 0700);
        write(path("cupsd.conf"), QString(kCupsdConf).arg(socket()).toUtf8());
        write(path("cups-files.conf"), QString(kFilesConf).arg(dir_.path()).toUtf8());
        qputenv("CUPS_SERVER", socket().toUtf8());
        qputenv("CUPS_SERVERROOT", dir_.path().toUtf8());
        // The client library keeps the server it first used: this daemon from now on.
        cupsSetServer(socket().toUtf8().constData());

        daemon_.setProgram(cupsd_);
        daemon_.setArguments({"-f", "-c", path("cupsd.conf"), "-s", path("cups-files.conf")});
        daemon_.setProcessChannelMode(QProcess::MergedChannels);
        daemon_.start();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 15000) {
            if (daemon_.state() == QProcess::NotRunning) break;
            if (QFile::exists(socket()) && run(lpstat_, {"-r"}).contains("is running")) return;
            QThread::msleep(50);
        }
        fail("cupsd did not start: " + QString::fromUtf8(daemon_.readAll()) +
             QString::fromStdString(log_tail("error_log")));
    }
    ~PrivateCups() {
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(5000)) daemon_.kill();
            daemon_.waitForFinished(2000);
        }
    }
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Why the daemon is not running; empty when it is.
    const QString& unavailable() const { return why_; }

    // Adds a queue whose jobs are kept (see jobs()); `ppd`, when given, is the printer's driver
    // description, whose defaults (say two-sided printing) the printer then has.
    void add_queue(const QString& name, bool make_default, const QByteArray& ppd = {}) {
        QDir(path("jobs")).mkpath(name);
        QStringList args = {"-p", name, "-E", "-v", "arquivo:" + path("jobs/" + name)};
        if (!ppd.isEmpty()) {
            write(path(name + ".ppd"), ppd);
            args << "-P" << path(name + ".ppd");
        }
        admin(args);
        if (make_default) admin({"-d", name});
    }

    // The jobs that reached queue `name`'s device, in order, once there are `count` of them
    // (waiting up to 30 s; fewer is a failure of the test).
    std::vector<Job> jobs(const QString& name, std::size_t count) const {
        QElapsedTimer waited;
        waited.start();
        std::vector<Job> found;
        for (;;) {
            found = kept(name);
            if (found.size() >= count || waited.elapsed() > 30000) break;
            QThread::msleep(50);
        }
        EXPECT_EQ(found.size(), count) << "jobs on " << name.toStdString() << log_tail("error_log");
        return found;
    }

    // Every job the daemon ever took for queue `name` (completed, cancelled or waiting), one
    // line each as lpstat lists them.
    QString every_job(const QString& name) const { return run(lpstat_, {"-W", "all", "-o", name}); }
    // The jobs of queue `name` not finished yet (waiting for their document, held, pending or
    // printing), one line each; a cancelled or completed job is not among them.
    QString unfinished_jobs(const QString& name) const {
        return run(lpstat_, {"-W", "not-completed", "-o", name});
    }

  private:
    // Keeps each job as job-N.pdf with its name in job-N.title and its options in job-N.options.
    static constexpr const char* kBackend =
        "#!/bin/sh\n"
        "if [ $# -eq 0 ]; then echo 'direct arquivo \"Unknown\" \"Arquivo\"'; exit 0; fi\n"
        "dir=${DEVICE_URI#arquivo:}\n"
        "printf '%s' \"$3\" > \"$dir/job-$1.title\" || exit 1\n"
        "printf '%s' \"$5\" > \"$dir/job-$1.options\" || exit 1\n"
        "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi > \"$dir/job-$1.part\" || exit 1\n"
        "mv \"$dir/job-$1.part\" \"$dir/job-$1.pdf\"\n";
    static constexpr const char* kCupsdConf =
        "Listen %1\n"
        "LogLevel info\n"
        "WebInterface No\n"
        "Browsing No\n"
        "DefaultAuthType None\n"
        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    static constexpr const char* kFilesConf =
        "ServerRoot %1\n"
        "ServerBin %1/bin\n"
        "RequestRoot %1/spool\n"
        "TempDir %1/tmp\n"
        "CacheDir %1/cache\n"
        "StateDir %1/state\n"
        "AccessLog %1/log/access_log\n"
        "ErrorLog %1/log/error_log\n"
        "PageLog %1/log/page_log\n"
        "Printcap %1/printcap\n"
        "FileDevice No\n";

    QString path(const QString& relative) const { return dir_.filePath(relative); }
    QString socket() const { return path("cups.sock"); }

    void fail(const QString& why) {
        why_ = why;
        // As root, with the daemon installed, nothing excuses it.
        if (::getuid() == 0) ADD_FAILURE() << why.toStdString();
    }

    static void write(const QString& file, const QByteArray& bytes, int mode = 0644) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        f.write(bytes);
        f.close();
        ::chmod(QFile::encodeName(file).constData(), static_cast<mode_t>(mode));
    }

    static QString run(const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        p.waitForFinished(15000);
        return QString::fromUtf8(p.readAll());
    }

    void admin(const QStringList& args) const {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(lpadmin_, args);
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitCode(), 0)
            << "lpadmin " << args.join(' ').toStdString() << ": " << p.readAll().toStdString();
    }

    std::vector<Job> kept(const QString& name) const {
        std::vector<Job> found;
        const QDir folder(path("jobs/" + name));
        QStringList files = folder.entryList({"job-*.pdf"}, QDir::Files);
        std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
            return a.mid(4).toInt() < b.mid(4).toInt();  // "job-N.pdf" by N
        });
        for (const QString& file : files) {
            Job job;
            const QString base = folder.filePath(file.chopped(4));
            job.id = file.mid(4).chopped(4).toInt();
            job.title = QString::fromUtf8(contents(base + ".title"));
            job.options = QString::fromUtf8(contents(base + ".options"));
            job.document = contents(base + ".pdf");
            found.push_back(job);
        }
        return found;
    }

    static QByteArray contents(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::string log_tail(const QString& log) const {
        const QByteArray text = contents(path("log/" + log));
        std::string tail(1, '\n');
        tail += text.right(3000).toStdString();
        return tail;
    }

    QTemporaryDir dir_{QDir::tempPath() + "/shipmap-cups-XXXXXX"};
    QString cupsd_, lpadmin_, lpstat_, why_;
    QProcess daemon_;
};

// A printer driver description with two-sided printing on by default and Letter paper: a printer
// whose defaults differ from the report's layout.
inline QByteArray two_sided_letter_ppd() {
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"FRENTEV.PPD\"\n"
           "*Manufacturer: \"Teste\"\n"
           "*Product: \"(Arquivo)\"\n"
           "*ModelName: \"Arquivo frente e verso\"\n"
           "*ShortNickName: \"Arquivo frente e verso\"\n"
           "*NickName: \"Arquivo frente e verso\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*LanguageLevel: \"3\"\n"
           "*ColorDevice: False\n"
           "*DefaultColorSpace: Gray\n"
           "*FileSystem: False\n"
           "*Throughput: \"1\"\n"
           "*LandscapeOrientation: Plus90\n"
           "*TTRasterizer: Type42\n"
           "*cupsFilter2: \"application/pdf application/pdf 0 -\"\n"
           "*OpenUI *PageSize/Media Size: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: Letter\n"
           "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*PageSize Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageRegion\n"
           "*DefaultPageRegion: Letter\n"
           "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*PageRegion Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
           "*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: Letter\n"
           "*ImageableArea A4/A4: \"0 0 595 842\"\n"
           "*ImageableArea Letter/Letter: \"0 0 612 792\"\n"
           "*DefaultPaperDimension: Letter\n"
           "*PaperDimension A4/A4: \"595 842\"\n"
           "*PaperDimension Letter/Letter: \"612 792\"\n"
           "*OpenUI *Duplex/2-Sided Printing: PickOne\n"
           "*OrderDependency: 10 AnySetup *Duplex\n"
           "*DefaultDuplex: DuplexNoTumble\n"
           "*Duplex None/Off: \"<</Duplex false>>setpagedevice\"\n"
           "*Duplex DuplexNoTumble/Long Edge: \"<</Duplex true/Tumble false>>setpagedevice\"\n"
           "*Duplex DuplexTumble/Short Edge: \"<</Duplex true/Tumble true>>setpagedevice\"\n"
           "*CloseUI: *Duplex\n";
}

}  // namespace shipmap::testing
