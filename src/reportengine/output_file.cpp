#include "reportengine/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace shipmap::reportengine {

namespace {

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::string why() { return std::strerror(errno); }

// Writes all of `data` to `fd`; 0, or the errno of the write that failed (ENOSPC for a write
// that made no progress).
int write_all(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<std::size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        data += n;
        size -= n;
    }
    return 0;
}

// The process's file mode creation mask, read without changing it (umask() would change it for
// every thread for a moment).
mode_t process_umask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text))
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) return static_cast<mode_t>(mask & 0777);
            }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// A link the kernel would not follow for this process (fs.protected_symlinks): one in a folder
// that is sticky and writable by all (as /tmp), owned neither by the process's user nor by the
// folder's owner. Following it ourselves would let another user choose what is replaced.
void refuse_foreign_link(const QString& link, const QString& path) {
    struct stat l {
    }, folder{};
    const QString folder_path = QFileInfo(link).absolutePath();
    if (::lstat(native(link).c_str(), &l) != 0 || ::stat(native(folder_path).c_str(), &folder) != 0)
        return;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    if (!shared || l.st_uid == ::geteuid() || l.st_uid == folder.st_uid) return;
    throw std::invalid_argument(
        "\"" + path.toStdString() +
        "\" leva a um link simbólico de outro usuário em uma pasta de uso comum (" +
        folder_path.toStdString() + "), que não é seguido; informe outro arquivo");
}

}  // namespace

qint64 detail::CheckedTemporaryFile::writeData(const char* data, qint64 size) {
    if (const int cause = write_all(handle(), data, size)) {
        setErrorString(QString::fromLocal8Bit(std::strerror(cause)));
        return -1;
    }
    return size;
}

OutputTarget resolve_output(const QString& path) {
    OutputTarget t;
    t.path = path;
    // Follow the links, one level at a time, so that a link to a file not made yet leads to it.
    // The process's own descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) are no files to
    // replace: whatever they lead to is written into where it is.
    for (int depth = 0; depth < 40; ++depth) {
        if (t.path.startsWith("/proc/") || t.path.startsWith("/dev/fd/")) {
            t.in_place = true;
            return t;
        }
        const QFileInfo info(t.path);
        if (!info.isSymLink()) break;
        refuse_foreign_link(t.path, path);
        t.path = info.symLinkTarget();
    }
    struct stat st {};
    if (::stat(native(t.path).c_str(), &st) != 0) return t;  // a new file
    if (S_ISDIR(st.st_mode))
        throw std::invalid_argument("\"" + path.toStdString() +
                                    "\" é uma pasta; informe o nome de um arquivo");
    t.in_place = !S_ISREG(st.st_mode);
    return t;
}

unsigned output_permissions(const QString& path) {
    struct stat st {};
    if (::stat(native(path).c_str(), &st) == 0) return st.st_mode & 07777;
    return 0666 & ~process_umask();
}

bool same_existing_file(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(native(a).c_str(), &sa) != 0 || ::stat(native(b).c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

OutputFile::OutputFile(const QString& path) : path_(path), target_(resolve_output(path)) {
    const QFileInfo info(target_.path);
    const QString folder = target_.in_place ? QDir::tempPath() : info.absolutePath();
    // A short name of its own, which fits wherever the target's name fits.
    temp_.setFileTemplate(folder + "/.shipmap-XXXXXX");
    // Unbuffered: each write reaches the file system at once, so a full disk fails the write that
    // met it, with the system's reason, rather than a later flush with none.
    if (!static_cast<QFile&>(temp_).open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw std::runtime_error("não foi possível criar um arquivo em " + folder.toStdString() +
                                 ": " + temp_.errorString().toStdString());
}

void OutputFile::commit() {
    if (!temp_.flush())
        throw std::runtime_error("não foi possível gravar " + path_.toStdString() + ": " +
                                 temp_.errorString().toStdString());
    if (target_.in_place) {
        // The bytes go into the existing device or pipe, which stays what it is.
        QFile out(target_.path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw std::runtime_error("não foi possível abrir " + path_.toStdString() + ": " +
                                     out.errorString().toStdString());
        temp_.seek(0);
        char buffer[1 << 16];
        for (;;) {
            const qint64 n = temp_.read(buffer, sizeof buffer);
            if (n < 0)
                throw std::runtime_error("não foi possível ler o arquivo temporário: " +
                                         temp_.errorString().toStdString());
            if (n == 0) break;
            if (const int cause = write_all(out.handle(), buffer, n))
                throw std::runtime_error("não foi possível gravar " + path_.toStdString() + ": " +
                                         std::strerror(cause));
        }
        out.close();
        if (out.error() != QFileDevice::NoError)
            throw std::runtime_error("não foi possível gravar " + path_.toStdString() + ": " +
                                     out.errorString().toStdString());
        return;
    }
    ::fchmod(temp_.handle(), output_permissions(target_.path));
    temp_.close();
    // rename() replaces an existing file in one step.
    if (std::rename(native(temp_.fileName()).c_str(), native(target_.path).c_str()) != 0)
        throw std::runtime_error("não foi possível gravar " + path_.toStdString() + ": " + why());
    temp_.setAutoRemove(false);
}

void copy_to_output(const QString& source, const QString& path) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("não foi possível ler " + source.toStdString() + ": " +
                                 in.errorString().toStdString());
    OutputFile output(path);
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            throw std::runtime_error("não foi possível ler " + source.toStdString() + ": " +
                                     in.errorString().toStdString());
        if (n == 0) break;
        if (output.file().write(buffer, n) != n)
            throw std::runtime_error("não foi possível gravar " + path.toStdString() + ": " +
                                     output.file().errorString().toStdString());
    }
    output.commit();
}

}  // namespace shipmap::reportengine
