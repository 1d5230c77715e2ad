#pragma once
// The database helper routines the screens share. Each runs on the connection it is given (the
// session's main connection: session::Context::connection()), except the two text routines, with
// a temporary statement that is released on every path. User-interface thread only.

#include <QImage>
#include <memory>
#include <string>

#include "core/datetime.h"
#include "db/query.h"
#include "db/value.h"

namespace shipmap::session {

// The logo of the company selected in the database session (TELVA_FIS.EMPRESA.LOGOTIPO, a BMP
// file image, read by decode_logo), as a new image the caller owns; nullptr when there is no row,
// the logo is null, the bytes are no BMP image or too large, or anything fails (errors are
// swallowed).
std::unique_ptr<QImage> company_logo(db::Connection& connection);

// "SELECT <campo> FROM <tabela> WHERE <campo_chave> = :1", plus "AND (<condicao>)" when the
// condition is not empty, with :1 bound to `valor` (a number as a float, anything else as text).
// Returns the first row's first column in its text form (a NULL value as an empty text), or
// NULL when there is no row.
// Names are placed into the text unchanged: callers pass fixed names only. Errors propagate.
db::Value look_up_value(db::Connection& connection, const std::string& tabela,
                        const std::string& campo, const std::string& campo_chave,
                        const std::string& condicao, const db::Value& valor);

// Replaces `marcador` by `substituicao` in every line of the query's text, line by line (a
// marker split over two lines is not found). Parameters still named keep their values; those the
// replacement adds are new and unbound.
void replace_marker(db::Query& query, const std::string& marcador, const std::string& substituicao);

// The database server's clock (SYSDATE, whole seconds). Errors propagate.
core::DateTime server_clock(db::Connection& connection);

// Every occurrence of `padrao` in `texto`, left to right and without overlap, replaced by
// `substituicao`; replaced text is never searched again; an empty pattern is never found.
std::string replace_text(const std::string& texto, const std::string& padrao,
                         const std::string& substituicao);

// The names the host's code and the library object know these routines by.
inline std::unique_ptr<QImage> LogotipoEmpresa(db::Connection& connection) {
    return company_logo(connection);
}
inline db::Value BuscaValorCampo(db::Connection& connection, const std::string& tabela,
                                 const std::string& campo, const std::string& campo_chave,
                                 const std::string& condicao, const db::Value& valor) {
    return look_up_value(connection, tabela, campo, campo_chave, condicao, valor);
}
inline void SubstituiMarcadorSQL(db::Query& query, const std::string& marcador,
                                 const std::string& substituicao) {
    replace_marker(query, marcador, substituicao);
}
inline core::DateTime DataHoraServidor(db::Connection& connection) {
    return server_clock(connection);
}
inline std::string SubstituiTexto(const std::string& texto, const std::string& padrao,
                                  const std::string& substituicao) {
    return replace_text(texto, padrao, substituicao);
}

}  // namespace shipmap::session
