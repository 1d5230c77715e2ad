#include "core/deployment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "core/text.h"

namespace shipmap::core {

namespace {

constexpr std::size_t kMaxConfigBytes = 64 * 1024;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string config_file() {
    std::string file = env("SHIPMAP_CONFIG");
    return file.empty() ? std::string(kDefaultConfigFile) : file;
}

[[noreturn]] void refuse(const std::string& file, const std::string& why) {
    throw std::runtime_error("o arquivo de configuração " + for_message(file) + " " + why);
}

// The settings of `file`, each with the line that gave it. Only a regular file of at most
// kMaxConfigBytes is read (a FIFO, a device or a folder would hang the run or grow without end);
// opening never blocks. A missing file is an empty configuration unless SHIPMAP_CONFIG named it.
std::map<std::string, std::string> read_config(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int cause = errno;
        if (cause == ENOENT && env("SHIPMAP_CONFIG").empty()) return {};
        refuse(file, std::string(env("SHIPMAP_CONFIG").empty() ? "" : "(SHIPMAP_CONFIG) ") +
                         "não pode ser lido: " + std::strerror(cause));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        refuse(file, std::string("não pode ser lido: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        refuse(file, S_ISDIR(st.st_mode) ? "é uma pasta, não um arquivo"
                                         : "não é um arquivo comum (é um dispositivo, FIFO ou "
                                           "soquete)");
    if (static_cast<std::size_t>(st.st_size) > kMaxConfigBytes)
        refuse(file, "é grande demais (mais de 64 KiB)");
    std::string text(kMaxConfigBytes + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t n = ::read(fd, text.data() + size, text.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) refuse(file, std::string("não pode ser lido: ") + std::strerror(errno));
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > kMaxConfigBytes) refuse(file, "é grande demais (mais de 64 KiB)");
    text.resize(size);

    static constexpr std::string_view kKeys[] = {"role_password", "number_format"};
    std::map<std::string, std::string> values;
    std::map<std::string, int> seen_at;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string bare = trim(line);
        if (bare.empty() || bare.starts_with('#')) continue;
        const std::string where = file + ", linha " + std::to_string(number) + ": ";
        const auto eq = bare.find('=');
        if (eq == std::string::npos)
            throw std::runtime_error("configuração inválida em " + for_message(where) +
                                     "esperava-se chave=valor");
        const std::string key = trim(bare.substr(0, eq));
        bool known = false;
        for (std::string_view k : kKeys) known = known || key == k;
        if (!known)
            throw std::runtime_error("configuração inválida em " + for_message(where) +
                                     "chave desconhecida \"" + for_message(key, 40) +
                                     "\" (as chaves são role_password e number_format)");
        if (const auto first = seen_at.find(key); first != seen_at.end())
            throw std::runtime_error("configuração inválida em " + for_message(where) + "a chave " +
                                     key + " já foi definida na linha " +
                                     std::to_string(first->second));
        seen_at[key] = number;
        values[key] = trim(bare.substr(eq + 1));
    }
    // Like a private key: a password that every user of the machine can read is no secret.
    if (values.contains("role_password") && (st.st_mode & S_IROTH))
        refuse(file,
               "guarda a senha da função (role_password) e pode ser lido por qualquer usuário; "
               "restrinja-o ao dono e ao grupo (chmod o-r " +
                   for_message(file) + ")");
    return values;
}

std::string config_value(const std::string& file, const std::string& key) {
    const auto values = read_config(file);
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

}  // namespace

std::string role_password_setting(RoleServer server) {
    // One rule for both sources: blanks around the value are not part of it.
    if (std::string v = trim(env("SHIPMAP_ROLE_PASSWORD")); !v.empty()) return v;
    const std::string file = config_file();
    if (std::string v = config_value(file, "role_password"); !v.empty()) return v;
    if (server == RoleServer::Production)
        throw std::runtime_error(
            "a senha da função TELVA_USER não está configurada: defina SHIPMAP_ROLE_PASSWORD ou "
            "a linha role_password= em " +
            file + " (a senha de demonstração vale só para as fábricas de exemplo)");
    return std::string(kDemoRolePassword);
}

NumberSeparators number_format_setting() {
    const std::string file = config_file();
    const std::string v = config_value(file, "number_format");
    if (v.empty() || v == "1.234,5") return {',', '.'};
    if (v == "1,234.5") return {'.', ','};
    throw std::runtime_error("a configuração number_format de " + file +
                             " aceita 1.234,5 ou 1,234.5, não \"" + for_message(v) + "\"");
}

}  // namespace shipmap::core
