// Included first into every source of the interface and of the modules above it (the build's
// -include): the engines' own names are poisoned there, so that including sqlite3.h or
// libpq-fe.h, or calling the engines' functions, is a compile error. The engines' own folders
// (data/file, data/server), the copy and src/engines are built without it.
#pragma once
#pragma GCC poison sqlite3 sqlite3_stmt sqlite3_open_v2 sqlite3_prepare_v2 sqlite3_step
#pragma GCC poison PGconn PGresult PQconnectdb PQexec PQexecParams
