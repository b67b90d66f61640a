// Keeping the passwords of a connect string out of the trace.
#pragma once

#include <string>
#include <string_view>

// The connect string with every secret replaced by "********": the value of a password or
// sslpassword keyword (key = value, the value quoted or not, any case), the password in
// the user part of a postgresql:// or postgres:// URI (also one given as a keyword's
// value), and a URI's password or sslpassword parameter (its name percent-decoded). Errs
// on the side of hiding more than the client would read as the secret.
std::string MaskConnectStringSecrets(std::string_view connectString);
