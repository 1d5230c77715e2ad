// The plant's stored routines, as functions of each session of the plant database.
//
//   TELVA.SET_NLS_PARAMETERS()             marks the session's language settings as set (the
//                                          date format DD/MM/YYYY HH24:MI:SS for dates that
//                                          meet text functions, as the translator's runtime has)
//   TELVA.PKG_TELVA.SET_EMPRESA(code)      the session's current company becomes `code`
//   TELVA.PKG_TELVA.GET_EMPRESA()          the session's current company (0 after connecting)
//   TELVA.PERMISSAO_EMPRESA(code)          1 when the session's user may see the company
//                                          (a TELVA.USUARIO_EMPRESA row), else 0
//   TELVA_VEN.NOTAS_PEDIDO(order)          the order's outgoing invoice numbers (TIPO_NOTA 'S' of
//                                          TELVA_FIS.NOTA_FISCAL), ascending, joined by ", ";
//                                          NULL when it has none
//   TELVA_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO(line, day)
//                                          traced carcasses (RASTREADO 'S') of the line's
//                                          slaughter lots slaughtered on that day; an empty day
//                                          counts nothing and gives 0
//
// Procedures return NULL. The routines read the plant's tables with the session's access checks
// bypassed, as stored routines run with their owner's rights.

#include <sqlite3.h>

#include <cmath>
#include <string>

#include "plantdb/plant_driver.h"

namespace shipmap::plantdb {

namespace {

PlantSessionState& state(sqlite3_context* ctx) {
    return *static_cast<PlantSessionState*>(sqlite3_user_data(ctx));
}

// A statement prepared once per session and reset for each use.
class Statement {
  public:
    Statement(sqlite3_context* ctx, const char* sql) {
        PlantSessionState& s = state(ctx);
        auto it = s.statements.find(sql);
        if (it != s.statements.end()) {
            stmt_ = it->second;
        } else {
            s.internal = true;
            const int rc =
                sqlite3_prepare_v2(sqlite3_context_db_handle(ctx), sql, -1, &stmt_, nullptr);
            s.internal = false;
            if (rc != SQLITE_OK) {
                error_ = sqlite3_errmsg(sqlite3_context_db_handle(ctx));
                stmt_ = nullptr;
                return;
            }
            s.statements.emplace(sql, stmt_);
        }
    }
    ~Statement() {
        if (stmt_) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // False (with the error set on ctx) when the statement could not be prepared.
    bool ok(sqlite3_context* ctx) const {
        if (!stmt_) sqlite3_result_error(ctx, error_.c_str(), -1);
        return stmt_ != nullptr;
    }
    sqlite3_stmt* get() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    std::string error_;
};

void set_nls_parameters(sqlite3_context* ctx, int, sqlite3_value**) {
    state(ctx).nls_set = true;
    sqlite3_result_null(ctx);
}

void set_empresa(sqlite3_context* ctx, int, sqlite3_value** argv) {
    state(ctx).company =
        sqlite3_value_type(argv[0]) == SQLITE_NULL ? 0.0 : sqlite3_value_double(argv[0]);
    sqlite3_result_null(ctx);
}

void get_empresa(sqlite3_context* ctx, int, sqlite3_value**) {
    const double c = state(ctx).company;
    if (std::floor(c) == c && std::fabs(c) < 9e15)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(c));
    else
        sqlite3_result_double(ctx, c);
}

void permissao_empresa(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    Statement st(
        ctx, "SELECT 1 FROM \"TELVA.USUARIO_EMPRESA\" WHERE USUARIO = ?1 AND CODIGO_EMPRESA = ?2");
    if (!st.ok(ctx)) return;
    const std::string& user = state(ctx).user;
    sqlite3_bind_text(st.get(), 1, user.c_str(), static_cast<int>(user.size()), SQLITE_TRANSIENT);
    sqlite3_bind_value(st.get(), 2, argv[0]);
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_result_error(ctx, sqlite3_errmsg(sqlite3_context_db_handle(ctx)), -1);
        return;
    }
    sqlite3_result_int(ctx, rc == SQLITE_ROW ? 1 : 0);
}

void notas_pedido(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Statement st(ctx,
                 "SELECT NUMERO_NOTA FROM \"TELVA_FIS.NOTA_FISCAL\""
                 " WHERE SEQUENCIAL_PEDIDO = ?1 AND TIPO_NOTA = 'S' ORDER BY NUMERO_NOTA");
    if (!st.ok(ctx)) return;
    sqlite3_bind_value(st.get(), 1, argv[0]);
    std::string numbers;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        if (!numbers.empty()) numbers += ", ";
        numbers += reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    }
    if (rc != SQLITE_DONE) {
        sqlite3_result_error(ctx, sqlite3_errmsg(sqlite3_context_db_handle(ctx)), -1);
        return;
    }
    if (numbers.empty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, numbers.c_str(), static_cast<int>(numbers.size()),
                            SQLITE_TRANSIENT);
}

void total_abatido_rastreado(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    Statement st(ctx,
                 "SELECT COUNT(*) FROM \"TELVA_PEC.REGISTRO_ABATE\" R"
                 " JOIN \"TELVA_PEC.LOTE_ABATE\" L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE"
                 // '+' keeps the line out of the index choice: the day's index finds few rows.
                 " WHERE +L.ID_LINHA_PRODUCAO = ?1 AND R.RASTREADO = 'S'"
                 " AND R.DATA_ABATE >= substr(?2, 1, 10) AND R.DATA_ABATE < date(substr(?2, 1, "
                 "10), '+1 day')");
    if (!st.ok(ctx)) return;
    sqlite3_bind_value(st.get(), 1, argv[0]);
    sqlite3_bind_value(st.get(), 2, argv[1]);
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW) {
        sqlite3_result_error(ctx, sqlite3_errmsg(sqlite3_context_db_handle(ctx)), -1);
        return;
    }
    sqlite3_result_int64(ctx, sqlite3_column_int64(st.get(), 0));
}

struct Routine {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    // Reads only: the same arguments give the same answer within one statement, so SQLite may
    // evaluate a call whose arguments are constants once per statement instead of once per row.
    bool deterministic;
};

constexpr Routine kRoutines[] = {
    {"TELVA.SET_NLS_PARAMETERS", 0, set_nls_parameters, false},
    {"TELVA.PKG_TELVA.SET_EMPRESA", 1, set_empresa, false},
    {"TELVA.PKG_TELVA.GET_EMPRESA", 0, get_empresa, false},
    {"TELVA.PERMISSAO_EMPRESA", 1, permissao_empresa, true},
    {"TELVA_VEN.NOTAS_PEDIDO", 1, notas_pedido, true},
    {"TELVA_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO", 2, total_abatido_rastreado, true},
};

}  // namespace

void register_routines(sqlite3* db, PlantSessionState* s) {
    for (const Routine& r : kRoutines) {
        const int flags =
            SQLITE_UTF8 | SQLITE_DIRECTONLY | (r.deterministic ? SQLITE_DETERMINISTIC : 0);
        if (sqlite3_create_function_v2(db, r.name, r.args, flags, s, r.fn, nullptr, nullptr,
                                       nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot register ") + r.name + ": " +
                                     sqlite3_errmsg(db));
    }
}

}  // namespace shipmap::plantdb
