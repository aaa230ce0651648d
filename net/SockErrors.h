#pragma once

#include <QString>

// Socket error codes the layer itself produces.
inline constexpr int WsaEWouldBlock = 10035;
inline constexpr int WsaENotConn = 10057;
inline constexpr int WsaHostNotFound = 11001;

// The socket error code of a platform error number (errno). Numbers without
// a socket code get one above 20000, so they are still reported (as
// "Unknown Error No. ...") rather than ignored. 0 stays 0.
int socketErrorCode(int err);

// "10061:Connection refused" for a code of the table, "Unknown Error No. N"
// for any other code, empty for 0.
QString socketErrorMessage(int code);
