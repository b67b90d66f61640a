// Telling a logon that failed because the server cannot be reached or refused it (the
// "cannot connect" exit status of the verbs) from any other failure, by its text.
#pragma once

#include <string>

namespace host {

// True for the database client's texts of no listener, an unknown host or database, a
// bad user or password, a logon without the right to log on and a server starting or
// stopping, recognised by the client's error numbers or, where the text carries it, the
// SQLSTATE.
bool IsCannotConnect(const std::string &text);

} // namespace host
