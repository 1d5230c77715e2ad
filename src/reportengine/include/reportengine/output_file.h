#pragma once
// Where a finished document goes, and how it gets there without harm to what is there.
//
// A document is written into a temporary file and reaches its path only once complete, so a
// failure or a cancellation leaves the path as it was:
//   - a new name or a regular file: the temporary file is made in the same folder and renamed over
//     the path in one step (an existing file keeps its permissions, a new one follows the umask);
//   - a symbolic link: the same for the file the link finally points to; the link stays a link;
//   - an existing file that is not a regular one (a device, a pipe), or one of the process's own
//     descriptors (/dev/stdout, /dev/fd/N, whatever they lead to): the temporary
//     file is made in the system's temporary folder and its bytes are then written into the path,
//     which is opened for writing and never replaced;
//   - a directory: refused.
// UI thread or any one thread; not shared.

#include <QString>
#include <QTemporaryFile>

namespace shipmap::reportengine {

struct OutputTarget {
    QString path;           // the file written: `path` itself, or where its links finally lead
    bool in_place = false;  // an existing file that is not a regular one
};

// How `path` is written. Throws std::invalid_argument when it is a directory (or a link to one),
// or when a link on the way is one the kernel would not follow for this user (another user's
// link in a sticky folder writable by all, as /tmp).
OutputTarget resolve_output(const QString& path);

// The permissions a file written at `path` gets: those of the file there, which it replaces, else
// those of any new file of the process (0666 less its umask).
unsigned output_permissions(const QString& path);

// True when both paths name one existing file (through links, or hard links, alike).
bool same_existing_file(const QString& a, const QString& b);

namespace detail {
// A temporary file whose failed write says why in errorString() (the system's text for errno, as
// "No space left on device"): QFile leaves "Unknown error" after a full disk, and reports a
// short write as success. Open it unbuffered.
class CheckedTemporaryFile : public QTemporaryFile {
  protected:
    qint64 writeData(const char* data, qint64 size) override;
};
}  // namespace detail

class OutputFile {
  public:
    // Throws std::invalid_argument for a directory, std::runtime_error when the temporary file
    // cannot be made.
    explicit OutputFile(const QString& path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The temporary file to write the document into (open, read-write).
    QTemporaryFile& file() { return temp_; }
    // Puts the document at its place. Throws std::runtime_error, naming the cause, when that
    // fails; the path is then as it was (or, in place, as far as it was written).
    void commit();

  private:
    QString path_;
    OutputTarget target_;
    detail::CheckedTemporaryFile temp_;
};

// Writes a copy of the file `source` to `path` as OutputFile writes any document. Throws
// std::runtime_error naming the cause.
void copy_to_output(const QString& source, const QString& path);

}  // namespace shipmap::reportengine
