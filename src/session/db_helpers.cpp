#include "session/db_helpers.h"

#include "db/error.h"
#include "session/logo.h"

namespace shipmap::session {

std::unique_ptr<QImage> company_logo(db::Connection& connection) {
    try {
        db::Query q(connection);
        q.add_line("SELECT LOGOTIPO FROM TELVA_FIS.EMPRESA");
        q.add_line(" WHERE CODIGO_EMPRESA = TELVA.PKG_TELVA.GET_EMPRESA");
        q.open();
        if (q.eof()) return nullptr;
        const db::Value logo = q.value("LOGOTIPO");
        if (logo.is_null()) return nullptr;
        return decode_logo(logo.is_blob() ? logo.as_blob().data : logo.as_text());
    } catch (...) {
        return nullptr;
    }
}

db::Value look_up_value(db::Connection& connection, const std::string& tabela,
                        const std::string& campo, const std::string& campo_chave,
                        const std::string& condicao, const db::Value& valor) {
    db::Query q(connection);
    q.add_line("SELECT " + campo + " FROM " + tabela + " WHERE " + campo_chave + " = :1");
    if (!condicao.empty()) q.add_line("AND (" + condicao + ")");
    db::Param& p = q.param("1");
    if (valor.is_null())
        p.set_null(db::FieldType::Text);
    else if (valor.is_integer() || valor.is_float())
        p.set_float(valor.as_float());
    else if (valor.is_datetime())
        p.set_datetime(valor.as_datetime());
    else
        p.set_text(valor.as_text());
    q.open();
    if (q.eof()) return db::Value();
    const db::Value v = q.value(0);
    // A found row whose value is NULL is found all the same: its text form is empty.
    if (v.is_null()) return db::Value(std::string());
    return db::Value(db::text_form(v, q.fields()[0].spec.type));
}

core::DateTime server_clock(db::Connection& connection) {
    db::Query q(connection);
    q.set_sql("SELECT SYSDATE \"Data\" FROM DUAL");
    q.open();
    const core::DateTime value = q.value("Data").as_datetime();
    q.close();
    return value;
}

}  // namespace shipmap::session
