/* A loadable SQLite extension that gives a SQLite database the parts of SQL
 * Server's catalogue that the window uses: the database attached again as
 * schema "dbo", a view dbo.sysobjects(name, xtype) listing its tables as user
 * tables, and the functions serverproperty('Machinename') and db_name().
 * Built a second time with TELVARA_NO_NAME_FUNCTIONS for a server that does
 * not answer the name queries. Foreign keys are switched on. */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <string.h>

#ifndef TELVARA_NO_NAME_FUNCTIONS
static void serverproperty(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const unsigned char* property = argc == 1 ? sqlite3_value_text(argv[0]) : 0;
    if (property && sqlite3_stricmp((const char*)property, "Machinename") == 0)
        sqlite3_result_text(context, "TESTHOST", -1, SQLITE_STATIC);
    else
        sqlite3_result_null(context);
}

/* The database file's name without folder and extension. */
static void db_name(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    (void)argc;
    (void)argv;
    const char* path = sqlite3_db_filename(sqlite3_context_db_handle(context), "main");
    const char* name = path ? strrchr(path, '/') : 0;
    name = name ? name + 1 : (path ? path : "");
    const char* dot = strrchr(name, '.');
    sqlite3_result_text(context, name, dot ? (int)(dot - name) : -1, SQLITE_TRANSIENT);
}
#endif

int sqlite3_extension_init(sqlite3* db, char** error, const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    int rc = SQLITE_OK;
#ifndef TELVARA_NO_NAME_FUNCTIONS
    rc = sqlite3_create_function(db, "serverproperty", 1, SQLITE_UTF8, 0, serverproperty, 0, 0);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "db_name", 0, SQLITE_UTF8, 0, db_name, 0, 0);
#endif
    const char* file = sqlite3_db_filename(db, "main");
    if (rc == SQLITE_OK && file && *file) {
        char* sql = sqlite3_mprintf(
            "PRAGMA foreign_keys = ON;"
            "ATTACH DATABASE %Q AS dbo;"
            "CREATE VIEW IF NOT EXISTS dbo.sysobjects AS "
            "SELECT name, 'U' AS xtype FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%%';",
            file);
        rc = sqlite3_exec(db, sql, 0, 0, error);
        sqlite3_free(sql);
    }
    return rc;
}
