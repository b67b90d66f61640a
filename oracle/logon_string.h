// The logon string: the text form of (server, user, password) that the host stores with
// each measurement and hands back on activation.
//
// Six fields in a fixed order, each written as KEY=LENGTH VALUE followed by one space:
//   srvname=3 db1 usrname=4 perf passwd=0  LogonExtra1=0  LogonExtra2=0  LogonExtra3=0
// The value is taken by its declared length, so it may hold spaces and "=".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Longest logon string the writer produces; a longer one is cut.
inline constexpr std::size_t kLogonStringMax = 1024;

// The logon string of (server, user, password, three empty extras), whole: a host that
// stores or hands it over checks its length with LogonTooLongText.
std::string LogonStringOf(std::string_view user, std::string_view server,
                          std::string_view password);

// Writes the logon string of (server, user, password, three empty extras) into out,
// which holds at least kLogonStringMax + 1 bytes, cut to kLogonStringMax characters.
// Always terminated.
void BuildLogonString(char *out, const char *user, const char *server, const char *password);

// The length of the logon string of (server, user, password, three empty extras) before
// any cut.
std::size_t LogonStringLength(std::string_view user, std::string_view server,
                              std::string_view password);

// Empty when the logon string of the three texts fits in kLogonStringMax characters;
// otherwise the text that refuses them, naming the limit. A logon that does not fit
// cannot be handed back whole (the browse record and every logon string the library
// writes hold kLogonStringMax characters), so it is refused where it is first received
// rather than cut into a logon string that no later call can read.
std::string LogonTooLongText(std::string_view user, std::string_view server,
                             std::string_view password);
// The same for a logon string received whole, of the given length.
std::string LogonStringTooLongText(std::size_t length);

// Reads the next field at *cursor into dst (dstSize bytes; a longer value is cut to
// dstSize - 1 characters) and moves *cursor to the start of the following field.
// Fields are taken by position, their keys are not compared. Returns 0, or -1 when the
// text at *cursor is not a whole field: no "=", a length that is not a decimal number,
// no space after the length, or fewer bytes left than the length declares. On -1,
// *cursor and dst are left as they were, and nothing past the terminator is read.
int ReadLogonField(const char **cursor, char *dst, std::size_t dstSize);

// The three values of a logon string that the monitor uses.
struct LogonFields {
    std::string server;
    std::string user;
    std::string password;
};

// Reads server, user and password, in this order, each whole as its declared length says
// (a field is never cut to a different value). False when the text is not three whole
// fields.
bool ReadLogonFields(const char *logonString, LogonFields &fields);
