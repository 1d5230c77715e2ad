#include "reportengine/table_export.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QFileInfo>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "core/format_settings.h"
#include "core/system_error.h"
#include "core/text.h"
#include "reportengine/cancelled.h"
#include "reportengine/format.h"
#include "reportengine/output_file.h"

namespace shipmap::reportengine {

namespace {

// The rows a sheet holds below its header: Excel's limit less one.
constexpr int kMaxSheetRows = 1048575;

// Throws Cancelled when the caller's `go_on` says stop.
void stop_unless(const std::function<bool()>& go_on) {
    if (go_on && !go_on()) throw Cancelled("exportação cancelada");
}

// A table's columns bound to its pipeline's fields.
struct BoundColumn {
    const ExportColumn* column;
    int field;
    DisplayFormat format;
    int decimals;  // a number's decimals as its format prints them; -1: as it is
};

// The decimals a number pattern prints ("#,0.000" three); -1 for no pattern.
int decimals_of(const std::string& pattern) {
    if (pattern.empty()) return -1;
    const std::string first = pattern.substr(0, pattern.find(';'));
    const auto point = first.find('.');
    if (point == std::string::npos) return 0;
    int decimals = 0;
    for (std::size_t i = point + 1; i < first.size() && (first[i] == '0' || first[i] == '#'); ++i)
        ++decimals;
    return decimals;
}

double rounded(double value, int decimals) {
    if (decimals < 0 || !std::isfinite(value)) return value;
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

std::vector<BoundColumn> bind(const ExportTable& table) {
    std::vector<BoundColumn> bound;
    for (const ExportColumn& c : table.columns) {
        const int field = table.rows->field_index(c.field);
        if (field < 0)
            throw std::invalid_argument("export: no field " + c.field + " in " + table.name);
        bound.push_back({&c, field, DisplayFormat(c.format),
                         c.kind == ExportColumn::Kind::Number ? decimals_of(c.format) : -1});
    }
    return bound;
}

[[noreturn]] void cannot_write(const QString& path, const std::string& why) {
    throw std::runtime_error("não foi possível gravar " + path.toStdString() + ": " + why);
}

// ---- CSV

// A text a spreadsheet would run as a formula.
bool formula_like(const std::string& text) {
    return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                             text[0] == '\t' || text[0] == '\r');
}

void append_field(std::string& line, std::string text, char separator) {
    if (formula_like(text)) text.insert(text.begin(), '\'');
    const bool quoted =
        text.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string::npos;
    if (!quoted) {
        line += text;
        return;
    }
    line += '"';
    for (char ch : text) {
        if (ch == '"') line += '"';
        line += ch;
    }
    line += '"';
}

int write_csv(const ExportTable& table, const QString& path, const std::function<bool()>& go_on) {
    const std::vector<BoundColumn> columns = bind(table);
    const char separator = core::format_settings().decimal_separator == ',' ? ';' : ',';
    OutputFile output(path);
    QFile& file = output.file();
    std::string line = "\xEF\xBB\xBF";
    const auto flush = [&](bool always) {
        if (!always && line.size() < (1 << 16)) return;
        if (file.write(line.data(), static_cast<qint64>(line.size())) !=
            static_cast<qint64>(line.size()))
            cannot_write(path, file.errorString().toStdString());
        line.clear();
    };
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) line += separator;
        // Headers are ours: never formulas, so written as they are.
        const std::string& header = columns[i].column->header;
        if (header.find_first_of(std::string{separator, '"'}) == std::string::npos)
            line += header;
        else
            append_field(line, header, separator);
    }
    line += "\r\n";
    Pipeline& rows = *table.rows;
    for (int r = 0; r < rows.row_count(); ++r) {
        stop_unless(go_on);
        rows.move_to(r);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) line += separator;
            const Value v = rows.value(columns[i].field);
            if (is_missing(v)) continue;
            std::string text = columns[i].format.format(v);
            // The file is the UTF-8 it says it is, and holds no NUL, whatever a text brought.
            if (!core::is_clean_utf8(text)) text = core::clean_utf8(text);
            // Numbers and dates are ours to write: a negative weight is no formula.
            if (columns[i].column->kind != ExportColumn::Kind::Text && !text.empty() &&
                text[0] == '-')
                line += text.find(separator) == std::string::npos ? text : '"' + text + '"';
            else
                append_field(line, std::move(text), separator);
        }
        line += "\r\n";
        flush(false);
    }
    flush(true);
    output.commit();
    return rows.row_count();
}

// ---- XLSX

// Excel's spelling of a date-time pattern: minutes are "mm" after an hour, not "nn".
std::string excel_datetime_format(const std::string& pattern) {
    std::string out = pattern;
    for (char& ch : out)
        if (ch == 'n') ch = 'm';
    return out;
}

// Excel's spelling of a number pattern: grouping written out as "#,##0".
std::string excel_number_format(const std::string& pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 3, "#,0") == 0) {
            out += "#,##0";
            i += 2;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// ---- XLSX through libxlsxwriter

// libxlsxwriter tells its own failures on standard error ("[ERROR]..."), compiled in with no switch
// to turn it off; each failure also comes back to us and is told in Portuguese. So while one of its
// calls runs, the C library's stderr (which glibc lets a program assign) is a stream that drops
// what it gets; a line another thread wrote to stderr in that moment would go too (the program's
// own threads write nothing there while an export runs). errno is kept as the call left it.
class QuietLibrary {
  public:
    QuietLibrary() : saved_(stderr) {
        if (FILE* s = sink()) stderr = s;
        errno = 0;
    }
    ~QuietLibrary() {
        const int cause = errno;
        stderr = saved_;
        errno = cause;
    }
    QuietLibrary(const QuietLibrary&) = delete;
    QuietLibrary& operator=(const QuietLibrary&) = delete;

  private:
    static FILE* sink() {
        static FILE* const stream = [] {
            cookie_io_functions_t io{};
            io.write = [](void*, const char*, std::size_t size) -> ssize_t {
                return static_cast<ssize_t>(size);
            };
            return fopencookie(nullptr, "w", io);
        }();
        return stream;
    }
    FILE* saved_;
};

// Runs one libxlsxwriter call quietly; `cause` gets the errno it left (0: none).
template <class Call>
auto quietly(int& cause, Call&& call) {
    QuietLibrary quiet;
    auto result = call();
    cause = errno;
    return result;
}

// A libxlsxwriter error in Portuguese.
std::string library_error_text(lxw_error error) {
    switch (error) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return "memória insuficiente";
        case LXW_ERROR_CREATING_XLSX_FILE:
            return "o arquivo da planilha não pôde ser criado";
        case LXW_ERROR_CREATING_TMPFILE:
            return "um arquivo temporário da planilha não pôde ser criado";
        case LXW_ERROR_READING_TMPFILE:
            return "um arquivo temporário da planilha não pôde ser lido";
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_PARAMETER_ERROR:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return "a compactação da planilha falhou";
        case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
        case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
        case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
        case LXW_ERROR_SHEETNAME_ALREADY_USED:
            return "nome de folha inválido";
        case LXW_ERROR_32_STRING_LENGTH_EXCEEDED:
        case LXW_ERROR_128_STRING_LENGTH_EXCEEDED:
        case LXW_ERROR_255_STRING_LENGTH_EXCEEDED:
        case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
            return "um texto passa do limite de 32.767 caracteres de uma célula";
        default:
            return "erro " + std::to_string(static_cast<int>(error)) +
                   " da biblioteca de planilhas";
    }
}

[[noreturn]] void cannot_write_book(const QString& path, const std::string& what, int cause) {
    throw std::runtime_error("não foi possível gravar a planilha " + path.toStdString() + ": " +
                             what + (cause ? ": " + core::system_error_text(cause) : ""));
}

// A text as a cell holds it: without what XML 1.0 cannot hold (libxlsxwriter writes a text as it
// is given), and with a "_xHHHH_" of the text's own written "_x005F_xHHHH_", since a spreadsheet
// reads "_xHHHH_" as the character HHHH and "_x005F_" as "_". libxlsxwriter writes a CR as
// "_x000D_", so "_xHHHH" before a CR is such a sequence too.
std::string cell_text(std::string_view text) {
    std::string safe = core::xml_safe_utf8(text);
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t at = safe.find("_x"); at != std::string::npos; at = safe.find("_x", at + 1)) {
        if (at + 7 <= safe.size() && hex(safe[at + 2]) && hex(safe[at + 3]) && hex(safe[at + 4]) &&
            hex(safe[at + 5]) && (safe[at + 6] == '_' || safe[at + 6] == '\r')) {
            safe.insert(at + 1, "x005F_");
            at += 6;
        }
    }
    return safe;
}

// Descriptors the writer may hold at once besides one per sheet: the finished document, the
// package being assembled and one of its parts, the workbook read back, and two to spare.
constexpr int kBookFiles = 6;

// The private folder where libxlsxwriter writes the workbook and its temporary files (it makes
// them beside the workbook unless told otherwise, and a killed run would leave them there):
// $TMPDIR/shipmap-xlsx-<pid>-XXXXXX, mode 0700, removed with what it holds when the writing ends.
// A run killed before that leaves its folder; the next export removes every such folder of the
// user's whose process is gone.
constexpr std::string_view kFolderPrefix = "shipmap-xlsx-";

void remove_abandoned_folders(const std::filesystem::path& temp) {
    std::error_code ec;
    std::filesystem::directory_iterator it(temp, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, kFolderPrefix.size(), kFolderPrefix) != 0) continue;
        long pid = 0;
        const char* digits = name.c_str() + kFolderPrefix.size();
        const auto [after, parsed] = std::from_chars(digits, name.c_str() + name.size(), pid);
        if (parsed != std::errc() || after == digits || *after != '-' || pid <= 0) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still there
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
    }
}

class BookFolder {
  public:
    explicit BookFolder(const QString& path) {
        const std::filesystem::path temp = QFile::encodeName(QDir::tempPath()).toStdString();
        remove_abandoned_folders(temp);
        std::string name =
            (temp / (std::string(kFolderPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (!::mkdtemp(name.data()))
            cannot_write_book(path, "a pasta temporária não pôde ser criada em " + temp.string(),
                              errno);
        folder_ = name;
    }
    ~BookFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    BookFolder(const BookFolder&) = delete;
    BookFolder& operator=(const BookFolder&) = delete;

    const std::string& path() const { return folder_; }

  private:
    std::string folder_;
};

// A workbook being written; one that did not close is freed without writing anything.
struct Workbook {
    lxw_workbook* book = nullptr;
    ~Workbook() {
        if (!book) return;
        int ignored = 0;
        quietly(ignored, [this] {
            lxw_workbook_free(book);
            return 0;
        });
    }
};

// Copies the finished workbook into the document's temporary file.
void copy_book(const std::string& book, OutputFile& output, const QString& path) {
    const int in = ::open(book.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) cannot_write_book(path, "a planilha pronta não pôde ser lida", errno);
    const int out = output.file().handle();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int cause = errno;
            ::close(in);
            cannot_write_book(path, "a planilha pronta não pôde ser lida", cause);
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                const int cause = w < 0 ? errno : ENOSPC;
                ::close(in);
                cannot_write_book(path, "o arquivo não pôde ser gravado", cause);
            }
            done += w;
        }
    }
    ::close(in);
}

int write_xlsx(const std::vector<ExportTable>& tables, const QString& path,
               const std::function<bool()>& go_on) {
    // Checked first: a process short of descriptors stops here, before any file is made.
    if (const int shortage = core::open_files_short(static_cast<int>(tables.size()) + kBookFiles))
        cannot_write_book(path, "faltam descritores de arquivo", shortage);
    std::vector<std::vector<BoundColumn>> bound;
    for (const ExportTable& table : tables) {
        bound.push_back(bind(table));
        if (table.rows->row_count() > kMaxSheetRows)
            throw std::runtime_error(
                "a folha \"" + table.name + "\" teria " + std::to_string(table.rows->row_count()) +
                " linhas; uma planilha comporta no máximo " + std::to_string(kMaxSheetRows));
    }
    const BookFolder folder(path);
    OutputFile output(path);
    const std::string book_path = folder.path() + "/planilha.xlsx";
    std::string tmpdir = folder.path();
    lxw_workbook_options options{};
    // Rows go to the file as they are written (strings inline, no shared-string table).
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    int cause = 0;
    Workbook workbook;
    workbook.book = quietly(cause, [&] { return workbook_new_opt(book_path.c_str(), &options); });
    if (!workbook.book)
        cannot_write_book(path, library_error_text(LXW_ERROR_MEMORY_MALLOC_FAILED),
                          cause ? cause : ENOMEM);
    lxw_format* header = quietly(cause, [&] { return workbook_add_format(workbook.book); });
    if (!header)
        cannot_write_book(path, library_error_text(LXW_ERROR_MEMORY_MALLOC_FAILED), ENOMEM);
    format_set_bold(header);
    const auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR) cannot_write_book(path, library_error_text(e), cause);
    };

    int written = 0;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const ExportTable& table = tables[t];
        const std::vector<BoundColumn>& columns = bound[t];
        // At most 31 characters (not bytes).
        const std::string sheet_name =
            core::xml_safe_utf8(QString::fromStdString(table.name).left(31).toStdString());
        check(quietly(cause, [&] {
            return workbook_validate_sheet_name(workbook.book, sheet_name.c_str());
        }));
        lxw_worksheet* sheet = quietly(
            cause, [&] { return workbook_add_worksheet(workbook.book, sheet_name.c_str()); });
        if (!sheet)
            cannot_write_book(path, "a folha \"" + sheet_name + "\" não pôde ser criada",
                              cause ? cause : ENOMEM);
        std::vector<lxw_format*> formats;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const ExportColumn& col = *columns[c].column;
            lxw_format* f = nullptr;
            if ((col.kind == ExportColumn::Kind::Number && !col.format.empty()) ||
                col.kind == ExportColumn::Kind::DateTime) {
                f = quietly(cause, [&] { return workbook_add_format(workbook.book); });
                if (!f)
                    cannot_write_book(path, library_error_text(LXW_ERROR_MEMORY_MALLOC_FAILED),
                                      ENOMEM);
                format_set_num_format(
                    f, col.kind == ExportColumn::Kind::Number
                           ? excel_number_format(col.format).c_str()
                           : excel_datetime_format(col.format.empty() ? "dd/mm/yyyy hh:nn:ss"
                                                                      : col.format)
                                 .c_str());
            }
            formats.push_back(f);
            // Widths go before the first row in constant-memory mode.
            check(quietly(cause, [&] {
                return worksheet_set_column(
                    sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                    std::max<double>(col.width, col.header.size()) + 2, nullptr);
            }));
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string text = cell_text(columns[c].column->header);
            check(quietly(cause, [&] {
                return worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), text.c_str(),
                                              header);
            }));
        }
        quietly(cause, [&] {
            worksheet_freeze_panes(sheet, 1, 0);
            return 0;
        });

        Pipeline& rows = *table.rows;
        std::vector<double> sums(columns.size(), 0.0);
        for (int r = 0; r < rows.row_count(); ++r) {
            stop_unless(go_on);
            rows.move_to(r);
            const auto row = static_cast<lxw_row_t>(r + 1);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const Value v = rows.value(columns[c].field);
                if (is_missing(v)) continue;
                const auto col = static_cast<lxw_col_t>(c);
                switch (columns[c].column->kind) {
                    case ExportColumn::Kind::Number:
                        sums[c] += numeric_value(v);
                        check(quietly(cause, [&] {
                            return worksheet_write_number(
                                sheet, row, col, rounded(numeric_value(v), columns[c].decimals),
                                formats[c]);
                        }));
                        continue;
                    case ExportColumn::Kind::DateTime:
                        if (const auto* t = std::get_if<core::DateTime>(&v)) {
                            const core::CivilDateTime d = core::to_civil(*t);
                            lxw_datetime when{d.year, d.month,  d.day,
                                              d.hour, d.minute, static_cast<double>(d.second)};
                            check(quietly(cause, [&] {
                                return worksheet_write_datetime(sheet, row, col, &when, formats[c]);
                            }));
                            continue;
                        }
                        break;
                    case ExportColumn::Kind::Text:
                        break;
                }
                const std::string text = cell_text(columns[c].format.format(v));
                check(quietly(cause, [&] {
                    return worksheet_write_string(sheet, row, col, text.c_str(), nullptr);
                }));
            }
        }
        const auto last_row = static_cast<lxw_row_t>(rows.row_count());
        if (!table.totals.empty()) {
            const auto row = static_cast<lxw_row_t>(last_row + 1);
            const std::string caption = cell_text(table.totals);
            check(quietly(cause, [&] {
                return worksheet_write_string(sheet, row, 0, caption.c_str(), header);
            }));
            for (std::size_t c = 1; c < columns.size(); ++c) {
                if (columns[c].column->kind != ExportColumn::Kind::Number) continue;
                check(quietly(cause, [&] {
                    return worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c),
                                                  rounded(sums[c], columns[c].decimals),
                                                  formats[c]);
                }));
            }
        }
        if (table.filter && !columns.empty())
            check(quietly(cause, [&] {
                return worksheet_autofilter(sheet, 0, 0, last_row,
                                            static_cast<lxw_col_t>(columns.size() - 1));
            }));
        written += rows.row_count();
    }
    const lxw_error closed = quietly(cause, [&] { return workbook_close(workbook.book); });
    workbook.book = nullptr;  // closed or not, workbook_close() has freed it
    check(closed);
    copy_book(book_path, output, path);
    output.commit();
    return written;
}

}  // namespace

std::span<const ExportFormatInfo> export_formats() {
    static constexpr ExportFormatInfo kFormats[] = {
        {ExportFormat::Xlsx, "xlsx", "Planilha do Excel"},
        {ExportFormat::Csv, "csv", "Arquivo CSV"},
    };
    return kFormats;
}

std::optional<ExportFormat> export_format_of(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const ExportFormatInfo& f : export_formats())
        if (suffix == QLatin1String(f.suffix)) return f.format;
    return std::nullopt;
}

int export_tables(const std::vector<ExportTable>& tables, ExportFormat format, const QString& path,
                  const std::function<bool()>& go_on) {
    if (tables.empty() || !tables.front().rows)
        throw std::invalid_argument("export_tables: no table");
    return format == ExportFormat::Csv ? write_csv(tables.front(), path, go_on)
                                       : write_xlsx(tables, path, go_on);
}

}  // namespace shipmap::reportengine
