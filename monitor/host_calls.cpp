#include "monitor/host_calls.h"

namespace {
// A plain counter: a thread-local object with a destructor would pin the library.
thread_local int hostCallDepth = 0;
} // namespace

HostCall::HostCall() { ++hostCallDepth; }

HostCall::~HostCall() { --hostCallDepth; }

bool InsideHostCall() { return hostCallDepth > 0; }
