// libpq's notice processor for every connection. A notice (a server NOTICE or WARNING)
// goes to standard error, as one write, only while the environment variable TAV_PT_TRACE
// is defined (looked up once per load of the client); otherwise it is dropped, so the
// host's standard error never receives the server's chatter.
#pragma once

namespace pgoci {

void routeNotice(void *unused, const char *message);

} // namespace pgoci
