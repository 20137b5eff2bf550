// SQLite, loaded on the first call of the database layer (LazyLibrary.hpp).
#pragma once

#include <sqlite3.h>

#include "LazyLibrary.hpp"

// Every function of the header that the library exports (a macro of the header's own keeps its
// meaning).
#ifndef sqlite3_aggregate_context
#define sqlite3_aggregate_context(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_aggregate_context)(__VA_ARGS__)
#endif
#ifndef sqlite3_aggregate_count
// The macros are function-like, so only a name followed by a parenthesis is redirected. A bare
// name, as when a function's address is taken, still means the header's own declaration and would
// need the library at link time.
#define sqlite3_aggregate_count(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_aggregate_count)(__VA_ARGS__)
#endif
#ifndef sqlite3_auto_extension
// Registers for the whole process, not for one connection: connections opened afterwards run the
// extension. sqlite3_cancel_auto_extension takes back one entry and sqlite3_reset_auto_extension
// takes back them all.
#define sqlite3_auto_extension(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_auto_extension)(__VA_ARGS__)
#endif
#ifndef sqlite3_autovacuum_pages
#define sqlite3_autovacuum_pages(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_autovacuum_pages)(__VA_ARGS__)
#endif
#ifndef sqlite3_backup_finish
// Owed once for each handle sqlite3_backup_init returned, also after a failed step, since it is
// what releases the handle and the locks on the source.
#define sqlite3_backup_finish(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_backup_finish)(__VA_ARGS__)
#endif
#ifndef sqlite3_backup_init
// Returns null on failure and leaves the error on the destination connection, so that is the one
// to ask for the message.
#define sqlite3_backup_init(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_backup_init)(__VA_ARGS__)
#endif
#ifndef sqlite3_backup_pagecount
#define sqlite3_backup_pagecount(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_backup_pagecount)(__VA_ARGS__)
#endif
#ifndef sqlite3_backup_remaining
// Brought up to date only by sqlite3_backup_step, like the page count above, so before the first
// step it tells nothing useful.
#define sqlite3_backup_remaining(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_backup_remaining)(__VA_ARGS__)
#endif
#ifndef sqlite3_backup_step
// A negative page count copies all that remains. SQLITE_OK means more pages are left and
// SQLITE_DONE that the copy is complete; busy and locked results can be tried again.
#define sqlite3_backup_step(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_backup_step)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_blob
// Parameters are numbered from 1, unlike result columns. The last argument settles ownership: with
// SQLITE_STATIC the bytes must outlive the binding, with SQLITE_TRANSIENT the library copies them.
// A null pointer binds NULL, whatever the length.
#define sqlite3_bind_blob(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_blob)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_blob64
#define sqlite3_bind_blob64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_blob64)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_double
#define sqlite3_bind_double(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_double)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_int
// Takes a 32-bit int, so a 64-bit key passed here would be narrowed silently; sqlite3_bind_int64
// is the one for keys.
#define sqlite3_bind_int(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_int)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_int64
#define sqlite3_bind_int64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_int64)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_null
// A parameter that was never bound already reads as NULL; this is needed when a statement is
// reused and an earlier value must go.
#define sqlite3_bind_null(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_null)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_parameter_count
// Gives the largest parameter index, not how many are written: a statement whose only parameter is
// ?5 yields 5.
#define sqlite3_bind_parameter_count(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_parameter_count)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_parameter_index
// The name includes its prefix character, as in ":id". The result is 0 when the statement has no
// such parameter, which is never a valid index.
#define sqlite3_bind_parameter_index(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_parameter_index)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_parameter_name
#define sqlite3_bind_parameter_name(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_parameter_name)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_pointer
#define sqlite3_bind_pointer(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_pointer)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_text
// The length is in bytes, and a negative one means up to the terminating zero. Pass the real
// length for text that may contain zero bytes. Ownership works as for sqlite3_bind_blob.
#define sqlite3_bind_text(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_text)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_text16
// The length still counts bytes, not UTF-16 units: three units are 6.
#define sqlite3_bind_text16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_text16)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_text64
#define sqlite3_bind_text64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_text64)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_value
#define sqlite3_bind_value(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_value)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_zeroblob
// Reserves a BLOB of the given size to be filled later through sqlite3_blob_write, which cannot
// change a BLOB's length.
#define sqlite3_bind_zeroblob(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_zeroblob)(__VA_ARGS__)
#endif
#ifndef sqlite3_bind_zeroblob64
#define sqlite3_bind_zeroblob64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_bind_zeroblob64)(__VA_ARGS__)
#endif
#ifndef sqlite3_blob_bytes
#define sqlite3_blob_bytes(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_blob_bytes)(__VA_ARGS__)
#endif
#ifndef sqlite3_blob_close
// Releases the handle even when it returns an error, so it must not be called again for the same
// handle. A null handle is a harmless no-op.
#define sqlite3_blob_close(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_blob_close)(__VA_ARGS__)
#endif
#ifndef sqlite3_blob_open
// Addresses one value by database, table, column and rowid, so it does not work on a WITHOUT ROWID
// table. A flags value of 0 opens for reading only.
#define sqlite3_blob_open(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_blob_open)(__VA_ARGS__)
#endif
#ifndef sqlite3_blob_read
// A range that passes the end fails as a whole: on a 10-byte BLOB, 4 bytes from offset 8 read
// nothing. Callers have to clamp the count with sqlite3_blob_bytes first.
#define sqlite3_blob_read(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_blob_read)(__VA_ARGS__)
#endif
#ifndef sqlite3_blob_reopen
// Moves an open handle to another row of the same table and column. If it fails, the handle is
// aborted and can only be closed.
#define sqlite3_blob_reopen(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_blob_reopen)(__VA_ARGS__)
#endif
#ifndef sqlite3_blob_write
// Overwrites in place and cannot lengthen the value. A change to the row by other means expires
// the handle, and later reads and writes return SQLITE_ABORT.
#define sqlite3_blob_write(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_blob_write)(__VA_ARGS__)
#endif
#ifndef sqlite3_busy_handler
// A connection has one busy handler, so this and sqlite3_busy_timeout replace each other's
// setting.
#define sqlite3_busy_handler(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_busy_handler)(__VA_ARGS__)
#endif
#ifndef sqlite3_busy_timeout
// The time is in milliseconds; zero or less removes the handler, and a locked database is then
// reported at once.
#define sqlite3_busy_timeout(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_busy_timeout)(__VA_ARGS__)
#endif
#ifndef sqlite3_cancel_auto_extension
#define sqlite3_cancel_auto_extension(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_cancel_auto_extension)(__VA_ARGS__)
#endif
#ifndef sqlite3_changes
// Counts the rows of the latest INSERT, UPDATE or DELETE and leaves out those changed by triggers.
// Other statements do not reset it, so after a CREATE TABLE it still shows the earlier number.
#define sqlite3_changes(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_changes)(__VA_ARGS__)
#endif
#ifndef sqlite3_changes64
// The 64-bit count is a later addition to the library, and the soname in the macro does not tell
// releases apart, so an older installed library may not export it.
#define sqlite3_changes64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_changes64)(__VA_ARGS__)
#endif
#ifndef sqlite3_clear_bindings
// sqlite3_reset keeps the bindings; this sets them to NULL so that a reused statement carries no
// old values.
#define sqlite3_clear_bindings(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_clear_bindings)(__VA_ARGS__)
#endif
#ifndef sqlite3_close
// Returns SQLITE_BUSY and leaves the connection open while statements, BLOB handles or backups are
// unfinished, so these have to be released first.
#define sqlite3_close(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_close)(__VA_ARGS__)
#endif
#ifndef sqlite3_close_v2
// Accepts a connection with unfinished statements and frees it when the last of them is finalized.
// The caller must not use the connection handle again either way.
#define sqlite3_close_v2(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_close_v2)(__VA_ARGS__)
#endif
#ifndef sqlite3_collation_needed
#define sqlite3_collation_needed(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_collation_needed)(__VA_ARGS__)
#endif
#ifndef sqlite3_collation_needed16
#define sqlite3_collation_needed16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_collation_needed16)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_blob
// The pointer belongs to the statement and dies with the next step, reset or finalize, or with a
// conversion of the same column. A zero-length BLOB gives null, so null alone does not prove SQL
// NULL.
#define sqlite3_column_blob(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_blob)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_bytes
// Ask for it after sqlite3_column_blob or sqlite3_column_text, not before: those may convert the
// value, and the size then refers to the converted form.
#define sqlite3_column_bytes(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_bytes)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_bytes16
#define sqlite3_column_bytes16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_bytes16)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_count
// Zero for a statement that returns no columns, which can be known before it is stepped.
#define sqlite3_column_count(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_count)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_database_name
// The database, table and origin name functions exist only in a library built with column
// metadata. Defining the macro costs nothing until a call is compiled.
#define sqlite3_column_database_name(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_database_name)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_database_name16
#define sqlite3_column_database_name16(...) \
  ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_database_name16)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_decltype
// Gives the type text from the table's definition, so it is null for an expression such as
// count(*).
#define sqlite3_column_decltype(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_decltype)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_decltype16
#define sqlite3_column_decltype16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_decltype16)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_double
#define sqlite3_column_double(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_double)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_int
// Keeps only the low 32 bits of a larger integer, without an error; sqlite3_column_int64 returns
// the whole value.
#define sqlite3_column_int(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_int)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_int64
#define sqlite3_column_int64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_int64)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_name
#define sqlite3_column_name(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_name)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_name16
#define sqlite3_column_name16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_name16)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_origin_name
#define sqlite3_column_origin_name(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_origin_name)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_origin_name16
#define sqlite3_column_origin_name16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_origin_name16)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_table_name
#define sqlite3_column_table_name(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_table_name)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_table_name16
#define sqlite3_column_table_name16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_table_name16)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_text
// The text is UTF-8 and zero-terminated, and null for SQL NULL. It has the same short life as the
// pointer from sqlite3_column_blob.
#define sqlite3_column_text(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_text)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_text16
#define sqlite3_column_text16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_text16)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_type
// Read this before the column's value is fetched in another type, since after a conversion the
// reported type is no longer defined.
#define sqlite3_column_type(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_type)(__VA_ARGS__)
#endif
#ifndef sqlite3_column_value
#define sqlite3_column_value(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_column_value)(__VA_ARGS__)
#endif
#ifndef sqlite3_commit_hook
// A non-zero result from the callback turns the commit into a rollback. A connection has one such
// hook, and the call returns the previous hook's argument.
#define sqlite3_commit_hook(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_commit_hook)(__VA_ARGS__)
#endif
#ifndef sqlite3_compileoption_get
#define sqlite3_compileoption_get(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_compileoption_get)(__VA_ARGS__)
#endif
#ifndef sqlite3_compileoption_used
#define sqlite3_compileoption_used(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_compileoption_used)(__VA_ARGS__)
#endif
#ifndef sqlite3_complete
// Looks only at tokens, to see whether the text ends in a finished statement. A true result does
// not mean that the SQL would compile.
#define sqlite3_complete(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_complete)(__VA_ARGS__)
#endif
#ifndef sqlite3_complete16
#define sqlite3_complete16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_complete16)(__VA_ARGS__)
#endif
#ifndef sqlite3_config
// Variadic in C, so the argument types must match the option exactly; nothing converts them. Most
// options are accepted only before the library is initialized, and opening a connection
// initializes it.
#define sqlite3_config(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_config)(__VA_ARGS__)
#endif
#ifndef sqlite3_context_db_handle
#define sqlite3_context_db_handle(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_context_db_handle)(__VA_ARGS__)
#endif
#ifndef sqlite3_create_collation
#define sqlite3_create_collation(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_create_collation)(__VA_ARGS__)
#endif
#ifndef sqlite3_create_collation16
#define sqlite3_create_collation16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_create_collation16)(__VA_ARGS__)
#endif
#ifndef sqlite3_create_collation_v2
// The destructor callback is not run when this call fails, so the caller then still has to release
// the argument itself.
#define sqlite3_create_collation_v2(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_create_collation_v2)(__VA_ARGS__)
#endif
#ifndef sqlite3_create_filename
#define sqlite3_create_filename(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_create_filename)(__VA_ARGS__)
#endif
#ifndef sqlite3_create_function
// An argument count of -1 accepts any number. Functions of one name with different counts exist
// side by side, so replacing one needs the same count.
#define sqlite3_create_function(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_create_function)(__VA_ARGS__)
#endif
#ifndef sqlite3_create_function16
#define sqlite3_create_function16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_create_function16)(__VA_ARGS__)
#endif
#ifndef sqlite3_create_function_v2
#define sqlite3_create_function_v2(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_create_function_v2)(__VA_ARGS__)
#endif
#ifndef sqlite3_create_module
#define sqlite3_create_module(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_create_module)(__VA_ARGS__)
#endif
#ifndef sqlite3_create_module_v2
// Unlike the collation variant, this runs the destructor on failure too, so the caller must not
// free the data a second time.
#define sqlite3_create_module_v2(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_create_module_v2)(__VA_ARGS__)
#endif
#ifndef sqlite3_create_window_function
// The step, final, value and inverse callbacks work on one aggregate context, and inverse has to
// undo exactly what step added for a row leaving the window.
#define sqlite3_create_window_function(...) \
  ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_create_window_function)(__VA_ARGS__)
#endif
#ifndef sqlite3_data_count
// Non-zero only while a row is at hand, that is after a step that returned SQLITE_ROW;
// sqlite3_column_count does not depend on stepping.
#define sqlite3_data_count(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_data_count)(__VA_ARGS__)
#endif
#ifndef sqlite3_database_file_object
#define sqlite3_database_file_object(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_database_file_object)(__VA_ARGS__)
#endif
#ifndef sqlite3_db_cacheflush
#define sqlite3_db_cacheflush(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_db_cacheflush)(__VA_ARGS__)
#endif
#ifndef sqlite3_db_config
// Variadic like sqlite3_config, but for one connection: an int where the option wants a pointer
// compiles and fails at run time.
#define sqlite3_db_config(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_db_config)(__VA_ARGS__)
#endif
#ifndef sqlite3_db_filename
#define sqlite3_db_filename(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_db_filename)(__VA_ARGS__)
#endif
#ifndef sqlite3_db_handle
#define sqlite3_db_handle(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_db_handle)(__VA_ARGS__)
#endif
#ifndef sqlite3_db_mutex
#define sqlite3_db_mutex(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_db_mutex)(__VA_ARGS__)
#endif
#ifndef sqlite3_db_name
#define sqlite3_db_name(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_db_name)(__VA_ARGS__)
#endif
#ifndef sqlite3_db_readonly
// Three results: 1 for read-only, 0 for writable and -1 when the connection has no database of
// that name, so a plain truth test would take an unknown name for read-only.
#define sqlite3_db_readonly(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_db_readonly)(__VA_ARGS__)
#endif
#ifndef sqlite3_db_release_memory
#define sqlite3_db_release_memory(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_db_release_memory)(__VA_ARGS__)
#endif
#ifndef sqlite3_db_status
#define sqlite3_db_status(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_db_status)(__VA_ARGS__)
#endif
#ifndef sqlite3_declare_vtab
#define sqlite3_declare_vtab(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_declare_vtab)(__VA_ARGS__)
#endif
#ifndef sqlite3_deserialize
#define sqlite3_deserialize(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_deserialize)(__VA_ARGS__)
#endif
#ifndef sqlite3_drop_modules
#define sqlite3_drop_modules(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_drop_modules)(__VA_ARGS__)
#endif
#ifndef sqlite3_enable_load_extension
// Extension loading is off by default, and sqlite3_load_extension returns an error until this
// turns it on for the connection.
#define sqlite3_enable_load_extension(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_enable_load_extension)(__VA_ARGS__)
#endif
#ifndef sqlite3_enable_shared_cache
#define sqlite3_enable_shared_cache(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_enable_shared_cache)(__VA_ARGS__)
#endif
#ifndef sqlite3_errcode
// Describes the most recent call on the connection, so it must be read before another call, even a
// clean-up one, replaces it.
#define sqlite3_errcode(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_errcode)(__VA_ARGS__)
#endif
#ifndef sqlite3_errmsg
// The text is owned by the library and may change with the next call on the connection: copy it
// before finalizing the statement, and do not free it.
#define sqlite3_errmsg(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_errmsg)(__VA_ARGS__)
#endif
#ifndef sqlite3_errmsg16
#define sqlite3_errmsg16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_errmsg16)(__VA_ARGS__)
#endif
#ifndef sqlite3_error_offset
#define sqlite3_error_offset(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_error_offset)(__VA_ARGS__)
#endif
#ifndef sqlite3_errstr
// Needs no connection, which makes it usable when a failed open produced no handle.
#define sqlite3_errstr(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_errstr)(__VA_ARGS__)
#endif
#ifndef sqlite3_exec
// Runs all the statements in the text. A message returned through the last argument has to go to
// sqlite3_free, and a non-zero result from the callback stops the run with SQLITE_ABORT.
#define sqlite3_exec(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_exec)(__VA_ARGS__)
#endif
#ifndef sqlite3_expanded_sql
// The caller owns this text and frees it with sqlite3_free, in contrast to sqlite3_sql, whose text
// lives with the statement.
#define sqlite3_expanded_sql(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_expanded_sql)(__VA_ARGS__)
#endif
#ifndef sqlite3_expired
#define sqlite3_expired(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_expired)(__VA_ARGS__)
#endif
#ifndef sqlite3_extended_errcode
// The low 8 bits are the primary code: 2067, a UNIQUE violation, gives 19, the general constraint
// error.
#define sqlite3_extended_errcode(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_extended_errcode)(__VA_ARGS__)
#endif
#ifndef sqlite3_extended_result_codes
#define sqlite3_extended_result_codes(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_extended_result_codes)(__VA_ARGS__)
#endif
#ifndef sqlite3_file_control
#define sqlite3_file_control(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_file_control)(__VA_ARGS__)
#endif
#ifndef sqlite3_filename_database
#define sqlite3_filename_database(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_filename_database)(__VA_ARGS__)
#endif
#ifndef sqlite3_filename_journal
#define sqlite3_filename_journal(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_filename_journal)(__VA_ARGS__)
#endif
#ifndef sqlite3_filename_wal
#define sqlite3_filename_wal(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_filename_wal)(__VA_ARGS__)
#endif
#ifndef sqlite3_finalize
// Returns the error of the last step, not one of its own, so a non-zero result does not mean that
// the statement survived. Null is accepted and does nothing.
#define sqlite3_finalize(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_finalize)(__VA_ARGS__)
#endif
#ifndef sqlite3_free
// Only for memory the library allocated, not for malloc or new. Passed without parentheses as a
// destructor argument, the name is not replaced by this macro.
#define sqlite3_free(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_free)(__VA_ARGS__)
#endif
#ifndef sqlite3_free_filename
#define sqlite3_free_filename(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_free_filename)(__VA_ARGS__)
#endif
#ifndef sqlite3_free_table
#define sqlite3_free_table(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_free_table)(__VA_ARGS__)
#endif
#ifndef sqlite3_get_autocommit
// Zero between BEGIN and its end. Some errors make the library roll back by itself, and this then
// turns non-zero again, so it is more reliable than a flag kept by the caller.
#define sqlite3_get_autocommit(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_get_autocommit)(__VA_ARGS__)
#endif
#ifndef sqlite3_get_auxdata
#define sqlite3_get_auxdata(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_get_auxdata)(__VA_ARGS__)
#endif
#ifndef sqlite3_get_table
// The result array must go to sqlite3_free_table, which frees the strings as well; sqlite3_free
// alone does not fit.
#define sqlite3_get_table(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_get_table)(__VA_ARGS__)
#endif
#ifndef sqlite3_global_recover
#define sqlite3_global_recover(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_global_recover)(__VA_ARGS__)
#endif
#ifndef sqlite3_hard_heap_limit64
#define sqlite3_hard_heap_limit64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_hard_heap_limit64)(__VA_ARGS__)
#endif
#ifndef sqlite3_initialize
#define sqlite3_initialize(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_initialize)(__VA_ARGS__)
#endif
#ifndef sqlite3_interrupt
// May be called from another thread as long as the connection is not closed meanwhile. Running
// statements end with SQLITE_INTERRUPT, and an interrupted write inside a transaction may roll the
// whole transaction back.
#define sqlite3_interrupt(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_interrupt)(__VA_ARGS__)
#endif
#ifndef sqlite3_keyword_check
#define sqlite3_keyword_check(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_keyword_check)(__VA_ARGS__)
#endif
#ifndef sqlite3_keyword_count
#define sqlite3_keyword_count(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_keyword_count)(__VA_ARGS__)
#endif
#ifndef sqlite3_keyword_name
#define sqlite3_keyword_name(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_keyword_name)(__VA_ARGS__)
#endif
#ifndef sqlite3_last_insert_rowid
// Kept per connection, so read it before another insert on the same one. A failed insert leaves it
// as it was, and WITHOUT ROWID tables do not set it.
#define sqlite3_last_insert_rowid(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_last_insert_rowid)(__VA_ARGS__)
#endif
#ifndef sqlite3_libversion
#define sqlite3_libversion(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_libversion)(__VA_ARGS__)
#endif
#ifndef sqlite3_libversion_number
// Reports the library actually loaded, while SQLITE_VERSION_NUMBER is that of the header compiled
// against, and the two may differ. The number is major * 1000000 + minor * 1000 + patch.
#define sqlite3_libversion_number(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_libversion_number)(__VA_ARGS__)
#endif
#ifndef sqlite3_limit
#define sqlite3_limit(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_limit)(__VA_ARGS__)
#endif
#ifndef sqlite3_load_extension
#define sqlite3_load_extension(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_load_extension)(__VA_ARGS__)
#endif
#ifndef sqlite3_log
#define sqlite3_log(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_log)(__VA_ARGS__)
#endif
#ifndef sqlite3_malloc
#define sqlite3_malloc(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_malloc)(__VA_ARGS__)
#endif
#ifndef sqlite3_malloc64
#define sqlite3_malloc64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_malloc64)(__VA_ARGS__)
#endif
#ifndef sqlite3_memory_alarm
#define sqlite3_memory_alarm(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_memory_alarm)(__VA_ARGS__)
#endif
#ifndef sqlite3_memory_highwater
#define sqlite3_memory_highwater(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_memory_highwater)(__VA_ARGS__)
#endif
#ifndef sqlite3_memory_used
#define sqlite3_memory_used(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_memory_used)(__VA_ARGS__)
#endif
#ifndef sqlite3_mprintf
// Its own %Q quotes a value for SQL, doubling inner quotes: it's becomes 'it''s', and a null
// pointer becomes NULL. The result is released with sqlite3_free.
#define sqlite3_mprintf(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_mprintf)(__VA_ARGS__)
#endif
#ifndef sqlite3_msize
#define sqlite3_msize(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_msize)(__VA_ARGS__)
#endif
#ifndef sqlite3_mutex_alloc
#define sqlite3_mutex_alloc(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_mutex_alloc)(__VA_ARGS__)
#endif
#ifndef sqlite3_mutex_enter
#define sqlite3_mutex_enter(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_mutex_enter)(__VA_ARGS__)
#endif
#ifndef sqlite3_mutex_free
#define sqlite3_mutex_free(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_mutex_free)(__VA_ARGS__)
#endif
#ifndef sqlite3_mutex_leave
#define sqlite3_mutex_leave(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_mutex_leave)(__VA_ARGS__)
#endif
#ifndef sqlite3_mutex_try
#define sqlite3_mutex_try(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_mutex_try)(__VA_ARGS__)
#endif
#ifndef sqlite3_next_stmt
// Passing null gives the connection's first statement. When finalizing in a loop, start again from
// null each time, since a finalized statement cannot lead to the next.
#define sqlite3_next_stmt(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_next_stmt)(__VA_ARGS__)
#endif
#ifndef sqlite3_open
#define sqlite3_open(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_open)(__VA_ARGS__)
#endif
#ifndef sqlite3_open16
#define sqlite3_open16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_open16)(__VA_ARGS__)
#endif
#ifndef sqlite3_open_v2
// A handle is normally returned even on failure, to carry the error message, and must still be
// closed. Without the create flag a missing file is an error.
#define sqlite3_open_v2(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_open_v2)(__VA_ARGS__)
#endif
#ifndef sqlite3_os_end
#define sqlite3_os_end(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_os_end)(__VA_ARGS__)
#endif
#ifndef sqlite3_os_init
#define sqlite3_os_init(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_os_init)(__VA_ARGS__)
#endif
#ifndef sqlite3_overload_function
#define sqlite3_overload_function(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_overload_function)(__VA_ARGS__)
#endif
#ifndef sqlite3_prepare
// The older form: a failing step gives just SQLITE_ERROR, and the specific code appears only on
// reset or finalize. sqlite3_prepare_v2 reports it from the step directly.
#define sqlite3_prepare(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_prepare)(__VA_ARGS__)
#endif
#ifndef sqlite3_prepare16
#define sqlite3_prepare16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_prepare16)(__VA_ARGS__)
#endif
#ifndef sqlite3_prepare16_v2
#define sqlite3_prepare16_v2(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_prepare16_v2)(__VA_ARGS__)
#endif
#ifndef sqlite3_prepare16_v3
#define sqlite3_prepare16_v3(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_prepare16_v3)(__VA_ARGS__)
#endif
#ifndef sqlite3_prepare_v2
// Compiles the first statement only and sets the tail pointer behind it, which is how further
// statements are noticed. Empty text or a lone comment gives SQLITE_OK with a null statement.
#define sqlite3_prepare_v2(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_prepare_v2)(__VA_ARGS__)
#endif
#ifndef sqlite3_prepare_v3
#define sqlite3_prepare_v3(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_prepare_v3)(__VA_ARGS__)
#endif
#ifndef sqlite3_preupdate_blobwrite
#define sqlite3_preupdate_blobwrite(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_preupdate_blobwrite)(__VA_ARGS__)
#endif
#ifndef sqlite3_preupdate_count
#define sqlite3_preupdate_count(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_preupdate_count)(__VA_ARGS__)
#endif
#ifndef sqlite3_preupdate_depth
#define sqlite3_preupdate_depth(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_preupdate_depth)(__VA_ARGS__)
#endif
#ifndef sqlite3_preupdate_hook
// The preupdate functions are present only in a library built with that option. Old values exist
// for updates and deletes, new ones for inserts and updates, and both only inside the callback.
#define sqlite3_preupdate_hook(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_preupdate_hook)(__VA_ARGS__)
#endif
#ifndef sqlite3_preupdate_new
#define sqlite3_preupdate_new(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_preupdate_new)(__VA_ARGS__)
#endif
#ifndef sqlite3_preupdate_old
#define sqlite3_preupdate_old(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_preupdate_old)(__VA_ARGS__)
#endif
#ifndef sqlite3_profile
#define sqlite3_profile(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_profile)(__VA_ARGS__)
#endif
#ifndef sqlite3_progress_handler
// The callback runs after roughly the given number of virtual machine instructions, not at fixed
// times. A non-zero result interrupts the statement, and a count below 1 removes the handler.
#define sqlite3_progress_handler(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_progress_handler)(__VA_ARGS__)
#endif
#ifndef sqlite3_randomness
#define sqlite3_randomness(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_randomness)(__VA_ARGS__)
#endif
#ifndef sqlite3_realloc
// On failure it returns null and the old block stays valid, so the result should not overwrite the
// only pointer to it. A size of zero or less frees the block.
#define sqlite3_realloc(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_realloc)(__VA_ARGS__)
#endif
#ifndef sqlite3_realloc64
#define sqlite3_realloc64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_realloc64)(__VA_ARGS__)
#endif
#ifndef sqlite3_release_memory
#define sqlite3_release_memory(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_release_memory)(__VA_ARGS__)
#endif
#ifndef sqlite3_reset
// Needed before a finished statement's parameters are bound again. The result repeats the last
// step's error and does not mean that the reset failed.
#define sqlite3_reset(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_reset)(__VA_ARGS__)
#endif
#ifndef sqlite3_reset_auto_extension
#define sqlite3_reset_auto_extension(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_reset_auto_extension)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_blob
#define sqlite3_result_blob(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_blob)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_blob64
#define sqlite3_result_blob64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_blob64)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_double
#define sqlite3_result_double(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_double)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_error
// Copies the message, so the caller's buffer may go right after the call.
#define sqlite3_result_error(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_error)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_error16
#define sqlite3_result_error16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_error16)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_error_code
// Has to follow sqlite3_result_error when both are used, because that call sets the code back to
// SQLITE_ERROR.
#define sqlite3_result_error_code(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_error_code)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_error_nomem
#define sqlite3_result_error_nomem(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_error_nomem)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_error_toobig
#define sqlite3_result_error_toobig(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_error_toobig)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_int
#define sqlite3_result_int(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_int)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_int64
#define sqlite3_result_int64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_int64)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_null
#define sqlite3_result_null(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_null)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_pointer
#define sqlite3_result_pointer(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_pointer)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_subtype
#define sqlite3_result_subtype(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_subtype)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_text
#define sqlite3_result_text(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_text)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_text16
#define sqlite3_result_text16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_text16)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_text16be
#define sqlite3_result_text16be(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_text16be)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_text16le
#define sqlite3_result_text16le(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_text16le)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_text64
#define sqlite3_result_text64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_text64)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_value
#define sqlite3_result_value(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_value)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_zeroblob
#define sqlite3_result_zeroblob(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_zeroblob)(__VA_ARGS__)
#endif
#ifndef sqlite3_result_zeroblob64
#define sqlite3_result_zeroblob64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_result_zeroblob64)(__VA_ARGS__)
#endif
#ifndef sqlite3_rollback_hook
// Not called when a transaction is rolled back because its connection closes, so clean-up cannot
// depend on it alone.
#define sqlite3_rollback_hook(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_rollback_hook)(__VA_ARGS__)
#endif
#ifndef sqlite3_rtree_geometry_callback
#define sqlite3_rtree_geometry_callback(...) \
  ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_rtree_geometry_callback)(__VA_ARGS__)
#endif
#ifndef sqlite3_rtree_query_callback
#define sqlite3_rtree_query_callback(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_rtree_query_callback)(__VA_ARGS__)
#endif
#ifndef sqlite3_serialize
// The buffer belongs to the caller and goes to sqlite3_free, except with the no-copy flag, where
// it stays the library's.
#define sqlite3_serialize(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_serialize)(__VA_ARGS__)
#endif
#ifndef sqlite3_set_authorizer
// The callback is asked while SQL is being compiled, so it must be in place before the prepare.
// Statements can also be recompiled during a step after a schema change, so it may be asked then
// too.
#define sqlite3_set_authorizer(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_set_authorizer)(__VA_ARGS__)
#endif
#ifndef sqlite3_set_auxdata
#define sqlite3_set_auxdata(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_set_auxdata)(__VA_ARGS__)
#endif
#ifndef sqlite3_set_last_insert_rowid
#define sqlite3_set_last_insert_rowid(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_set_last_insert_rowid)(__VA_ARGS__)
#endif
#ifndef sqlite3_shutdown
// Only after all connections are closed and no other thread is inside the library, as it tears
// down state the whole process shares.
#define sqlite3_shutdown(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_shutdown)(__VA_ARGS__)
#endif
#ifndef sqlite3_sleep
#define sqlite3_sleep(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_sleep)(__VA_ARGS__)
#endif
#ifndef sqlite3_snprintf
// The size comes before the buffer, the reverse of C's snprintf, and the result is the buffer and
// not a length, so the two cannot be swapped for each other.
#define sqlite3_snprintf(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_snprintf)(__VA_ARGS__)
#endif
#ifndef sqlite3_soft_heap_limit
#define sqlite3_soft_heap_limit(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_soft_heap_limit)(__VA_ARGS__)
#endif
#ifndef sqlite3_soft_heap_limit64
#define sqlite3_soft_heap_limit64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_soft_heap_limit64)(__VA_ARGS__)
#endif
#ifndef sqlite3_sourceid
#define sqlite3_sourceid(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_sourceid)(__VA_ARGS__)
#endif
#ifndef sqlite3_sql
#define sqlite3_sql(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_sql)(__VA_ARGS__)
#endif
#ifndef sqlite3_status
#define sqlite3_status(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_status)(__VA_ARGS__)
#endif
#ifndef sqlite3_status64
#define sqlite3_status64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_status64)(__VA_ARGS__)
#endif
#ifndef sqlite3_step
// SQLITE_ROW means that a row can be read and SQLITE_DONE that the statement has finished; neither
// is zero, so comparing with SQLITE_OK would treat success as failure.
#define sqlite3_step(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_step)(__VA_ARGS__)
#endif
#ifndef sqlite3_stmt_busy
#define sqlite3_stmt_busy(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_stmt_busy)(__VA_ARGS__)
#endif
#ifndef sqlite3_stmt_isexplain
#define sqlite3_stmt_isexplain(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_stmt_isexplain)(__VA_ARGS__)
#endif
#ifndef sqlite3_stmt_readonly
// Judges direct changes to the database file only: a plain BEGIN or COMMIT counts as read-only, so
// a true result does not mean that a statement returns rows.
#define sqlite3_stmt_readonly(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_stmt_readonly)(__VA_ARGS__)
#endif
#ifndef sqlite3_stmt_status
#define sqlite3_stmt_status(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_stmt_status)(__VA_ARGS__)
#endif
#ifndef sqlite3_str_append
#define sqlite3_str_append(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_str_append)(__VA_ARGS__)
#endif
#ifndef sqlite3_str_appendall
#define sqlite3_str_appendall(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_str_appendall)(__VA_ARGS__)
#endif
#ifndef sqlite3_str_appendchar
#define sqlite3_str_appendchar(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_str_appendchar)(__VA_ARGS__)
#endif
#ifndef sqlite3_str_appendf
#define sqlite3_str_appendf(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_str_appendf)(__VA_ARGS__)
#endif
#ifndef sqlite3_str_errcode
#define sqlite3_str_errcode(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_str_errcode)(__VA_ARGS__)
#endif
#ifndef sqlite3_str_finish
// Destroys the builder and hands over its text, which is freed with sqlite3_free. Null comes back
// for an empty string as well as after an error, so check sqlite3_str_errcode beforehand.
#define sqlite3_str_finish(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_str_finish)(__VA_ARGS__)
#endif
#ifndef sqlite3_str_length
#define sqlite3_str_length(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_str_length)(__VA_ARGS__)
#endif
#ifndef sqlite3_str_new
#define sqlite3_str_new(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_str_new)(__VA_ARGS__)
#endif
#ifndef sqlite3_str_reset
#define sqlite3_str_reset(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_str_reset)(__VA_ARGS__)
#endif
#ifndef sqlite3_str_value
#define sqlite3_str_value(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_str_value)(__VA_ARGS__)
#endif
#ifndef sqlite3_str_vappendf
#define sqlite3_str_vappendf(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_str_vappendf)(__VA_ARGS__)
#endif
#ifndef sqlite3_strglob
// Zero means a match, as with strcmp, and the pattern is the first argument.
#define sqlite3_strglob(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_strglob)(__VA_ARGS__)
#endif
#ifndef sqlite3_stricmp
// Folds only ASCII letters, so accented letters in different cases compare as different.
#define sqlite3_stricmp(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_stricmp)(__VA_ARGS__)
#endif
#ifndef sqlite3_strlike
#define sqlite3_strlike(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_strlike)(__VA_ARGS__)
#endif
#ifndef sqlite3_strnicmp
#define sqlite3_strnicmp(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_strnicmp)(__VA_ARGS__)
#endif
#ifndef sqlite3_system_errno
#define sqlite3_system_errno(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_system_errno)(__VA_ARGS__)
#endif
#ifndef sqlite3_table_column_metadata
#define sqlite3_table_column_metadata(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_table_column_metadata)(__VA_ARGS__)
#endif
#ifndef sqlite3_test_control
#define sqlite3_test_control(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_test_control)(__VA_ARGS__)
#endif
#ifndef sqlite3_thread_cleanup
#define sqlite3_thread_cleanup(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_thread_cleanup)(__VA_ARGS__)
#endif
#ifndef sqlite3_threadsafe
// Tells how the library was compiled, 0 meaning without mutexes; a threading mode chosen later by
// sqlite3_config does not show here.
#define sqlite3_threadsafe(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_threadsafe)(__VA_ARGS__)
#endif
#ifndef sqlite3_total_changes
// Adds up since the connection was opened and includes rows changed by triggers, so a difference
// of two readings can exceed what sqlite3_changes reports.
#define sqlite3_total_changes(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_total_changes)(__VA_ARGS__)
#endif
#ifndef sqlite3_total_changes64
#define sqlite3_total_changes64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_total_changes64)(__VA_ARGS__)
#endif
#ifndef sqlite3_trace
#define sqlite3_trace(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_trace)(__VA_ARGS__)
#endif
#ifndef sqlite3_trace_v2
// A connection has one trace callback: this and the older sqlite3_trace replace each other.
#define sqlite3_trace_v2(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_trace_v2)(__VA_ARGS__)
#endif
#ifndef sqlite3_transfer_bindings
#define sqlite3_transfer_bindings(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_transfer_bindings)(__VA_ARGS__)
#endif
#ifndef sqlite3_txn_state
#define sqlite3_txn_state(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_txn_state)(__VA_ARGS__)
#endif
#ifndef sqlite3_unlock_notify
// Works only with shared-cache connections and a library built with the option.
#define sqlite3_unlock_notify(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_unlock_notify)(__VA_ARGS__)
#endif
#ifndef sqlite3_update_hook
// Tells the rowid of a changed row, so WITHOUT ROWID tables do not trigger it. The callback must
// not use the connection that called it to change anything.
#define sqlite3_update_hook(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_update_hook)(__VA_ARGS__)
#endif
#ifndef sqlite3_uri_boolean
#define sqlite3_uri_boolean(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_uri_boolean)(__VA_ARGS__)
#endif
#ifndef sqlite3_uri_int64
#define sqlite3_uri_int64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_uri_int64)(__VA_ARGS__)
#endif
#ifndef sqlite3_uri_key
#define sqlite3_uri_key(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_uri_key)(__VA_ARGS__)
#endif
#ifndef sqlite3_uri_parameter
#define sqlite3_uri_parameter(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_uri_parameter)(__VA_ARGS__)
#endif
#ifndef sqlite3_user_data
// Returns the pointer given when the SQL function was registered, the way for several functions to
// share one callback.
#define sqlite3_user_data(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_user_data)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_blob
#define sqlite3_value_blob(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_blob)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_bytes
#define sqlite3_value_bytes(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_bytes)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_bytes16
#define sqlite3_value_bytes16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_bytes16)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_double
#define sqlite3_value_double(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_double)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_dup
// Makes a copy that outlives the callback, as the values passed to an SQL function do not. It is
// released with sqlite3_value_free, and null means out of memory.
#define sqlite3_value_dup(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_dup)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_encoding
#define sqlite3_value_encoding(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_encoding)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_free
#define sqlite3_value_free(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_free)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_frombind
#define sqlite3_value_frombind(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_frombind)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_int
#define sqlite3_value_int(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_int)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_int64
#define sqlite3_value_int64(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_int64)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_nochange
#define sqlite3_value_nochange(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_nochange)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_numeric_type
// May convert the value: the text "12" becomes an integer, while "abc" stays text.
#define sqlite3_value_numeric_type(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_numeric_type)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_pointer
// Gives null unless the type string equals the one the pointer was bound with, so a wrong type
// shows as null and not as a bad cast.
#define sqlite3_value_pointer(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_pointer)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_subtype
#define sqlite3_value_subtype(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_subtype)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_text
#define sqlite3_value_text(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_text)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_text16
#define sqlite3_value_text16(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_text16)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_text16be
#define sqlite3_value_text16be(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_text16be)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_text16le
#define sqlite3_value_text16le(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_text16le)(__VA_ARGS__)
#endif
#ifndef sqlite3_value_type
#define sqlite3_value_type(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_value_type)(__VA_ARGS__)
#endif
#ifndef sqlite3_vfs_find
// A null name asks for the default file system layer; an unknown name gives null.
#define sqlite3_vfs_find(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_vfs_find)(__VA_ARGS__)
#endif
#ifndef sqlite3_vfs_register
#define sqlite3_vfs_register(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_vfs_register)(__VA_ARGS__)
#endif
#ifndef sqlite3_vfs_unregister
#define sqlite3_vfs_unregister(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_vfs_unregister)(__VA_ARGS__)
#endif
#ifndef sqlite3_vmprintf
// Takes a va_list for callers that are variadic themselves; the result is freed as for
// sqlite3_mprintf.
#define sqlite3_vmprintf(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_vmprintf)(__VA_ARGS__)
#endif
#ifndef sqlite3_vsnprintf
#define sqlite3_vsnprintf(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_vsnprintf)(__VA_ARGS__)
#endif
#ifndef sqlite3_vtab_collation
#define sqlite3_vtab_collation(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_vtab_collation)(__VA_ARGS__)
#endif
#ifndef sqlite3_vtab_config
// Valid only inside a virtual table's create or connect callback, and variadic, so the option
// decides which argument type must follow.
#define sqlite3_vtab_config(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_vtab_config)(__VA_ARGS__)
#endif
#ifndef sqlite3_vtab_distinct
#define sqlite3_vtab_distinct(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_vtab_distinct)(__VA_ARGS__)
#endif
#ifndef sqlite3_vtab_in
#define sqlite3_vtab_in(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_vtab_in)(__VA_ARGS__)
#endif
#ifndef sqlite3_vtab_in_first
#define sqlite3_vtab_in_first(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_vtab_in_first)(__VA_ARGS__)
#endif
#ifndef sqlite3_vtab_in_next
// Continues what sqlite3_vtab_in_first began and returns SQLITE_DONE at the end of the list. Both
// work only on a constraint for which sqlite3_vtab_in was accepted while planning.
#define sqlite3_vtab_in_next(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_vtab_in_next)(__VA_ARGS__)
#endif
#ifndef sqlite3_vtab_nochange
#define sqlite3_vtab_nochange(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_vtab_nochange)(__VA_ARGS__)
#endif
#ifndef sqlite3_vtab_on_conflict
#define sqlite3_vtab_on_conflict(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_vtab_on_conflict)(__VA_ARGS__)
#endif
#ifndef sqlite3_vtab_rhs_value
#define sqlite3_vtab_rhs_value(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_vtab_rhs_value)(__VA_ARGS__)
#endif
#ifndef sqlite3_wal_autocheckpoint
// Built on the write-ahead log hook, so setting this replaces a callback from sqlite3_wal_hook and
// the other way round. Zero or less turns automatic checkpoints off.
#define sqlite3_wal_autocheckpoint(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_wal_autocheckpoint)(__VA_ARGS__)
#endif
#ifndef sqlite3_wal_checkpoint
#define sqlite3_wal_checkpoint(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_wal_checkpoint)(__VA_ARGS__)
#endif
#ifndef sqlite3_wal_checkpoint_v2
// The mode decides whether it waits for readers and writers. Both output counts are -1 when the
// database is not in write-ahead log mode.
#define sqlite3_wal_checkpoint_v2(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_wal_checkpoint_v2)(__VA_ARGS__)
#endif
#ifndef sqlite3_wal_hook
// The callback runs after a commit has been written and its lock released, so an error it returns
// reaches the caller although the data is already committed.
#define sqlite3_wal_hook(...) ZEL_LAZY_CALL("libsqlite3.so.0", sqlite3_wal_hook)(__VA_ARGS__)
#endif
