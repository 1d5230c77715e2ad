/* An ODBC driver that connects to nothing and says its server is OtherDB: with it the
 * tests see, through the real driver manager, what the program does with a product it does not
 * speak. It answers only what a connection and SQLGetInfo need. */
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <string.h>

/* The driver manager finds a driver's functions by name at run time, so they must stay exported
   even in a build that hides symbols by default. */
#define EXPORT __attribute__((visibility("default")))

/* Its address is every handle given out, whatever the type: non-null, never dereferenced here, and
   with nothing to free. */
static int handle_tag;

EXPORT SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
    (void)type;
    (void)input;
    *output = &handle_tag;
    return SQL_SUCCESS;
}

EXPORT SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    (void)type;
    (void)handle;
    return SQL_SUCCESS;
}

EXPORT SQLRETURN SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                               SQLINTEGER length) {
    (void)env;
    (void)attribute;
    (void)value;
    (void)length;
    return SQL_SUCCESS;
}

EXPORT SQLRETURN SQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value,
                                   SQLINTEGER length) {
    (void)dbc;
    (void)attribute;
    (void)value;
    (void)length;
    return SQL_SUCCESS;
}

/* Accepts any connection string without parsing it and hands the same string back as the completed
   one. */
EXPORT SQLRETURN SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT in_length,
                                  SQLCHAR* out, SQLSMALLINT out_size, SQLSMALLINT* out_length,
                                  SQLUSMALLINT completion) {
    (void)dbc;
    (void)window;
    (void)completion;
    /* SQL_NTS is negative and marks a terminated string; cast to size_t as it is, it would become
       a huge length. */
    size_t n = in_length == SQL_NTS ? strlen((const char*)in) : (size_t)in_length;
    if (out && out_size > 0) {
        /* Keeps one byte for the terminator: a 20-byte string with out_size 8 copies 7 bytes and
           puts the 0 at out[7]. */
        size_t copy = n < (size_t)out_size - 1 ? n : (size_t)out_size - 1;
        memcpy(out, in, copy);
        out[copy] = 0;
    }
    /* The full length, even when the copy was cut, so that a caller can compare it with its buffer
       size. */
    if (out_length) *out_length = (SQLSMALLINT)n;
    return SQL_SUCCESS;
}

EXPORT SQLRETURN SQLDisconnect(SQLHDBC dbc) {
    (void)dbc;
    return SQL_SUCCESS;
}

EXPORT SQLRETURN SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                            SQLSMALLINT* length) {
    (void)dbc;
    const char* text = type == SQL_DBMS_NAME         ? "OtherDB"
                       : type == SQL_DRIVER_ODBC_VER ? "03.00"
                       : type == SQL_DBMS_VER        ? "15.0"
                                                     : NULL;
    /* Any other type fails with value and length left untouched. */
    if (!text) return SQL_ERROR;
    size_t n = strlen(text);
    /* A null value asks for the length alone; a size of 4 gives "Oth" for the product name, with
       length 7. */
    if (value && size > 0) {
        size_t copy = n < (size_t)size - 1 ? n : (size_t)size - 1;
        memcpy(value, text, copy);
        ((char*)value)[copy] = 0;
    }
    if (length) *length = (SQLSMALLINT)n;
    return SQL_SUCCESS;
}

/* No diagnostics are kept, so even after SQLGetInfo fails a caller reading records stops at the
   first, its outputs unwritten. */
EXPORT SQLRETURN SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                               SQLCHAR* state, SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT size,
                               SQLSMALLINT* length) {
    (void)type;
    (void)handle;
    (void)record;
    (void)state;
    (void)native;
    (void)text;
    (void)size;
    (void)length;
    return SQL_NO_DATA;
}
