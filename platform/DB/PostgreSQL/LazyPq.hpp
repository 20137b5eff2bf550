// libpq, loaded on the first call of the PostgreSQL driver (LazyLibrary.hpp): a program that never
// connects to a server does not load it.
#pragma once

#include <libpq-fe.h>

#include "LazyLibrary.hpp"

// The libpq header has to come before these macros, or its prototypes would be expanded as calls.
#define ZEL_PQ(name) ZEL_LAZY_CALL("libpq.so.5", name)
// Inside its own replacement the name is not expanded again, so ZEL_PQ gets the plain libpq name.
// Only a name followed by a parenthesis is replaced: taking a function's address, or calling one
// not listed here, refers to libpq directly and needs it at link time.
#define PQclear(...) ZEL_PQ(PQclear)(__VA_ARGS__)
#define PQcmdStatus(...) ZEL_PQ(PQcmdStatus)(__VA_ARGS__)
#define PQcmdTuples(...) ZEL_PQ(PQcmdTuples)(__VA_ARGS__)
#define PQconninfoFree(...) ZEL_PQ(PQconninfoFree)(__VA_ARGS__)
#define PQconninfoParse(...) ZEL_PQ(PQconninfoParse)(__VA_ARGS__)
#define PQconnectdbParams(...) ZEL_PQ(PQconnectdbParams)(__VA_ARGS__)
#define PQdb(...) ZEL_PQ(PQdb)(__VA_ARGS__)
#define PQerrorMessage(...) ZEL_PQ(PQerrorMessage)(__VA_ARGS__)
#define PQexec(...) ZEL_PQ(PQexec)(__VA_ARGS__)
// Pipeline mode came with libpq 14, but older releases share the name libpq.so.5.
#define PQenterPipelineMode(...) ZEL_PQ(PQenterPipelineMode)(__VA_ARGS__)
#define PQexecParams(...) ZEL_PQ(PQexecParams)(__VA_ARGS__)
#define PQexitPipelineMode(...) ZEL_PQ(PQexitPipelineMode)(__VA_ARGS__)
#define PQfinish(...) ZEL_PQ(PQfinish)(__VA_ARGS__)
#define PQfname(...) ZEL_PQ(PQfname)(__VA_ARGS__)
#define PQfreemem(...) ZEL_PQ(PQfreemem)(__VA_ARGS__)
#define PQftype(...) ZEL_PQ(PQftype)(__VA_ARGS__)
// Asked before PQgetvalue, which gives an empty string for a null as well.
#define PQgetisnull(...) ZEL_PQ(PQgetisnull)(__VA_ARGS__)
#define PQgetResult(...) ZEL_PQ(PQgetResult)(__VA_ARGS__)
#define PQgetlength(...) ZEL_PQ(PQgetlength)(__VA_ARGS__)
// The pointer belongs to the result and dies with PQclear, so a BLOB stream holds on to its
// result.
#define PQgetvalue(...) ZEL_PQ(PQgetvalue)(__VA_ARGS__)
#define PQhost(...) ZEL_PQ(PQhost)(__VA_ARGS__)
#define PQnfields(...) ZEL_PQ(PQnfields)(__VA_ARGS__)
#define PQntuples(...) ZEL_PQ(PQntuples)(__VA_ARGS__)
#define PQpipelineSync(...) ZEL_PQ(PQpipelineSync)(__VA_ARGS__)
#define PQport(...) ZEL_PQ(PQport)(__VA_ARGS__)
#define PQresultErrorField(...) ZEL_PQ(PQresultErrorField)(__VA_ARGS__)
#define PQresultStatus(...) ZEL_PQ(PQresultStatus)(__VA_ARGS__)
#define PQsendPrepare(...) ZEL_PQ(PQsendPrepare)(__VA_ARGS__)
#define PQsendQueryParams(...) ZEL_PQ(PQsendQueryParams)(__VA_ARGS__)
#define PQsendQueryPrepared(...) ZEL_PQ(PQsendQueryPrepared)(__VA_ARGS__)
// Without a processor of the program's own, libpq prints notices to stderr.
#define PQsetNoticeProcessor(...) ZEL_PQ(PQsetNoticeProcessor)(__VA_ARGS__)
#define PQstatus(...) ZEL_PQ(PQstatus)(__VA_ARGS__)
#define PQtransactionStatus(...) ZEL_PQ(PQtransactionStatus)(__VA_ARGS__)
#define PQuser(...) ZEL_PQ(PQuser)(__VA_ARGS__)
